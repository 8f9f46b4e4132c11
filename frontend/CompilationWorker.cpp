/*
 * Runs one compilation on its own thread: run() copies the bank path into a NUL-terminated UTF-8
 * buffer, calls the table's compile entry, sets the atomic status to running and then to succeeded
 * or failed, and deletes the reports that this status calls for. The destructor joins the thread.
 */
#include "frontend/CompilationWorker.h"

#include "frontend/ReportRemoval.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <utility>

namespace vtb::frontend {

CompilationWorker::CompilationWorker(QString bankPath, const CompilerEntryPoints& entries)
    : bankPath_(std::move(bankPath)), entries_(entries) {
    setObjectName(QStringLiteral("CompilationThread"));
}

CompilationWorker::~CompilationWorker() {
    wait();
}

void CompilationWorker::run() {
    status = statusRunning;

    // The library gets its own NUL-terminated copy of the path, alive for the whole call.
    const QByteArray utf8 = bankPath_.toUtf8();
    const auto length = static_cast<std::size_t>(utf8.size());
    auto buffer = std::make_unique<char[]>(length + 1);
    std::memcpy(buffer.get(), utf8.constData(), length);
    buffer[length] = '\0';

    // A missing compile entry counts as a failure.
    const bool generated = entries_.compile != nullptr && entries_.compile(buffer.get());
    const int result = generated ? statusSucceeded : statusFailed;
    status = result;
    removeReports(bankPath_, result);
}

} // namespace vtb::frontend

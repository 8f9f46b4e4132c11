#include "frontend/ReportRemoval.h"

#include <QFile>
#include <QFileInfo>

namespace vtb::frontend {
namespace {

// Removed after a success only: the reports that say what went wrong.
constexpr const char* diagnosticReports[] = {
    "_Missing.txt", "_NotMapped.txt", "_excd.txt", "_PartialMap.txt", "_NDF2k.tsv", "_NDF4k.tsv",
    "_ins.txt",     "_smp.txt",       ".log",
};

// Removed after a success and after a failure.
constexpr const char* alwaysRemovedReports[] = {"_Midi.tsv", ".map", "_size.txt", "_size.tsv"};

} // namespace

QString reportBase(const QString& bankPath) {
    const QFileInfo info(bankPath);
    // completeBaseName() drops only the last extension, so inner dots stay.
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

QStringList reportsToRemove(const QString& bankPath, int status) {
    QStringList files;
    if (bankPath.isEmpty() || (status != statusSucceeded && status != statusFailed))
        return files;
    const QString base = reportBase(bankPath);
    if (status == statusSucceeded) {
        for (const char* suffix : diagnosticReports)
            files << base + QLatin1String(suffix);
    }
    for (const char* suffix : alwaysRemovedReports)
        files << base + QLatin1String(suffix);
    return files;
}

void removeReports(const QString& bankPath, int status) {
    for (const QString& file : reportsToRemove(bankPath, status)) {
        const QFileInfo info(file);
        if (info.exists() && !info.isDir())
            QFile::remove(file);
    }
}

} // namespace vtb::frontend

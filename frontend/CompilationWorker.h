#pragma once
// The worker thread that runs one compilation of one bank file.

#include "frontend/CompilerEntryPoints.h"

#include <QString>
#include <QThread>

#include <atomic>

namespace vtb::frontend {

class CompilationWorker : public QThread {
    Q_OBJECT
  public:
    CompilationWorker(QString bankPath, const CompilerEntryPoints& entries);
    // Waits until the compilation has returned.
    ~CompilationWorker() override;

    CompilationWorker(const CompilationWorker&) = delete;
    CompilationWorker& operator=(const CompilationWorker&) = delete;

    [[nodiscard]] const QString& bankPath() const { return bankPath_; }

    // 0 idle, 1 running, 2 succeeded, 3 failed. The worker writes it while it runs; the window reads
    // it on every tick and writes 0 after showing a result, or 3 when the user cancels.
    std::atomic<int> status{0};

  protected:
    void run() override;

  private:
    const QString bankPath_;
    const CompilerEntryPoints entries_;
};

} // namespace vtb::frontend

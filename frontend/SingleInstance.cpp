#include "frontend/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

namespace vtb::frontend {

SingleInstance::SingleInstance(const QString& directory) {
    const QString folder =
        directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : directory;
    // Without a place for the lock the program cannot tell; it runs rather than refuse to start.
    locked_ = true;
    if (folder.isEmpty())
        return;
    path_ = QDir(folder).filePath(QStringLiteral("bankcompiler.lock"));
    lock_ = std::make_unique<QLockFile>(path_);
    // No age limit: a lock counts as stale only when the process that wrote it no longer runs.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0))
        locked_ = lock_->error() != QLockFile::LockFailedError;
}

} // namespace vtb::frontend

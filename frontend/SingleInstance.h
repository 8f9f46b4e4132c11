#pragma once
// Keeps a second copy of the program from running beside the first: a lock file in the user's
// private runtime directory, released when the holder ends (also when it crashed).

#include <QLockFile>
#include <QString>

#include <memory>

namespace vtb::frontend {

class SingleInstance {
  public:
    // `directory` empty: the user's runtime directory.
    explicit SingleInstance(const QString& directory = QString());

    // True when this process is the one instance; it stays so until destroyed.
    [[nodiscard]] bool isOnlyInstance() const { return locked_; }
    [[nodiscard]] const QString& lockFilePath() const { return path_; }

  private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool locked_ = false;
};

} // namespace vtb::frontend

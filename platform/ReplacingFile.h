#pragma once
// A file written under a temporary name beside its final name ("<final>.part-XXXXXX") and renamed over
// the final name only when complete, so that the final name never holds a partial file. The temporary
// file is removed unless committed.

#include <cstddef>
#include <string>

namespace vtb {

class ReplacingFile {
  public:
    explicit ReplacingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {}
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file (mode 0644); false when it cannot be made.
    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const void* bytes, std::size_t count);
    // Closes the temporary file and renames it to the final name.
    [[nodiscard]] bool commit();
    // Closes and removes the temporary file.
    void discard();

    [[nodiscard]] const std::string& path() const { return finalPath_; }

  private:
    std::string finalPath_;
    std::string temporaryPath_;
    int descriptor_ = -1;
};

} // namespace vtb

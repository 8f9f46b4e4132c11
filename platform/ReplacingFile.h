#pragma once
// A file written under a temporary name beside its final name ("<final>.part-XXXXXX") and renamed over
// the final name only when complete, so that the final name never holds a partial file. The temporary
// file is removed unless committed.

#include <cstddef>
#include <cstdint>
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
    // Writes after the bytes written by earlier calls.
    [[nodiscard]] bool write(const void* bytes, std::size_t count);
    // Writes at a byte offset (the file grows, with a hole of zeros where nothing was written).
    [[nodiscard]] bool writeAt(std::uint64_t offset, const void* bytes, std::size_t count);
    // Reads at a byte offset; the number of bytes read, fewer where the file ends. `failed` is set on a
    // read error.
    std::size_t readAt(std::uint64_t offset, void* bytes, std::size_t count, bool& failed);
    // Cuts the file to `length` bytes, or extends it with zeros.
    [[nodiscard]] bool resize(std::uint64_t length);
    // Closes the temporary file and renames it to the final name.
    [[nodiscard]] bool commit();
    // Closes and removes the temporary file.
    void discard();

    [[nodiscard]] const std::string& path() const { return finalPath_; }

  private:
    std::string finalPath_;
    std::string temporaryPath_;
    int descriptor_ = -1;
    // Where write() puts its bytes: after those it wrote before.
    std::uint64_t appendOffset_ = 0;
};

} // namespace vtb

#pragma once
// Random-access bytes of a sample file, from the disk or from memory. The sample readers parse their
// chunks and hand the audio to libsndfile through this one interface, so both can run on bytes in
// memory (tests, fuzzing) as well as on files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct sf_private_tag SNDFILE;
struct SF_INFO;

namespace vtb {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset`; returns the number copied (fewer at the end).
    [[nodiscard]] virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

class FileByteSource final : public ByteSource {
public:
    // Opens the file for reading; valid() tells whether that worked.
    explicit FileByteSource(const std::string& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    [[nodiscard]] bool valid() const { return descriptor_ >= 0; }
    [[nodiscard]] std::uint64_t size() const override { return size_; }
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override;

private:
    // Readers ask for headers and chunk tags a few bytes at a time: such reads are served from one block
    // read at once; large reads go straight to the file.
    static constexpr std::size_t blockBytes = 8192;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> block_;
    std::uint64_t blockOffset_ = 0;
    std::size_t blockFill_ = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t count) override;

private:
    std::string_view bytes_;
};

// Whether the source starts like a RIFF/WAVE (or RF64) file, or like an AIFF/AIFC file. Checked before
// libsndfile is asked, so that bytes of another kind never reach its other decoders.
[[nodiscard]] bool startsLikeWav(ByteSource& source);
[[nodiscard]] bool startsLikeAiff(ByteSource& source);

// A libsndfile handle reading from a ByteSource; closed on destruction. The source must outlive it.
class SoundFileReader {
public:
    explicit SoundFileReader(ByteSource& source);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    [[nodiscard]] bool valid() const { return handle_ != nullptr; }
    [[nodiscard]] SNDFILE* handle() const { return handle_; }
    [[nodiscard]] const SF_INFO& info() const { return *info_; }

    // Position and source as libsndfile's virtual I/O sees them.
    struct Cursor {
        ByteSource* source = nullptr;
        std::int64_t position = 0;
    };

private:
    Cursor cursor_;
    std::unique_ptr<SF_INFO> info_;
    SNDFILE* handle_ = nullptr;
};

} // namespace vtb

#include "sample/DerivedSampleFile.h"

#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/SamplePartFrames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vtb {

namespace {

constexpr mode_t derivedFileMode = 0644;

std::optional<struct timespec> modificationTime(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_mtim;
}

bool notEarlier(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

bool formatMatches(const std::string& path, const DerivedFileShape& shape) {
    const SampleFrameStream stream(path);
    const bool isFloat = shape.format.formatTag == wavFormatFloat;
    return stream.valid() && stream.channels() == shape.format.channels &&
           stream.sampleRate() == static_cast<int>(shape.format.sampleRate) &&
           stream.bitsPerSample() == shape.format.bitsPerSample && stream.isFloat() == isFloat &&
           stream.frames() == static_cast<std::int64_t>(shape.frameCount);
}

bool loopMatches(const std::string& path, const WavSampler& sampler) {
    if (sampler.loops.empty())
        return false;
    FileByteSource source(path);
    if (!source.valid())
        return false;
    const SampleMetadata metadata = readWavMetadata(source);
    const WavSamplerLoop& loop = sampler.loops.front();
    return metadata.loopCount == sampler.loops.size() && metadata.loopType == loop.type &&
           metadata.loopStart == loop.start && metadata.loopEnd == loop.end &&
           metadata.loopFraction == loop.fraction;
}

// The file being written under its temporary name; removed unless committed.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& finalPath) : finalPath_(finalPath) {
        std::string pattern = finalPath + ".part-XXXXXX";
        descriptor_ = ::mkstemp(pattern.data());
        if (descriptor_ < 0)
            return;
        path_ = pattern;
        if (::fchmod(descriptor_, derivedFileMode) != 0)
            discard();
    }
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] bool valid() const { return descriptor_ >= 0; }

    [[nodiscard]] bool write(const char* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t written = ::write(descriptor_, bytes + done, count - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            done += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Closes the file and renames it to its final name.
    [[nodiscard]] bool commit() {
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        if (!closed || std::rename(path_.c_str(), finalPath_.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

  private:
    void discard() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
        if (!path_.empty())
            ::unlink(path_.c_str());
        path_.clear();
    }

    std::string finalPath_;
    std::string path_;
    int descriptor_ = -1;
};

} // namespace

bool derivedFileIsCurrent(const std::string& derivedPath, const std::string& sourcePath,
                          const DerivedFileShape& shape) {
    const auto derivedTime = modificationTime(derivedPath);
    const auto sourceTime = modificationTime(sourcePath);
    return derivedTime && sourceTime && notEarlier(*derivedTime, *sourceTime) &&
           formatMatches(derivedPath, shape) && loopMatches(derivedPath, shape.sampler);
}

bool writeDerivedFile(const std::string& derivedPath, const DerivedFileShape& shape,
                      const std::function<bool(WavWriter&)>& writeFrames) {
    TemporaryFile file(derivedPath);
    if (!file.valid())
        return false;
    WavWriter writer([&file](const char* bytes, std::size_t count) { return file.write(bytes, count); },
                     shape.format, shape.frameCount, shape.sampler);
    return writer.valid() && writer.writeHeader() && writeFrames(writer) && writer.finish() && file.commit();
}

} // namespace vtb

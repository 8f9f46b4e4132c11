/*
 * Decides whether a derived WAV file can be reused, and writes a new one through a replacing file.
 * The check runs from cheapest to costliest: modification times first, then the format and frame
 * count as the frame reader sees them, then the loops of the smpl chunk as the WAV metadata reader
 * sees them.
 */
#include "sample/DerivedSampleFile.h"

#include "platform/ReplacingFile.h"
#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/SamplePartFrames.h"

#include <sys/stat.h>

#include <optional>

namespace vtb {

namespace {

std::optional<struct timespec> modificationTime(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts; anything else gives no
    // time, and so no reuse.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_mtim;
}

bool notEarlier(const struct timespec& a, const struct timespec& b) {
    // Equal times count as not earlier, so a file stamped with the same time as its source is
    // still current.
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
    // A shape without loops never matches, whatever the file holds.
    if (sampler.loops.empty())
        return false;
    FileByteSource source(path);
    if (!source.valid())
        return false;
    const SampleMetadata metadata = readWavMetadata(source);
    const WavSamplerLoop& loop = sampler.loops.front();
    // Only the loop count and the first loop are compared; later loops may differ.
    return metadata.loopCount == sampler.loops.size() && metadata.loopType == loop.type &&
           metadata.loopStart == loop.start && metadata.loopEnd == loop.end &&
           metadata.loopFraction == loop.fraction;
}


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
    ReplacingFile file(derivedPath);
    if (!file.open())
        return false;
    WavWriter writer([&file](const char* bytes, std::size_t count) { return file.write(bytes, count); },
                     shape.format, shape.frameCount, shape.sampler);
    // Each step runs only when the earlier ones succeeded, so commit, which puts the file in
    // place, is reached only with a complete file.
    return writer.valid() && writer.writeHeader() && writeFrames(writer) && writer.finish() && file.commit();
}

} // namespace vtb

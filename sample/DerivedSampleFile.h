#pragma once
// A derived sample file on disk: whether one already there may be reused, and writing one so
// that its final name never holds a partial file.

#include "sample/WavSampler.h"
#include "sample/WavWriter.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vtb {

// What a derived file holds: its format, its number of frames and its sampler chunk (with at least one
// loop).
struct DerivedFileShape {
    WavDataFormat format;
    std::uint64_t frameCount = 0;
    WavSampler sampler;
};

// True when `derivedPath` is a regular file not older than `sourcePath` (modification times), that the
// WAV reader accepts with the shape's format and number of frames, and whose "smpl" chunk declares the
// shape's number of loops with a first loop of the shape's start, end, type and fraction.
[[nodiscard]] bool derivedFileIsCurrent(const std::string& derivedPath, const std::string& sourcePath,
                                        const DerivedFileShape& shape);

// Writes a derived file of `shape`: the header, then whatever `writeFrames` writes through the writer
// (it returns false to give up), then the sampler chunk. The bytes go to a new temporary file
// "<derivedPath>.part-XXXXXX" in the same directory, which is renamed over `derivedPath` once complete
// (mode 0644). On any failure the temporary file is removed, `derivedPath` is left as it was, and the
// result is false.
[[nodiscard]] bool writeDerivedFile(const std::string& derivedPath, const DerivedFileShape& shape,
                                    const std::function<bool(WavWriter&)>& writeFrames);

} // namespace vtb

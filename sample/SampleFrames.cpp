/*
 * Reads a clipped range of a WAV file's frames through SampleFrameStream in blocks of up to 8192
 * frames, appending each block's channels to the per-channel buffers of the result.
 */
#include "sample/SampleFrames.h"

#include "sample/SamplePartFrames.h"

#include <algorithm>

namespace vtb {

namespace {

constexpr std::int64_t framesPerRead = 8192;

} // namespace

std::optional<SampleFrames> readSampleFrames(const std::string& path, std::int64_t firstFrame,
                                             std::int64_t frameCount) {
    SampleFrameStream stream(path);
    if (!stream.valid())
        return std::nullopt;

    SampleFrames frames;
    frames.channels = stream.channels();
    frames.samples.resize(static_cast<std::size_t>(frames.channels));
    // An empty or out-of-range request still returns frames with the channel count set and empty
    // buffers, unlike an unreadable file, which returns nothing.
    if (firstFrame < 0 || frameCount <= 0 || firstFrame >= stream.frames())
        return frames;
    // Example: a file of 10000 frames, firstFrame 9000 and frameCount 5000 give 1000 wanted
    // frames.
    const std::int64_t wanted = std::min(frameCount, stream.frames() - firstFrame);
    if (!stream.seek(firstFrame))
        return std::nullopt;
    for (auto& channel : frames.samples)
        channel.reserve(static_cast<std::size_t>(wanted));

    std::vector<std::vector<std::int32_t>> block;
    std::int64_t remaining = wanted;
    while (remaining > 0) {
        const std::size_t got = stream.read(static_cast<std::size_t>(std::min(remaining, framesPerRead)), block);
        if (got == 0)
            break; // the file holds fewer frames than its header says
        for (std::size_t channel = 0; channel < block.size(); ++channel)
            frames.samples[channel].insert(frames.samples[channel].end(), block[channel].begin(), block[channel].end());
        remaining -= static_cast<std::int64_t>(got);
    }
    return frames;
}

} // namespace vtb

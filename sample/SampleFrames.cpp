#include "sample/SampleFrames.h"

#include "sample/ByteSource.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace vtb {

namespace {

constexpr sf_count_t framesPerRead = 8192;

bool isWavContainer(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

enum class Encoding { Unsupported, Integer, Float };

Encoding encodingOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return Encoding::Integer;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return Encoding::Float;
    default: return Encoding::Unsupported;
    }
}

std::int32_t floatToFrame(double value) {
    const double clamped = std::clamp(std::isnan(value) ? 0.0 : value, -1.0, 1.0);
    return static_cast<std::int32_t>(std::lround(clamped * 2147483647.0));
}

} // namespace

std::optional<SampleFrames> readSampleFrames(const std::string& path, std::int64_t firstFrame,
                                             std::int64_t frameCount) {
    FileByteSource source(path);
    if (!source.valid() || !startsLikeWav(source))
        return std::nullopt;
    SoundFileReader reader(source);
    if (!reader.valid())
        return std::nullopt;
    const SF_INFO& info = reader.info();
    const Encoding encoding = encodingOf(info.format);
    if (!isWavContainer(info.format) || encoding == Encoding::Unsupported || info.channels < 1 ||
        info.samplerate <= 0)
        return std::nullopt;

    SampleFrames frames;
    frames.channels = info.channels;
    frames.samples.resize(static_cast<std::size_t>(info.channels));
    if (firstFrame < 0 || frameCount <= 0 || firstFrame >= info.frames)
        return frames;
    const sf_count_t wanted = std::min<std::int64_t>(frameCount, info.frames - firstFrame);
    if (sf_seek(reader.handle(), firstFrame, SEEK_SET) != firstFrame)
        return std::nullopt;
    for (auto& channel : frames.samples)
        channel.reserve(static_cast<std::size_t>(wanted));

    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<int> integers;
    std::vector<double> reals;
    sf_count_t remaining = wanted;
    while (remaining > 0) {
        const sf_count_t block = std::min(remaining, framesPerRead);
        sf_count_t got = 0;
        if (encoding == Encoding::Integer) {
            integers.resize(static_cast<std::size_t>(block) * channels);
            got = sf_readf_int(reader.handle(), integers.data(), block);
        } else {
            reals.resize(static_cast<std::size_t>(block) * channels);
            got = sf_readf_double(reader.handle(), reals.data(), block);
        }
        if (got <= 0)
            break; // the file holds fewer frames than its header says
        for (std::size_t frame = 0; frame < static_cast<std::size_t>(got); ++frame)
            for (std::size_t channel = 0; channel < channels; ++channel) {
                const std::size_t at = frame * channels + channel;
                frames.samples[channel].push_back(encoding == Encoding::Integer ? integers[at] : floatToFrame(reals[at]));
            }
        remaining -= got;
    }
    return frames;
}

} // namespace vtb

// Conversion of WAV sample bytes into the chip's sample bytes, and peak normalisation.

#include "sample/SampleFormatCode.h"
#include "sample/SampleFrames.h"

#include <algorithm>
#include <cstdlib>

namespace vtb {

namespace {

// The widest width bit wins when more than one is set; no bit means 8-bit.
int sourceBytesPerSample(int formatCode) {
    if (formatCode & sampleformat::source32)
        return 4;
    if (formatCode & sampleformat::source24)
        return 3;
    if (formatCode & sampleformat::source16)
        return 2;
    return 1;
}

} // namespace

std::size_t convertSampleBytes(std::vector<std::uint8_t>& buffer, std::size_t byteCount, int formatCode,
                               bool sndbTarget) {
    // Never reads past the buffer, however large byteCount is.
    byteCount = std::min(byteCount, buffer.size());
    const std::size_t width = static_cast<std::size_t>(sourceBytesPerSample(formatCode));
    const std::size_t channels = (formatCode & sampleformat::stereo) ? 2 : 1;
    // The right channel sits one sample width into each frame; in a mono code the rightChannel bit
    // is ignored.
    const std::size_t channel = (channels == 2 && (formatCode & sampleformat::rightChannel)) ? 1 : 0;
    const bool output16 = (formatCode & sampleformat::output16) != 0;
    const std::size_t frameBytes = width * channels;
    // Example: 24-bit stereo, right channel: width 3, frameBytes 6, each sample read at byte 6i +
    // 3; 100 bytes give 16 samples and the last 4 bytes are dropped.
    const std::size_t samples = byteCount / frameBytes;

    // The output of 8-bit sources with 16-bit output is twice the input: build it aside.
    std::vector<std::uint8_t> output;
    output.reserve(samples * (output16 ? 2 : 1));
    for (std::size_t i = 0; i < samples; ++i) {
        const std::uint8_t* sample = buffer.data() + i * frameBytes + channel * width;
        if (width == 1) {
            // WAV 8-bit data is offset binary.
            if (output16) {
                output.push_back(0);
                output.push_back(static_cast<std::uint8_t>(sample[0] ^ 0x80));
            } else {
                output.push_back(sndbTarget ? sample[0] : static_cast<std::uint8_t>(sample[0] ^ 0x80));
            }
        } else if (output16) {
            // The two top bytes of a little-endian sample are its top 16 bits, copied in order.
            output.push_back(sample[width - 2]);
            output.push_back(sample[width - 1]);
        } else {
            // Only the top byte is kept; flipping its top bit turns two's complement into offset
            // binary for SNDB.
            output.push_back(sndbTarget ? static_cast<std::uint8_t>(sample[width - 1] ^ 0x80) : sample[width - 1]);
        }
    }
    // The buffer only grows; bytes past the output keep their old values, so callers must size by
    // the returned count.
    if (buffer.size() < output.size())
        buffer.resize(output.size());
    std::copy(output.begin(), output.end(), buffer.begin());
    return samples;
}

// Writes each 32-bit value as four little-endian bytes, then runs convertSampleBytes on them as
// mono 32-bit data, keeping other code bits such as output16. Example: 3 frames make 12 bytes, cut
// to 6 with 16-bit output or 3 with 8-bit output.
std::size_t convertSampleFrames(const std::vector<std::int32_t>& frames, std::vector<std::uint8_t>& output,
                                int formatCode, bool sndbTarget) {
    output.resize(frames.size() * 4);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto value = static_cast<std::uint32_t>(frames[i]);
        output[i * 4] = static_cast<std::uint8_t>(value);
        output[i * 4 + 1] = static_cast<std::uint8_t>(value >> 8);
        output[i * 4 + 2] = static_cast<std::uint8_t>(value >> 16);
        output[i * 4 + 3] = static_cast<std::uint8_t>(value >> 24);
    }
    const int code = (formatCode & ~(sampleformat::stereo | sampleformat::rightChannel | sampleformat::source16 |
                                     sampleformat::source24)) |
                     sampleformat::source32;
    const std::size_t produced = convertSampleBytes(output, output.size(), code, sndbTarget);
    output.resize(produced * ((code & sampleformat::output16) ? 2 : 1));
    return produced;
}

int peakShift(std::int64_t peak) {
    constexpr std::int64_t bit30 = std::int64_t{1} << 30;
    // Silence has no bit to raise; a peak already at bit 30 or above needs no shift.
    if (peak <= 0 || peak >= bit30)
        return 0;
    int shift = 0;
    // Ends after at most 30 steps, since peak is at least 1 and below 2^30; example: a peak of
    // 0x1000 (2^12) gives shift 18.
    while ((peak << shift) < bit30)
        ++shift;
    return shift;
}

int normalisePeak(SampleFrames& frames, int formatCode, bool sndfTarget) {
    if (!sndfTarget)
        return 0;
    const bool wideSource = (formatCode & (sampleformat::source24 | sampleformat::source32)) != 0;
    const bool narrowedSixteen = (formatCode & sampleformat::source16) && !(formatCode & sampleformat::output16);
    if (!wideSource && !narrowedSixteen)
        return 0;
    std::int64_t peak = 0;
    for (const auto& channel : frames.samples)
        for (const std::int32_t sample : channel)
            peak = std::max<std::int64_t>(peak, std::llabs(static_cast<std::int64_t>(sample)));
    const int shift = peakShift(peak);
    if (shift == 0)
        return 0;
    // The minimal shift keeps the peak times 2^shift below 2^31, so every shifted sample still
    // fits in 32 bits.
    for (auto& channel : frames.samples)
        for (std::int32_t& sample : channel)
            sample = static_cast<std::int32_t>(static_cast<std::int64_t>(sample) * (std::int64_t{1} << shift));
    return shift;
}

} // namespace vtb

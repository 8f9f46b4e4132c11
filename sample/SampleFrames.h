#pragma once
// Raw frames of a WAV file for the sample part, their conversion into the chip's sample bytes and the
// peak normalisation of the SNDF target.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtb {

struct SampleFrames {
    int channels = 0;
    // One buffer per channel, each holding the frames read as left-justified 32-bit integers.
    std::vector<std::vector<std::int32_t>> samples;
    [[nodiscard]] std::size_t frameCount() const { return samples.empty() ? 0 : samples.front().size(); }
};

// Reads frames [firstFrame, firstFrame + frameCount) of a WAV file, clipped to the frames the file
// holds (so fewer, possibly none, may come back). Float samples are clamped to [-1, 1], scaled by
// 2147483647 and rounded. Nothing when the file cannot be opened or is not a valid WAV file.
[[nodiscard]] std::optional<SampleFrames> readSampleFrames(const std::string& path, std::int64_t firstFrame,
                                                           std::int64_t frameCount);

// Converts `byteCount` bytes of interleaved little-endian PCM frames (as a WAV file stores them) at the
// start of `buffer` into chip sample bytes of one channel, chosen and shaped by `formatCode`; the result
// is packed at the start of `buffer`, which grows when the output is larger than the input. 8-bit
// output is two's complement except for target SNDB (`sndbTarget`), which stores it offset binary.
// Returns the number of samples produced; a trailing partial frame is ignored.
[[nodiscard]] std::size_t convertSampleBytes(std::vector<std::uint8_t>& buffer, std::size_t byteCount,
                                             int formatCode, bool sndbTarget);

// The same for 32-bit frames of one channel, as the sample part passes them (the code's stereo,
// right-channel and width bits are replaced by the 32-bit source bit).
[[nodiscard]] std::size_t convertSampleFrames(const std::vector<std::int32_t>& frames, std::vector<std::uint8_t>& output,
                                              int formatCode, bool sndbTarget);

// The smallest left shift that sets bit 30 of `peak` (a largest absolute sample value); 0 for silence,
// where no shift reaches bit 30, and for a peak at bit 30 or above.
[[nodiscard]] int peakShift(std::int64_t peak);

// Peak normalisation of the SNDF target: when the entry's source is 24- or 32-bit, or 16-bit with 8-bit
// output, every sample of every channel is shifted left by the smallest count that sets bit 30 of the
// largest absolute value. Returns that shift (the sample's bit scaling); 0 when it does not apply, and
// 0 for silence, where no shift reaches bit 30.
[[nodiscard]] int normalisePeak(SampleFrames& frames, int formatCode, bool sndfTarget);

} // namespace vtb

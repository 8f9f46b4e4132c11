#pragma once
// The two hottest loops of sample conversion, for 24-bit samples, four samples at a time with SSE4.1
// where the processor has it. Each handles a leading part of its input and says how much; the caller
// finishes the rest with the plain loops, so results are identical to theirs.

#include <cstddef>
#include <cstdint>

namespace vtb {

// Peak over the first `done` samples of packed 24-bit little-endian data (magnitudes of left-justified
// values, as pcmPeak takes them); `done` is 0 where the vector loop does not run.
struct PartialPeak {
    std::size_t done = 0;
    std::uint32_t peak = 0;
};
[[nodiscard]] PartialPeak pcm24PeakVector(const std::uint8_t* data, std::size_t samples);

// Mono 24-bit samples, left-justified and shifted left by `shift` (0..31), as 16-bit chip words (top 16
// bits, little-endian) into `out`. Returns how many leading samples were converted (0 where the vector
// loop does not run).
[[nodiscard]] std::size_t pcm24MonoWordsVector(const std::uint8_t* data, std::size_t samples, int shift,
                                               std::uint8_t* out);

} // namespace vtb

#pragma once
// Conversion of integer PCM frames, exactly as a WAV data chunk stores them (interleaved, little-endian,
// signed 16-, 24- or 32-bit samples), straight into the chip's sample bytes of one channel, without the
// decoder. Every sample is taken left-justified in 32 bits, as the decoder gives it, so the results are
// those of the decoder's frames passed through the 32-bit conversion. Plain loops over contiguous
// buffers, one per sample width, that the compiler can vectorise.

#include <cstddef>
#include <cstdint>

namespace vtb {

struct PcmLayout {
    int bytesPerSample = 2; // 2, 3 or 4
    int channels = 1;
    [[nodiscard]] std::size_t frameBytes() const {
        return static_cast<std::size_t>(bytesPerSample) * static_cast<std::size_t>(channels);
    }
};

// The largest absolute sample value, left-justified in 32 bits, over every channel of `frames` frames.
[[nodiscard]] std::int64_t pcmPeak(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout);

// Whether the chip words of frames of `layout` shifted by `shift` are the stored bytes themselves
// (unshifted 16-bit mono), so that they can be read straight into place.
[[nodiscard]] inline bool pcmWordsAreStored(const PcmLayout& layout, int shift) {
    return layout.bytesPerSample == 2 && layout.channels == 1 && shift == 0;
}

// Channel `channel` of `frames` frames as 16-bit chip words in little-endian byte order (`out` takes
// 2 × frames bytes): each sample is shifted left by `shift` within 32 bits and its top 16 bits kept.
void pcmToWordBytes(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                    int shift, std::uint8_t* out);

// The same as 8-bit chip samples (`out` takes `frames` bytes): the top 8 bits, with the top bit inverted
// when `offsetBinary` (target SNDB).
void pcmToSampleBytes(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                      int shift, bool offsetBinary, std::uint8_t* out);

} // namespace vtb

#include "sample/PcmWords.h"

#include <cstring>

namespace vtb {

namespace {

// The Width-byte little-endian sample at `sample`, left-justified in 32 bits.
template <int Width>
inline std::uint32_t leftJustified(const std::uint8_t* sample) {
    std::uint32_t value = 0;
    for (int i = 0; i < Width; ++i)
        value |= static_cast<std::uint32_t>(sample[i]) << (8 * (4 - Width + i));
    return value;
}

template <int Width>
std::int64_t peakOf(const std::uint8_t* data, std::size_t samples) {
    // Magnitudes up to 2^31 (of -2^31) fit in 32 unsigned bits.
    std::uint32_t peak = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto value = static_cast<std::int32_t>(leftJustified<Width>(data + i * Width));
        const std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        peak = magnitude > peak ? magnitude : peak;
    }
    return static_cast<std::int64_t>(peak);
}

// Hands `store` each sample of the channel, left-justified and shifted within 32 bits. Mono data gets a
// loop of its own, whose constant stride the compiler can vectorise.
template <int Width, typename Store>
void convertChannel(const std::uint8_t* data, std::size_t frames, std::size_t channels, std::size_t channel,
                    int shift, Store store) {
    const std::uint8_t* first = data + channel * Width;
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            store(i, leftJustified<Width>(first + i * Width) << shift);
        return;
    }
    const std::size_t stride = channels * Width;
    for (std::size_t i = 0; i < frames; ++i)
        store(i, leftJustified<Width>(first + i * stride) << shift);
}

template <typename Store>
void convertAnyWidth(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                     int shift, Store store) {
    const auto channels = static_cast<std::size_t>(layout.channels);
    const auto chosen = static_cast<std::size_t>(channel);
    switch (layout.bytesPerSample) {
    case 2: convertChannel<2>(data, frames, channels, chosen, shift, store); break;
    case 3: convertChannel<3>(data, frames, channels, chosen, shift, store); break;
    default: convertChannel<4>(data, frames, channels, chosen, shift, store); break;
    }
}

} // namespace

std::int64_t pcmPeak(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout) {
    const std::size_t samples = frames * static_cast<std::size_t>(layout.channels);
    switch (layout.bytesPerSample) {
    case 2: return peakOf<2>(data, samples);
    case 3: return peakOf<3>(data, samples);
    default: return peakOf<4>(data, samples);
    }
}

void pcmToWordBytes(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                    int shift, std::uint8_t* out) {
    // Unshifted 16-bit mono data already is the chip's words in the same byte order.
    if (layout.bytesPerSample == 2 && layout.channels == 1 && shift == 0) {
        std::memcpy(out, data, 2 * frames);
        return;
    }
    convertAnyWidth(data, frames, layout, channel, shift, [out](std::size_t i, std::uint32_t value) {
        out[2 * i] = static_cast<std::uint8_t>(value >> 16);
        out[2 * i + 1] = static_cast<std::uint8_t>(value >> 24);
    });
}

void pcmToSampleBytes(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                      int shift, bool offsetBinary, std::uint8_t* out) {
    const std::uint8_t flip = offsetBinary ? 0x80 : 0x00;
    convertAnyWidth(data, frames, layout, channel, shift, [out, flip](std::size_t i, std::uint32_t value) {
        out[i] = static_cast<std::uint8_t>((value >> 24) ^ flip);
    });
}

} // namespace vtb

#include "sample/PcmWords.h"

#include "sample/Pcm24Vector.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vtb {

namespace {

// Four bytes as a little-endian number, in one load where the host is little-endian.
inline std::uint32_t littleEndian32(const std::uint8_t* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    } else {
        return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }
}

// The Width-byte little-endian sample at `sample`, left-justified in 32 bits. With `ReadsPast` the byte
// after a 3-byte sample may be read (it is shifted out), so that the sample takes one load; the last
// sample of a buffer is read without.
template <int Width, bool ReadsPast>
inline std::uint32_t leftJustified(const std::uint8_t* sample) {
    if constexpr (Width == 4 || (Width == 3 && ReadsPast)) {
        return littleEndian32(sample) << (8 * (4 - Width));
    } else {
        std::uint32_t value = 0;
        for (int i = 0; i < Width; ++i)
            value |= static_cast<std::uint32_t>(sample[i]) << (8 * (4 - Width + i));
        return value;
    }
}

inline std::uint32_t magnitude(std::uint32_t sample) {
    // Magnitudes up to 2^31 (of -2^31) fit in 32 unsigned bits.
    const auto value = static_cast<std::int32_t>(sample);
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

template <int Width>
std::int64_t peakOf(const std::uint8_t* data, std::size_t samples) {
    if (samples == 0)
        return 0;
    std::uint32_t peak = 0;
    for (std::size_t i = 0; i + 1 < samples; ++i) {
        const std::uint32_t m = magnitude(leftJustified<Width, true>(data + i * Width));
        peak = m > peak ? m : peak;
    }
    const std::uint32_t last = magnitude(leftJustified<Width, false>(data + (samples - 1) * Width));
    return static_cast<std::int64_t>(last > peak ? last : peak);
}

// Hands `store` each sample of the channel, left-justified and shifted within 32 bits. Mono data gets a
// loop of its own, whose constant stride the compiler can vectorise.
template <int Width, typename Store>
void convertChannel(const std::uint8_t* data, std::size_t frames, std::size_t channels, std::size_t channel,
                    int shift, Store store) {
    if (frames == 0)
        return;
    const std::uint8_t* first = data + channel * Width;
    const std::size_t stride = channels * Width;
    if (channels == 1) {
        for (std::size_t i = 0; i + 1 < frames; ++i)
            store(i, leftJustified<Width, true>(first + i * Width) << shift);
    } else {
        for (std::size_t i = 0; i + 1 < frames; ++i)
            store(i, leftJustified<Width, true>(first + i * stride) << shift);
    }
    store(frames - 1, leftJustified<Width, false>(first + (frames - 1) * stride) << shift);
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
    case 3: {
        const PartialPeak head = pcm24PeakVector(data, samples);
        const std::int64_t rest = peakOf<3>(data + 3 * head.done, samples - head.done);
        return std::max<std::int64_t>(head.peak, rest);
    }
    default: return peakOf<4>(data, samples);
    }
}

void pcmToWordBytes(const std::uint8_t* data, std::size_t frames, const PcmLayout& layout, int channel,
                    int shift, std::uint8_t* out) {
    // Unshifted 16-bit mono data already is the chip's words in the same byte order.
    if (pcmWordsAreStored(layout, shift)) {
        std::memcpy(out, data, 2 * frames);
        return;
    }
    if (layout.bytesPerSample == 3 && layout.channels == 1) {
        const std::size_t done = pcm24MonoWordsVector(data, frames, shift, out);
        data += 3 * done;
        out += 2 * done;
        frames -= done;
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

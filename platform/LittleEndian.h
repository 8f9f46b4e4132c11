#pragma once
// Typed little-endian field access for byte layouts (the soundbank image, sample file chunks). Every
// field is read and written explicitly, byte by byte, whatever the host's byte order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb {

inline void putU16LE(std::uint8_t* destination, std::uint16_t value) {
    destination[0] = static_cast<std::uint8_t>(value & 0xFF);
    destination[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putU32LE(std::uint8_t* destination, std::uint32_t value) {
    putU16LE(destination, static_cast<std::uint16_t>(value & 0xFFFF));
    putU16LE(destination + 2, static_cast<std::uint16_t>(value >> 16));
}

[[nodiscard]] inline std::uint16_t getU16LE(const std::uint8_t* source) {
    return static_cast<std::uint16_t>(source[0] | (source[1] << 8));
}

[[nodiscard]] inline std::uint32_t getU32LE(const std::uint8_t* source) {
    return static_cast<std::uint32_t>(getU16LE(source)) |
           (static_cast<std::uint32_t>(getU16LE(source + 2)) << 16);
}

// Words as the bytes the image stores: low byte first.
[[nodiscard]] inline std::vector<std::uint8_t> wordsToBytes(const std::uint16_t* words, std::size_t count) {
    std::vector<std::uint8_t> bytes(count * 2);
    for (std::size_t i = 0; i < count; ++i)
        putU16LE(bytes.data() + 2 * i, words[i]);
    return bytes;
}

// Bytes as image words, the first byte of each pair in the low byte. An odd last byte gets a high byte 0.
[[nodiscard]] inline std::vector<std::uint16_t> bytesToWords(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint16_t> words((count + 1) / 2, 0);
    for (std::size_t i = 0; i < count; ++i)
        words[i / 2] = static_cast<std::uint16_t>(words[i / 2] | (bytes[i] << ((i % 2) * 8)));
    return words;
}

} // namespace vtb

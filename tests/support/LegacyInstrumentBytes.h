#pragma once
// Legacy binary instruments (".sai", ".sbi") for tests, laid out byte by byte: chunks with their tag and
// 32-bit little-endian length, 36-byte sample entries, "KBDT" keyboard tables and 16-bit words.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vtb::test {

inline std::string legacyU16(int value) {
    const auto bits = static_cast<std::uint16_t>(value);
    return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

inline std::string legacyU32(std::uint32_t value) {
    return legacyU16(static_cast<int>(value & 0xFFFF)) + legacyU16(static_cast<int>(value >> 16));
}

inline std::string legacyChunk(const std::string& tag, const std::string& payload) {
    return tag + legacyU32(static_cast<std::uint32_t>(payload.size())) + payload;
}

// A 36-byte sample entry: name (at most 13 bytes), 3-byte extension and split number; the fields the
// reader ignores hold filler bytes.
inline std::string legacySampleEntry(const std::string& name, const std::string& extension, int split) {
    std::string entry = "SAMP" + std::string(4, '\x7F');
    entry += name + std::string(13 - name.size(), '\0');
    entry += extension;
    entry += std::string(10, '\x55');
    entry += legacyU16(split);
    return entry;
}

// A "KBDT" chunk: split number, table number and (key, value) points as signed bytes.
inline std::string legacyTable(int split, int number, const std::vector<std::pair<int, int>>& points) {
    std::string payload = legacyU16(split) + legacyU16(number);
    for (const auto& [key, value] : points)
        payload += {static_cast<char>(key), static_cast<char>(value)};
    return legacyChunk("KBDT", payload);
}

inline std::string legacyWords(const std::vector<int>& values) {
    std::string payload;
    for (int value : values)
        payload += legacyU16(value);
    return payload;
}

// The whole file: sample list, keyboard tables and instrument words.
inline std::string legacyInstrument(const std::string& samples, const std::string& tables,
                                    const std::vector<int>& words) {
    return legacyChunk("SLIS", samples) + legacyChunk("KLIS", tables) +
           legacyChunk("MINS", legacyWords(words));
}

} // namespace vtb::test

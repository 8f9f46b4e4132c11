#pragma once
// Legacy binary instruments (".sai", ".sbi") for tests, laid out byte by byte: chunks with their tag and
// 32-bit little-endian length, 36-byte sample entries, "KBDT" keyboard tables and 16-bit words.

#include <cstdint>
#include <initializer_list>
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

// Instrument words of the legacy layout (SNDA, SNDB), worked out from the block layouts: split
// definitions and split areas with one envelope and no modulator or keyboard-table pointers.

// A split definition (SNDA/SNDB): StartNote (the key below the range) and Rep in word 0, End, EndNote and
// MaxVel 127 in word 1, the word index of the split's area in word 2.
inline std::vector<int> definition(int startNote, int endNote, int pointer, bool last = false,
                                   bool rep = false) {
    return {(startNote << 8) | (rep ? 0x80 : 0), (last ? 0x8000 : 0) | (endNote << 8) | 127, pointer};
}

// The split header's word 1 (after the rack pointer word): algorithm field, EGNb 3 (one envelope), ModNb 2
// and KbdNb 4 (no modulator and no table pointer), so one pointer word follows before the block counts.
inline constexpr int sampleHeaderWord = 0x0074;
inline constexpr int fmHeaderWord = 0x2974; // DoubleSlot and algorithm field 9: FM
// Block counts: MYNb 3, so the three-stage mixer without "MY(K)".
inline constexpr int sampleCountsWord = 0x000C;

// One envelope: its first word, then segments up to the one with code 3 (bits 14..13).
inline const std::vector<int> kEnvelope{0x3F00, 0x1FE3, 0x5FE3, 0x605A};

// An SNDB "Sample" split's area of 27 words: header, envelope, then MA1(Fc), MA1(Vol), MA2(Freq),
// MA2(Loop), MB(Start), MB(End|FxMix) (SNDB's 32-bit transfers take three words each; the effect sends
// are in word 1 of MB(End|FxMix): left bits 9..5, right bits 4..0), MY(Q), MY(FiltIn), MY(Mix).
inline std::vector<int> sampleArea(int fxSends = 0) {
    std::vector<int> words{0x0000, sampleHeaderWord, 0x0000, sampleCountsWord};
    words.insert(words.end(), kEnvelope.begin(), kEnvelope.end());
    for (int word : {0x0814, 0, 0x0032, 0, 0x0080, 0, 0, 0, 3, 0, 2, 0, 0, 3, fxSends, 0, 0x0E, 6, 1})
        words.push_back(word);
    return words;
}

// The same for SNDA (24 words): its 16-bit transfers take two words each.
inline std::vector<int> sndaSampleArea() {
    std::vector<int> words{0x0000, sampleHeaderWord, 0x0000, sampleCountsWord};
    words.insert(words.end(), kEnvelope.begin(), kEnvelope.end());
    for (int word : {0x0814, 0, 0x0032, 0, 0x0080, 0, 0, 0, 3, 2, 0, 3, 0, 0x0E, 6, 1})
        words.push_back(word);
    return words;
}

// An "FM" split's area of 32 words whose MA2(WFpg) transfer selects waveform page `page`: its Par
// (22 bits: the low 6 in bits 15..10 of word 2, the high 16 in word 0) holds the page in bits 16..11.
inline std::vector<int> fmArea(int page) {
    const int par = page << 11;
    std::vector<int> words{0x0000, fmHeaderWord, 0x0000, 0x0000};
    words.insert(words.end(), kEnvelope.begin(), kEnvelope.end());
    for (int word : {0x10, 0, 0x12, 0, 0x10, 0, 0x12, 0})
        words.push_back(word); // MA1(Amp0..3)
    for (int word : {(par >> 6) & 0xFFFF, 3, (par & 0x3F) << 10})
        words.push_back(word); // MA2(WFpg)
    for (int word : {8, 0, 8, 0, 8, 0, 8, 0, 6, 3, 0, 0, 1})
        words.push_back(word); // MA2(Freq0..3), MB(Phi0), MB(End|FxMix), MY(Mix)
    return words;
}

inline std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace vtb::test

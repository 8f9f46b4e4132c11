/*
 * Looks up fields in FieldRow tables and packs a FieldLocation into and out of 16-bit words.
 * locateInTable turns the first matching row whose condition holds into a location, adding the
 * row's word shift. insertField and extractField then write or read those bits; for a two-word
 * field the value's upper part lives in the second word.
 */
#include "kernel/FieldLayout.h"

#include "kernel/NameLookup.h"

#include <cstdint>

namespace vtb {

namespace {

std::uint32_t maskOfWidth(int width) {
    // Width 32 gets all ones directly, because 1u << 32 is undefined.
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

bool inRange(std::span<const std::int16_t> words, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < words.size();
}

void replaceBits(std::int16_t& target, int highBit, int lowBit, std::uint32_t bits) {
    const std::uint32_t mask = maskOfWidth(highBit - lowBit + 1);
    // Going through uint16_t first makes a negative word zero-extend instead of filling the upper
    // bits with ones.
    auto word = static_cast<std::uint32_t>(static_cast<std::uint16_t>(target));
    // Clears the field and ORs in the value's low width bits: for bits 7..4 and value 0x1F, the
    // mask is 0xF and only 0xF0 reaches the word.
    word = (word & ~(mask << lowBit)) | ((bits & mask) << lowBit);
    target = static_cast<std::int16_t>(static_cast<std::uint16_t>(word & 0xFFFFu));
}

std::uint32_t readBits(std::int16_t source, int highBit, int lowBit) {
    const auto word = static_cast<std::uint32_t>(static_cast<std::uint16_t>(source));
    return (word >> lowBit) & maskOfWidth(highBit - lowBit + 1);
}

} // namespace

bool tablesHold(std::string_view name, std::initializer_list<std::span<const FieldRow>> tables) {
    for (const std::span<const FieldRow> rows : tables)
        for (const FieldRow& row : rows)
            if (!name.empty() && sameName(row.name, name))
                return true;
    return false;
}

FieldLocation locateInTable(std::span<const FieldRow> rows, std::string_view name,
                            const kernelObject& block) {
    for (const FieldRow& row : rows) {
        if (!sameName(row.name, name))
            continue;
        // A row whose condition fails is skipped, so a later row with the same name can give the
        // other layout.
        if (row.condition != nullptr && !row.condition(block))
            continue;
        // One shift moves both word and word2.
        const int shift = row.shift != nullptr ? row.shift(block) : 0;
        FieldLocation location;
        location.word = row.word + shift;
        location.lowBit = row.lowBit;
        location.highBit = row.highBit;
        location.twoWords = row.word2 >= 0;
        if (location.twoWords) {
            location.word2 = row.word2 + shift;
            location.lowBit2 = row.lowBit2;
            location.highBit2 = row.highBit2;
        }
        location.isSigned = row.isSigned;
        location.converted = row.converted;
        return location;
    }
    return {};
}

void insertField(std::span<std::int16_t> words, const FieldLocation& location, int value) {
    if (!location.present() || !inRange(words, location.word))
        return;
    // Negative values go in as their two's-complement bits, cut to the field width: -1 in an 8-bit
    // field stores 0xFF.
    const auto bits = static_cast<std::uint32_t>(value);
    replaceBits(words[static_cast<std::size_t>(location.word)], location.highBit, location.lowBit, bits);
    // The second word gets the value shifted past the first part's width; if word2 is out of
    // range, only the low part is written.
    if (location.twoWords && inRange(words, location.word2)) {
        const int width = location.highBit - location.lowBit + 1;
        replaceBits(words[static_cast<std::size_t>(location.word2)], location.highBit2, location.lowBit2,
                    bits >> width);
    }
}

int extractField(std::span<const std::int16_t> words, const FieldLocation& location) {
    if (!location.present() || !inRange(words, location.word))
        return 0;
    int width = location.highBit - location.lowBit + 1;
    std::uint32_t bits =
        readBits(words[static_cast<std::size_t>(location.word)], location.highBit, location.lowBit);
    if (location.twoWords && inRange(words, location.word2)) {
        // The second part sits above the first part's width: with a 4-bit first part, second-part
        // bits 0x3 become 0x30.
        bits |= readBits(words[static_cast<std::size_t>(location.word2)], location.highBit2, location.lowBit2)
                << width;
        width += location.highBit2 - location.lowBit2 + 1;
    }
    // Sign-extends from the top bit of the combined width, so an 8-bit signed 0xFF reads as -1; a
    // 32-bit field already fills the int.
    if (location.isSigned && width < 32 && (bits & (1u << (width - 1))) != 0)
        bits |= ~maskOfWidth(width);
    return static_cast<int>(bits);
}

} // namespace vtb

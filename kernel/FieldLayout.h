#pragma once
// Where a parameter lives in a block's words, and the tables that say so. Every block class keeps one
// table per format (formats with the same layout share a table); a row names one parameter, its word
// and bits, and, where the layout depends on other parameters, the condition under which the row
// applies and a shift of its word index.

#include "kernel/TargetFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace vtb {

class kernelObject;

struct FieldLocation {
    bool twoWords = false;
    int word = -1; // negative: the parameter has no place in this format
    int word2 = -1;
    int lowBit = 0;
    int lowBit2 = 0;
    int highBit = 0;
    int highBit2 = 0;
    bool isSigned = false;
    bool converted = false;

    [[nodiscard]] bool present() const { return word >= 0; }
};

using BlockCondition = bool (*)(const kernelObject&);
using WordShift = int (*)(const kernelObject&);

struct FieldRow {
    std::string_view name;
    int word = -1;
    int highBit = 0;
    int lowBit = 0;
    int word2 = -1; // second word of a two-word field, or -1
    int highBit2 = 0;
    int lowBit2 = 0;
    bool isSigned = false;
    bool converted = false;
    BlockCondition condition = nullptr; // the row applies only when this holds
    WordShift shift = nullptr;          // added to both word indices
    bool isConditional = false;         // condition or shift set (readable at compile time)

    [[nodiscard]] constexpr FieldRow signedField() const {
        FieldRow row = *this;
        row.isSigned = true;
        return row;
    }
    [[nodiscard]] constexpr FieldRow convertedField() const {
        FieldRow row = *this;
        row.converted = true;
        return row;
    }
    [[nodiscard]] constexpr FieldRow when(BlockCondition holds) const {
        FieldRow row = *this;
        row.condition = holds;
        row.isConditional = true;
        return row;
    }
    [[nodiscard]] constexpr FieldRow shiftedBy(WordShift by) const {
        FieldRow row = *this;
        row.shift = by;
        row.isConditional = true;
        return row;
    }
};

// One field in one word, bits high..low.
[[nodiscard]] constexpr FieldRow field(std::string_view name, int word, int highBit, int lowBit) {
    return FieldRow{name, word, highBit, lowBit};
}
// A single bit.
[[nodiscard]] constexpr FieldRow bit(std::string_view name, int word, int bitIndex) {
    return FieldRow{name, word, bitIndex, bitIndex};
}
// A whole word.
[[nodiscard]] constexpr FieldRow fullWord(std::string_view name, int word) {
    return FieldRow{name, word, 15, 0};
}
// The low (highBit - lowBit + 1) bits of the value in the first word, the next bits in the second.
[[nodiscard]] constexpr FieldRow twoWordField(std::string_view name, int word, int highBit, int lowBit,
                                              int word2, int highBit2, int lowBit2) {
    return FieldRow{name, word, highBit, lowBit, word2, highBit2, lowBit2};
}

// Two tables one after the other, for layouts that share their tail.
template <std::size_t First, std::size_t Second>
[[nodiscard]] constexpr std::array<FieldRow, First + Second>
joinRows(const std::array<FieldRow, First>& first, const std::array<FieldRow, Second>& second) {
    std::array<FieldRow, First + Second> rows{};
    for (std::size_t index = 0; index < First; ++index)
        rows[index] = first[index];
    for (std::size_t index = 0; index < Second; ++index)
        rows[First + index] = second[index];
    return rows;
}

// Compile-time check of a layout table: bits within a word, high not below low, second words sane.
[[nodiscard]] constexpr bool rowsAreWellFormed(std::span<const FieldRow> rows, int wordsAllocated) {
    for (const FieldRow& row : rows) {
        if (row.name.empty() || row.word < 0 || row.word >= wordsAllocated)
            return false;
        if (row.lowBit < 0 || row.highBit > 15 || row.lowBit > row.highBit)
            return false;
        if (row.word2 >= 0) {
            if (row.word2 >= wordsAllocated || row.lowBit2 < 0 || row.highBit2 > 15 ||
                row.lowBit2 > row.highBit2)
                return false;
            if ((row.highBit - row.lowBit + 1) + (row.highBit2 - row.lowBit2 + 1) > 31)
                return false;
        }
    }
    return true;
}

// Total width in bits of the rows of one word that apply unconditionally; lets a table of a fixed
// layout assert that its fields fill exactly the bits the format defines.
[[nodiscard]] constexpr int unconditionalBitsInWord(std::span<const FieldRow> rows, int word) {
    int total = 0;
    for (const FieldRow& row : rows) {
        if (row.isConditional)
            continue;
        if (row.word == word)
            total += row.highBit - row.lowBit + 1;
        if (row.word2 == word)
            total += row.highBit2 - row.lowBit2 + 1;
    }
    return total;
}

// The first row for `name` whose condition holds for `block`, as a location; absent when none.
[[nodiscard]] FieldLocation locateInTable(std::span<const FieldRow> rows, std::string_view name,
                                          const kernelObject& block);

// Whether any of `tables` has a row for `name`, whatever the rows' conditions: whether a block whose
// layouts these are has a field of that name in some format.
[[nodiscard]] bool tablesHold(std::string_view name, std::initializer_list<std::span<const FieldRow>> tables);

// Writes `value` into the location's bits (truncated to the field width); nothing for an absent
// location or one that falls outside `words`.
void insertField(std::span<std::int16_t> words, const FieldLocation& location, int value);
// Reads the location's bits back, sign-extended for a signed field; 0 when absent.
[[nodiscard]] int extractField(std::span<const std::int16_t> words, const FieldLocation& location);

} // namespace vtb

#pragma once
// The MIDI mapping table of an image: the page table, a variation-list pointer per program, the drumset
// list and the variation lists, laid out from the program and drumset assignments of the bank map.

#include "bank/BankMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtb {

// Word indexes of the table: word 0 holds the index of the first variation list, the page table
// follows, then one variation-list pointer per program, then the drumset list.
inline constexpr int mappingPageTableIndex = 1;
[[nodiscard]] constexpr int mappingProgramPointerIndex(int pageTableSize) {
    return mappingPageTableIndex + pageTableSize;
}
[[nodiscard]] constexpr int mappingDrumsetListIndex(int pageTableSize) {
    return mappingProgramPointerIndex(pageTableSize) + midiProgramCount;
}
// A drumset takes three words: program, 256 x page index + variation, definition address.
inline constexpr int mappingDrumsetWords = 3;
// Three of these end the drumset list, two each variation list.
inline constexpr std::uint16_t mappingListEnd = 0xFFFF;
inline constexpr int drumsetListEndWords = 3;
inline constexpr int variationListEndWords = 2;

class MidiMappingTable {
  public:
    // The target decides the size of the page table; with a 32-bit key the table keeps one free word in
    // front of the variation lists (counted in its length).
    MidiMappingTable(const BankMap& assignments, int targetId, bool key32InUse);

    // Number of entries in the page table: 16 for SNDA, SNDB and SNDE, else 64.
    [[nodiscard]] int pageTableSize() const;
    // Length in words, with or without the variation lists.
    [[nodiscard]] int length(bool withVariationLists = true) const;

    struct Words {
        std::vector<std::uint16_t> words;
        // Set when the words written do not match length().
        std::optional<std::string> mismatch;
    };
    // The table placed at word address `firstWordAddress`; `pageTable` holds the pages used by the
    // instrument part in order. Definition addresses and page indexes come from the registry entries.
    [[nodiscard]] Words build(const std::vector<std::uint32_t>& pageTable,
                              std::uint32_t firstWordAddress) const;

  private:
    const BankMap& assignments_;
    int targetId_;
    bool key32InUse_;
};

} // namespace vtb

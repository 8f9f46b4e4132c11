#pragma once
// The MIDI mapping table of an image: the page table, a variation-list pointer per program, the drumset
// list and the variation lists, laid out from the program and drumset assignments of the bank map.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtb {

class BankMap;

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

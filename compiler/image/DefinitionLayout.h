#pragma once
// The words of the instrument part that do not come from the instrument compiler: the name area in
// front of a definition, the definition of an instrument that compiles to nothing, and the drumset
// definition with its key slots, exclusion-group table and empty-key entry.

#include "kernel/TargetFormat.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vtb {

// A name area holds at most this many name words: their count must fit the high byte of the word that
// follows them.
inline constexpr std::size_t nameAreaMaxNameWords = 255;

// First word of a drumset definition: one-word key slots (short form) or two-word ones (long form).
inline constexpr std::uint16_t drumsetShortFormMark = 0xFFFF;
inline constexpr std::uint16_t drumsetLongFormMark = 0xFFFE;
// The byte that ends the exclusion-group table (and pads it to an even length).
inline constexpr std::uint8_t groupTableEnd = 0xFF;
// The words of an empty definition and of a drumset's empty-key entry on SNDE, SNDB and SNDA, and the one
// word that stands for both on the other targets.
inline constexpr std::uint16_t legacyEmptyDefinition[2] = {0x7F7F, 0xFF7F};
inline constexpr std::uint16_t emptyDefinitionWord = 0x0100;

// Targets that play the two-word empty definition (0x7F7F, 0xFF7F); the others use 0x0100.
[[nodiscard]] bool usesLegacyEmptyDefinition(int targetId);

// Words of the name area of a display name: its bytes two per word, then the count word.
[[nodiscard]] std::size_t nameAreaWords(std::string_view displayName);
[[nodiscard]] std::vector<std::uint16_t> nameArea(std::string_view displayName);

// The definition of an instrument whose compiled size is 0 words.
[[nodiscard]] std::vector<std::uint16_t> emptyInstrumentDefinition(int targetId);

struct DrumSlot {
    int key = 0;
    // Word address of the instrument's definition.
    std::uint32_t address = 0;
};

struct DrumsetLayout {
    int firstKey = 0;
    int lastKey = 0;
    // Number of drum instruments of the drumset (fewer than keys: an empty-key entry is added).
    int instrumentCount = 0;
    // Two-word key slots with the full address, for a drumset that does not fit one 64K-word page.
    bool longForm = false;
    // The instruments that have a definition, with their keys.
    std::vector<DrumSlot> instruments;
    // Exclusion-group table bytes, even length.
    std::vector<std::uint8_t> groupTable;
    int targetId = targetSNDD;

    [[nodiscard]] int keyCount() const { return lastKey - firstKey + 1; }
    [[nodiscard]] bool hasEmptyKeyEntry() const { return instrumentCount < keyCount(); }
};

// Length in words: 2 + K (or 2 + 2K), half the group table, and 2 for the empty-key entry.
[[nodiscard]] std::size_t drumsetDefinitionWords(const DrumsetLayout& layout);
// The definition placed at `definitionAddress`; keys without an instrument point to the empty-key
// entry (0 when the drumset has none).
[[nodiscard]] std::vector<std::uint16_t> drumsetDefinition(const DrumsetLayout& layout,
                                                           std::uint32_t definitionAddress);

} // namespace vtb

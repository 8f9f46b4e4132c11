/*
 * Lays out the MIDI mapping table of an image as 16-bit words from the bank map's program and
 * drumset lists and the target's page table size. length() counts the words the layout needs, and
 * build() writes them in order: word 0, the page table, one variation-list pointer per program,
 * the drumset list with its end words, an optional spare word, and then each non-empty program's
 * variation list. build() checks its own output against length(true), so the two methods must keep
 * the same layout.
 */
#include "compiler/image/MidiMappingTable.h"

#include "bank/BankMap.h"
#include "bank/RegistryEntry.h"
#include "kernel/TargetFormat.h"

#include <fmt/format.h>

namespace vtb {

MidiMappingTable::MidiMappingTable(const BankMap& assignments, int targetId, bool key32InUse)
    : assignments_(assignments), targetId_(targetId), key32InUse_(key32InUse) {}

int MidiMappingTable::pageTableSize() const {
    return targetOfId(targetId_).pageTableSize;
}

int MidiMappingTable::length(bool withVariationLists) const {
    const int drumsetCount = static_cast<int>(assignments_.drumsets().size());
    // Example: with a page table of 16, two drumsets and no 32-bit key, this is 1 + 16 +
    // midiProgramCount + 6 + 3 words before any variation list is added.
    int length = mappingDrumsetListIndex(pageTableSize()) + mappingDrumsetWords * drumsetCount +
                 drumsetListEndWords + (key32InUse_ ? 1 : 0);
    if (withVariationLists) {
        for (const auto& assignments : assignments_.programs()) {
            if (!assignments.empty()) {
                // Each assignment takes two words and each list ends with two end words; empty
                // programs add nothing because they share one empty list.
                length += 2 * static_cast<int>(assignments.size()) + variationListEndWords;
            }
        }
    }
    return length;
}

MidiMappingTable::Words MidiMappingTable::build(const std::vector<std::uint32_t>& pageTable,
                                                std::uint32_t firstWordAddress) const {
    const int tableLength = length(true);
    const int pages = pageTableSize();
    // Kept as a local copy so the size used for the offsets and the records walked below come from
    // the same list.
    const std::vector<const DrumsetRecord*> drumsetList = assignments_.drumsets();
    const int drumsetListStart = mappingDrumsetListIndex(pages);
    // The two last of the three words ending the drumset list double as an empty variation list.
    const int emptyVariationList =
        drumsetListStart + mappingDrumsetWords * static_cast<int>(drumsetList.size()) + 1;
    // Word 0 holds this index relative to the table, while the program pointers below hold
    // absolute addresses.
    const int firstVariationList = emptyVariationList + variationListEndWords + (key32InUse_ ? 1 : 0);

    std::vector<std::uint16_t> table;
    table.reserve(static_cast<std::size_t>(tableLength));
    table.push_back(static_cast<std::uint16_t>(firstVariationList));
    for (int page = 0; page < pages; ++page) {
        // Pages missing from `pageTable` read 0; entries beyond the table size are ignored.
        table.push_back(static_cast<std::size_t>(page) < pageTable.size()
                            ? static_cast<std::uint16_t>(pageTable[static_cast<std::size_t>(page)])
                            : std::uint16_t{0});
    }
    int listPosition = firstVariationList;
    for (const auto& assignments : assignments_.programs()) {
        const int listIndex = assignments.empty() ? emptyVariationList : listPosition;
        // The address is cut to 16 bits, so it wraps when the table lies above 0xFFFF.
        table.push_back(static_cast<std::uint16_t>(firstWordAddress + static_cast<std::uint32_t>(listIndex)));
        if (!assignments.empty()) {
            listPosition += 2 * static_cast<int>(assignments.size()) + variationListEndWords;
        }
    }
    const auto pageAndVariation = [](const RegistryEntry* entry, int variation) {
        // A null registry entry yields page 0 and address 0, so an unresolved assignment still
        // takes its two or three words.
        const int pageIndex = entry != nullptr ? entry->pageIndex : 0;
        return static_cast<std::uint16_t>(256 * pageIndex + variation);
    };
    const auto addressLow = [](const RegistryEntry* entry) {
        return static_cast<std::uint16_t>(entry != nullptr ? entry->definitionAddress : 0);
    };
    for (const DrumsetRecord* drumset : drumsetList) {
        table.push_back(static_cast<std::uint16_t>(drumset->program));
        table.push_back(pageAndVariation(drumset->entry, drumset->variation));
        table.push_back(addressLow(drumset->entry));
    }
    table.insert(table.end(), drumsetListEndWords, mappingListEnd);
    if (key32InUse_) {
        table.push_back(0);
    }
    for (const auto& assignments : assignments_.programs()) {
        if (assignments.empty()) {
            continue;
        }
        for (const ProgramAssignment& assignment : assignments) {
            table.push_back(pageAndVariation(assignment.entry, assignment.variation));
            table.push_back(addressLow(assignment.entry));
        }
        table.insert(table.end(), variationListEndWords, mappingListEnd);
    }
    Words result;
    // A difference here means the write loops and length() disagree; the words are still returned,
    // with the message beside them.
    if (static_cast<int>(table.size()) != tableLength) {
        result.mismatch = fmt::format("Error in Midi Mapping Table: overwrite at 0x{:x}, after size 0x{:x}",
                                      table.size(), static_cast<unsigned>(tableLength));
    }
    result.words = std::move(table);
    return result;
}

} // namespace vtb

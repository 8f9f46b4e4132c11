/*
 * Builds the words of the instrument part that the instrument compiler does not produce: the name
 * area in front of a definition, the definition of an empty instrument, and the drumset
 * definition. Each length function has to agree word for word with the function that builds the
 * same words, so that a caller can reserve the room before the words exist. A drumset definition
 * is laid out as a mark word, a key-range word, one slot per key, the group table packed two bytes
 * per word, and then the empty-key entry that unfilled slots point to.
 */
#include "compiler/image/DefinitionLayout.h"

#include "kernel/TargetFormat.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <iterator>

namespace vtb {

namespace {

std::size_t nameBytes(std::string_view displayName) {
    // A name is cut at 255 words (510 bytes), so that the word count fits the high byte of the
    // count word.
    return std::min(displayName.size(), nameAreaMaxNameWords * 2);
}

std::size_t groupTableWords(const DrumsetLayout& layout) {
    // Rounds up, because drumsetDefinition pads an odd table with the end byte: 5 table bytes take
    // 3 words.
    return (layout.groupTable.size() + 1) / 2;
}

} // namespace

bool usesLegacyEmptyDefinition(int targetId) {
    return targetId == targetSNDE || targetId == targetSNDB || targetId == targetSNDA;
}

std::size_t nameAreaWords(std::string_view displayName) {
    // The name words, rounded up, plus the count word: a 5-byte name gives 3 + 1 = 4 words.
    return (nameBytes(displayName) + 1) / 2 + 1;
}

std::vector<std::uint16_t> nameArea(std::string_view displayName) {
    const std::size_t count = nameBytes(displayName);
    std::vector<std::uint16_t> words =
        bytesToWords(reinterpret_cast<const std::uint8_t*>(displayName.data()), count);
    // The size is taken before the push, so the high byte holds only the name words: a 5-byte name
    // gives 3 words and the count word 0x0300.
    words.push_back(static_cast<std::uint16_t>(words.size() << 8));
    return words;
}

std::vector<std::uint16_t> emptyInstrumentDefinition(int targetId) {
    if (usesLegacyEmptyDefinition(targetId))
        return {std::begin(legacyEmptyDefinition), std::end(legacyEmptyDefinition)};
    return {emptyDefinitionWord};
}

std::size_t drumsetDefinitionWords(const DrumsetLayout& layout) {
    // A last key below the first key gives a negative count, which is clamped so the definition
    // has no slots.
    const std::size_t keys = static_cast<std::size_t>(std::max(layout.keyCount(), 0));
    // The empty-key entry is 2 words on every target: the legacy pair, or emptyDefinitionWord
    // written twice.
    return 2 + keys * (layout.longForm ? 2 : 1) + groupTableWords(layout) +
           (layout.hasEmptyKeyEntry() ? 2 : 0);
}

std::vector<std::uint16_t> drumsetDefinition(const DrumsetLayout& layout, std::uint32_t definitionAddress) {
    const int keys = std::max(layout.keyCount(), 0);
    const std::size_t slotWords = layout.longForm ? 2 : 1;
    std::vector<std::uint16_t> words;
    words.reserve(drumsetDefinitionWords(layout));
    words.push_back(layout.longForm ? drumsetLongFormMark : drumsetShortFormMark);
    words.push_back(static_cast<std::uint16_t>((layout.firstKey & 0xFF) | ((layout.lastKey & 0xFF) << 8)));

    // The entry follows the mark, the range, the slots and the table. For example, a definition at
    // 0x1000 with 4 short slots and 3 table bytes (2 words) puts it at 0x1000 + 2 + 4 + 2 =
    // 0x1008.
    const std::uint32_t emptyKeyAddress =
        layout.hasEmptyKeyEntry()
            ? definitionAddress + static_cast<std::uint32_t>(2 + keys * slotWords + groupTableWords(layout))
            : 0;
    // Every slot starts at the empty-key address, or 0. Instruments with keys outside the range
    // are skipped, and with a duplicate key the later instrument wins.
    std::vector<std::uint32_t> slots(static_cast<std::size_t>(keys), emptyKeyAddress);
    for (const DrumSlot& instrument : layout.instruments) {
        const int index = instrument.key - layout.firstKey;
        if (index >= 0 && index < keys)
            slots[static_cast<std::size_t>(index)] = instrument.address;
    }
    for (const std::uint32_t address : slots) {
        // The short form keeps only the low 16 bits of each address; the long form adds the high
        // half as a second word.
        words.push_back(static_cast<std::uint16_t>(address & 0xFFFF));
        if (layout.longForm)
            words.push_back(static_cast<std::uint16_t>(address >> 16));
    }

    std::vector<std::uint8_t> table = layout.groupTable;
    // Padding to an even byte count with the end byte lets the bytes pair into whole words.
    if (table.size() % 2 != 0)
        table.push_back(groupTableEnd);
    const std::vector<std::uint16_t> tableWords = bytesToWords(table.data(), table.size());
    words.insert(words.end(), tableWords.begin(), tableWords.end());

    if (layout.hasEmptyKeyEntry()) {
        const std::vector<std::uint16_t> empty =
            usesLegacyEmptyDefinition(layout.targetId)
                ? std::vector<std::uint16_t>(std::begin(legacyEmptyDefinition), std::end(legacyEmptyDefinition))
                : std::vector<std::uint16_t>(2, emptyDefinitionWord);
        words.insert(words.end(), empty.begin(), empty.end());
    }
    return words;
}

} // namespace vtb

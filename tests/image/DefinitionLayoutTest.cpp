/*
 * Checks the word layouts of drumset definitions, instrument name areas and empty instrument
 * definitions against fixed word vectors. drumsetDefinitionWords must agree with the length
 * drumsetDefinition emits, and the key words depend on the address the drumset is placed at.
 */
#include "compiler/image/DefinitionLayout.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace vtb {
namespace {


// Keys 36 to 38 with instruments only on 36 and 38, so key 37 is empty; the group table is just
// two 0xFF bytes.
DrumsetLayout kitOn36To38(int targetId) {
    DrumsetLayout layout;
    layout.firstKey = 36;
    layout.lastKey = 38;
    layout.instrumentCount = 2;
    layout.instruments = {{36, 0x20000}, {38, 0x20050}};
    layout.groupTable = {0xFF, 0xFF};
    layout.targetId = targetId;
    return layout;
}

TEST(DefinitionLayout, ShortDrumsetPointsEmptyKeysAtTheEmptyKeyEntry) {
    const DrumsetLayout layout = kitOn36To38(targetSNDF);
    EXPECT_EQ(drumsetDefinitionWords(layout), 8u);
    // Placed at 0x20100, the words are: marker, key range (0x24 low, 0x26 high), one word per key,
    // the group word, then the empty-key entry from index 6. Key 37 gets 0x0106, the low word of
    // 0x20106, and the target decides the entry's last two words.
    EXPECT_EQ(drumsetDefinition(layout, 0x20100),
              (std::vector<std::uint16_t>{0xFFFF, 0x2624, 0x0000, 0x0106, 0x0050, 0xFFFF, 0x0100, 0x0100}));
    EXPECT_EQ(drumsetDefinition(kitOn36To38(targetSNDA), 0x20100),
              (std::vector<std::uint16_t>{0xFFFF, 0x2624, 0x0000, 0x0106, 0x0050, 0xFFFF, 0x7F7F, 0xFF7F}));
}

TEST(DefinitionLayout, LongDrumsetCarriesFullAddresses) {
    DrumsetLayout layout = kitOn36To38(targetSNDF);
    // In long form each key takes a low word then a high word, so addresses above 16 bits survive,
    // and the first word becomes 0xFFFE.
    layout.longForm = true;
    layout.instruments = {{36, 0x12345}, {38, 0x2ABCD}};
    EXPECT_EQ(drumsetDefinitionWords(layout), 11u);
    // Empty-key entry at 0x3FFFE + 2 + 6 + 1 = 0x40007.
    EXPECT_EQ(drumsetDefinition(layout, 0x3FFFE),
              (std::vector<std::uint16_t>{0xFFFE, 0x2624, 0x2345, 0x0001, 0x0007, 0x0004, 0xABCD, 0x0002,
                                          0xFFFF, 0x0100, 0x0100}));
}

TEST(DefinitionLayout, FullDrumsetHasNoEmptyKeyEntryAndCarriesItsGroupTable) {
    DrumsetLayout layout;
    layout.firstKey = 42;
    layout.lastKey = 44;
    layout.instrumentCount = 3;
    layout.instruments = {{42, 0x100}, {43, 0x200}, {44, 0x300}};
    layout.groupTable = {2, 42, 44, 0xFF};
    layout.targetId = targetSNDF;
    // All three keys are mapped, so there is no empty-key entry; the four group bytes pack low
    // byte first into 0x2A02 and 0xFF2C.
    EXPECT_EQ(drumsetDefinitionWords(layout), 7u);
    EXPECT_EQ(drumsetDefinition(layout, 0x1000),
              (std::vector<std::uint16_t>{0xFFFF, 0x2C2A, 0x0100, 0x0200, 0x0300, 0x2A02, 0xFF2C}));
}

TEST(DefinitionLayout, NameAreas) {
    // Name bytes pack two per word, low byte first, and an odd length is padded with a zero byte;
    // the last word carries the name-word count in its high byte.
    EXPECT_EQ(nameArea("Kick"), (std::vector<std::uint16_t>{0x694B, 0x6B63, 0x0200}));
    EXPECT_EQ(nameAreaWords("Kick"), 3u);
    EXPECT_EQ(nameArea("Snare"), (std::vector<std::uint16_t>{0x6E53, 0x7261, 0x0065, 0x0300}));
    EXPECT_EQ(nameAreaWords("Snare"), 4u);
    EXPECT_EQ(nameArea(""), (std::vector<std::uint16_t>{0x0000}));
    // The count word holds at most 255 name words.
    const std::vector<std::uint16_t> longest = nameArea(std::string(600, 'n'));
    EXPECT_EQ(longest.size(), 256u);
    EXPECT_EQ(longest.back(), 0xFF00);
}

TEST(DefinitionLayout, EmptyInstrumentDefinitions) {
    EXPECT_EQ(emptyInstrumentDefinition(targetSNDF), (std::vector<std::uint16_t>{0x0100}));
    EXPECT_EQ(emptyInstrumentDefinition(targetSNDD), (std::vector<std::uint16_t>{0x0100}));
    for (const int legacy : {41, 27, 12})
        EXPECT_EQ(emptyInstrumentDefinition(legacy), (std::vector<std::uint16_t>{0x7F7F, 0xFF7F})) << legacy;
}

} // namespace
} // namespace vtb

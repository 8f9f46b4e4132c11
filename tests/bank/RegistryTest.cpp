/*
 * Checks three bank lookup tables. The instrument registry merges entries by name (ignoring case),
 * directory and tuning index, and keeps drumsets apart from instruments. The directory list
 * removes duplicate path texts, ignoring case, and counts each use. The tuning list treats two
 * records as the same only when every field matches exactly. Each test starts from an empty
 * object, so indices begin at 0.
 */
#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

TEST(InstrumentRegistryTest, SameNameIgnoringCaseDirectoryAndTuningIsOneEntry) {
    InstrumentRegistry registry;
    RegistryEntry& piano = registry.registerInstrument("Piano", "Grand", 0, 0);
    EXPECT_EQ(&registry.registerInstrument("PIANO", "Other", 0, 0), &piano);
    // Changing the third or the fourth argument gives a new entry, so three entries exist in all.
    EXPECT_NE(&registry.registerInstrument("Piano", "Grand", 1, 0), &piano);
    EXPECT_NE(&registry.registerInstrument("Piano", "Grand", 0, 1), &piano);
    EXPECT_EQ(registry.count(), 3);
    EXPECT_EQ(registry.entry(0).displayName, "Grand");
}

TEST(InstrumentRegistryTest, DrumsetEntryIsAttachedToItsRecord) {
    InstrumentRegistry registry;
    Diagnostics diagnostics;
    BankMap map{diagnostics};
    // The drumset record is opened, filled and closed before registerDrumset runs. The registry
    // then links entry and record both ways and copies program 3 and variation 2 from it.
    ASSERT_TRUE(map.assignDrumset("Kit", 3, 2, -1, -1));
    RegistryEntry& kick = registry.registerInstrument("Kick", "Kick", 0, 0);
    ASSERT_TRUE(map.addDrumInstrument(kick, 36, -1));
    map.closeDrumset();
    RegistryEntry& kit = registry.registerDrumset(map, "Rock kit", 0);
    EXPECT_EQ(map.currentDrumset()->entry, &kit);
    EXPECT_EQ(kit.drumset, map.currentDrumset());
    EXPECT_EQ(kit.firstProgram, 3);
    EXPECT_EQ(kit.firstVariation, 2);
    // A drumset never merges with an instrument of the same name.
    EXPECT_NE(&registry.registerInstrument("Kit", "Kit", 0, 0), &kit);
    // Registering the drumset does not disturb the first instrument at index 0.
    EXPECT_EQ(&registry.entry(0), &kick);
}

TEST(DirectoryListTest, TextsAreUniqueIgnoringCaseWithCounts) {
    DirectoryList list;
    EXPECT_EQ(list.add("/banks/Piano"), 0);
    EXPECT_EQ(list.add("/banks/drums"), 1);
    // A different case returns index 0 and raises its count to 2. The stored text keeps the first
    // spelling.
    EXPECT_EQ(list.add("/BANKS/piano"), 0);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.count(0), 2);
    EXPECT_EQ(list.count(1), 1);
    EXPECT_EQ(list.text(0), "/banks/Piano");
    EXPECT_EQ(list.find("/Banks/Drums"), 1);
    // Only whole texts match, so a prefix of a stored path gives -1.
    EXPECT_EQ(list.find("/banks"), -1);
}

TEST(TuningListTest, RecordsAreComparedExactly) {
    TuningList list;
    TuningRecord a;
    a.volume = -3;
    // b is a copy of a with only fx changed, and that one field is enough for index 1.
    TuningRecord b = a;
    b.fx = 0.5;
    EXPECT_EQ(list.add(a), 0);
    EXPECT_EQ(list.add(b), 1);
    EXPECT_EQ(list.add(a), 0);
    TuningRecord drumset;
    drumset.volume = 2;
    // Only a changes, not the stored record 0. The sum -3 + 2 = -1 differs from every stored
    // record, so it becomes index 2.
    a += drumset;
    EXPECT_EQ(list.record(0).volume, -3);
    EXPECT_EQ(list.add(a), 2);
    EXPECT_EQ(list.record(2).volume, -1);
}

} // namespace
} // namespace vtb

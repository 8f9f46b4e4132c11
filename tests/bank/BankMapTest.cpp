/*
 * Tests BankMap, which places instruments and drumsets on MIDI program and variation numbers and
 * reports each refusal as a text in a shared Diagnostics. Each test gets a fresh map that reports
 * into the fixture's diagnostics, and it takes entries by name from the RegistryEntries helper.
 * The drumset tests follow the map's call order: assignDrumset opens a drumset, addDrumInstrument
 * fills it and closeDrumset completes it. After closing, the instruments are in key order and the
 * key range and exclusion group table are set. Expected messages are compared word for word, so a
 * change of wording in the map shows up here.
 */
#include "bank/BankMap.h"
#include "bank/RegistryEntry.h"

#include "support/RegistryEntries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vtb {
namespace {

// The map keeps a reference to `diagnostics`, which is declared first so that it is built before
// the map that receives it.
class BankMapTest : public ::testing::Test, protected test::RegistryEntries {
  protected:

    // Lists the variation numbers assigned on `program` in the order the map keeps them; `program`
    // indexes programs() without a check, so it must be a valid index.
    std::vector<int> variationsOf(int program) const {
        std::vector<int> variations;
        for (const ProgramAssignment& assignment : map.programs()[static_cast<std::size_t>(program)])
            variations.push_back(assignment.variation);
        return variations;
    }

    Diagnostics diagnostics;
    BankMap map{diagnostics};
};

// The first entry keeps a taken slot and its first program and variation, and the refused one adds
// exactly one issue that names both entries.
TEST_F(BankMapTest, SecondInstrumentOnAProgramAndVariationIsRefused) {
    RegistryEntry& piano = entry("Piano");
    EXPECT_TRUE(map.assignInstrument(0, 0, piano));
    EXPECT_FALSE(map.assignInstrument(0, 0, entry("Organ")));
    ASSERT_EQ(diagnostics.issues.count(), 1);
    EXPECT_EQ(diagnostics.issues.texts()[0], "[Organ] Prog 0 Var 0 already assigned to Piano.");
    ASSERT_EQ(map.programs()[0].size(), 1u);
    EXPECT_EQ(map.programs()[0][0].entry, &piano);
    EXPECT_EQ(piano.firstProgram, 0);
    EXPECT_EQ(piano.firstVariation, 0);
}

// Each case uses its own map and diagnostics, so exactly one issue is expected per case; -1 and
// 128 lie just outside 0 to 127 on either number, and a refused entry keeps firstProgram at -1.
TEST_F(BankMapTest, NumbersOutsideTheMidiRangeAreRefused) {
    struct Case {
        int program;
        int variation;
        const char* issue;
    };
    const Case cases[] = {{128, 0, "Prog 128 Var 0 is not allowed."},
                          {1, -1, "Prog 1 Var -1 is not allowed."},
                          {-1, 3, "Prog -1 Var 3 is not allowed."},
                          {0, 128, "Prog 0 Var 128 is not allowed."}};
    for (const Case& c : cases) {
        Diagnostics freshDiagnostics;
        BankMap fresh{freshDiagnostics};
        RegistryEntry& lead = entry("Lead");
        EXPECT_FALSE(fresh.assignInstrument(c.program, c.variation, lead));
        ASSERT_EQ(freshDiagnostics.issues.count(), 1);
        EXPECT_EQ(freshDiagnostics.issues.texts()[0], c.issue);
        EXPECT_EQ(lead.firstProgram, -1);
    }
}

// Variations 5, 1 and 3 arrive on program 7 and come out as 1, 3, 5; Strings is assigned twice and
// keeps 7/5 from its first assignment, not its lowest variation 3.
TEST_F(BankMapTest, VariationsAreKeptInAscendingOrderAndTheFirstAssignmentStays) {
    RegistryEntry& strings = entry("Strings");
    EXPECT_TRUE(map.assignInstrument(7, 5, strings));
    EXPECT_TRUE(map.assignInstrument(7, 1, entry("Pad")));
    EXPECT_TRUE(map.assignInstrument(7, 3, strings));
    EXPECT_EQ(variationsOf(7), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(strings.firstProgram, 7);
    EXPECT_EQ(strings.firstVariation, 5);
    EXPECT_TRUE(diagnostics.issues.empty());
}

// One map collects the drumset refusals in call order. They are a taken slot (the owner's name, or
// "unknown instrument" when the owner's name is empty), program 128, a reversed key range and keys
// outside 0 to 127. Keys -1/-1 and 0/127 are accepted.
TEST_F(BankMapTest, DrumsetAssignmentIssues) {
    EXPECT_TRUE(map.assignDrumset("Kit1", 0, 0, -1, -1));
    EXPECT_FALSE(map.assignDrumset("Kit2", 0, 0, -1, -1));
    EXPECT_FALSE(map.assignDrumset("Kit3", 128, 0, -1, -1));
    EXPECT_FALSE(map.assignDrumset("Kit4", 1, 0, 40, 30));
    EXPECT_TRUE(map.assignDrumset("", 2, 0, -1, -1));
    EXPECT_FALSE(map.assignDrumset("Kit5", 2, 0, -1, -1));
    EXPECT_FALSE(map.assignDrumset("Kit6", 3, 0, 0, 2000000000));
    EXPECT_FALSE(map.assignDrumset("Kit7", 4, 0, -1, 128));
    EXPECT_TRUE(map.assignDrumset("Kit8", 5, 0, 0, 127));
    const std::vector<std::string> expected{
        "(Kit2) with Prog: 0 Var: 0 already assigned to (Kit1).",
        "Prog 128 Var 0 is not allowed on (Kit3) drumset definition!",
        "(Kit4) is an invalid drumset definition (key range: 40 > 30 ?!?)",
        "(Kit5) with Prog: 2 Var: 0 already assigned to unknown instrument.",
        "(Kit6) is an invalid drumset definition (key range: 0 to 2000000000 is not within 0 to 127)",
        "(Kit7) is an invalid drumset definition (key range: -1 to 128 is not within 0 to 127)",
    };
    EXPECT_EQ(diagnostics.issues.texts(), expected);
    // Only the accepted drumsets take part in the mapping table.
    ASSERT_EQ(map.drumsets().size(), 3u);
    // The accepted drumsets are Kit1, the unnamed one and Kit8, in the order they were assigned.
    EXPECT_EQ(map.drumsets()[0]->name, "Kit1");
}

// With -1 for both keys the drumset starts with the empty range 127 to 0, so its first instrument
// sets both ends. Kick 36 and Snare 38 give 36 to 38, and Rim, given no key, takes 36 + 1 = 37.
TEST_F(BankMapTest, DrumInstrumentsWidenTheRangeAndKeepKeyOrder) {
    ASSERT_TRUE(map.assignDrumset("Kit", 9, 4, -1, -1));
    DrumsetRecord* kit = map.currentDrumset();
    EXPECT_EQ(kit->startKey, 127);
    EXPECT_EQ(kit->endKey, 0);
    RegistryEntry& snare = entry("Snare");
    EXPECT_TRUE(map.addDrumInstrument(snare, 38, -1));
    EXPECT_TRUE(map.addDrumInstrument(entry("Kick"), 36, -1));
    // No key: the one after the previous instrument's (the kick on 36).
    EXPECT_TRUE(map.addDrumInstrument(entry("Rim"), -1, -1));
    map.closeDrumset();
    // The message is streamed only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(diagnostics.issues.empty()) << diagnostics.issues.texts().front();
    EXPECT_EQ(kit->startKey, 36);
    EXPECT_EQ(kit->endKey, 38);
    ASSERT_EQ(kit->instruments.size(), 3u);
    EXPECT_EQ(kit->instruments[0].entry->name, "Kick");
    EXPECT_EQ(kit->instruments[1].entry->name, "Rim");
    EXPECT_EQ(kit->instruments[1].key, 37);
    EXPECT_EQ(kit->instruments[2].entry->name, "Snare");
    EXPECT_EQ(snare.firstProgram, 9);
    EXPECT_EQ(snare.firstVariation, 4);
    EXPECT_EQ(snare.firstKeyIndex, 38);
    // Without groups the table is the end byte and its padding byte.
    EXPECT_EQ(kit->groupTable, (std::vector<std::uint8_t>{0xFF, 0xFF}));
}

// Covers adding before any drumset, a key already taken, group 128 and key 200; the expected texts
// are in call order.
TEST_F(BankMapTest, DrumInstrumentIssues) {
    EXPECT_FALSE(map.addDrumInstrument(entry("Lost"), 36, -1));
    ASSERT_TRUE(map.assignDrumset("Kit", 0, 0, -1, -1));
    EXPECT_TRUE(map.addDrumInstrument(entry("Kick"), 36, -1));
    EXPECT_FALSE(map.addDrumInstrument(entry("Kick2"), 36, -1));
    EXPECT_FALSE(map.addDrumInstrument(entry("Tom"), 40, 128));
    EXPECT_FALSE(map.addDrumInstrument(entry("Noise"), 200, -1));
    const std::vector<std::string> expected{
        "Must define a Drumset before adding drum instrument.",
        "Instrument 'Kick2' has same KeyNote (36) as 'Kick' in drumset 'Kit'",
        "Exceeding exclusif group number (128).",
        "Instrument 'Noise' has no valid KeyNote (200) in drumset 'Kit'",
    };
    EXPECT_EQ(diagnostics.issues.texts(), expected);
    // The tom is kept, without a group.
    EXPECT_EQ(map.currentDrumset()->instrumentCount, 2);
}

// 128 members in group 3, keys 0 to 127, raise no issue; opening a second drumset starts its
// groups over.
TEST_F(BankMapTest, AGroupHoldsAWholeKeyboardAndBelongsToItsDrumset) {
    ASSERT_TRUE(map.assignDrumset("Big", 0, 0, -1, -1));
    for (int key = 0; key < 128; ++key)
        EXPECT_TRUE(map.addDrumInstrument(entry("Drum" + std::to_string(key)), key, 3));
    EXPECT_TRUE(diagnostics.issues.empty());
    ASSERT_TRUE(map.assignDrumset("Second", 1, 0, -1, -1));
    // Groups belong to their drumset: the second drumset starts with empty groups.
    EXPECT_EQ(map.exclusionGroups()[3].memberCount, 0);
}

// Closed 42 and Open 44 share group 0, and Alone 50 is alone in group 1. The table is the member
// count 2, the keys in ascending order and the end byte, with nothing for group 1.
TEST_F(BankMapTest, ClosingBuildsTheGroupTableOrReportsAnEmptyDrumset) {
    ASSERT_TRUE(map.assignDrumset("Hats", 0, 0, -1, -1));
    EXPECT_TRUE(map.addDrumInstrument(entry("Open"), 44, 0));
    EXPECT_TRUE(map.addDrumInstrument(entry("Closed"), 42, 0));
    EXPECT_TRUE(map.addDrumInstrument(entry("Alone"), 50, 1));
    map.closeDrumset();
    EXPECT_EQ(map.currentDrumset()->groupTable, (std::vector<std::uint8_t>{2, 42, 44, 0xFF}));

    // A drumset closed with no instrument gets one issue, and its range becomes 64 to 64 instead
    // of the empty 127 to 0.
    ASSERT_TRUE(map.assignDrumset("Empty", 1, 0, -1, -1));
    map.closeDrumset();
    ASSERT_EQ(diagnostics.issues.count(), 1);
    EXPECT_EQ(diagnostics.issues.texts()[0], "(Empty) no instrument for drumset definition. Check it!");
    EXPECT_EQ(map.currentDrumset()->startKey, 64);
    EXPECT_EQ(map.currentDrumset()->endKey, 64);
}

} // namespace
} // namespace vtb

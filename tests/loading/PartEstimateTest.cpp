#include "compiler/loading/PartEstimate.h"

#include "bank/BankMap.h"
#include "bank/InstrumentRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

TEST(PartEstimateTest, InstrumentThatWouldCrossAPageStartsTheNextOne) {
    InstrumentRegistry registry;
    RegistryEntry& first = registry.registerInstrument("A", "", 0, 0);
    RegistryEntry& second = registry.registerInstrument("B", "", 0, 0);
    first.size = 0x9000;
    second.size = 0x9000;

    estimateInstrumentPages(registry, first, 0x1000E8);
    estimateInstrumentPages(registry, second, 0x1000E8);

    EXPECT_EQ(first.pageEstimate, 0x10);
    EXPECT_EQ(second.pageEstimate, 0x11);
    // The second starts at 0x110000, 0xFF18 words into the part.
    EXPECT_EQ(registry.partLength, 0xFF18u + 0x9000u);
    // With names each definition has a one-word name area in front (empty display names).
    EXPECT_EQ(first.namedPageEstimate, 0x10);
    EXPECT_EQ(second.namedPageEstimate, 0x11);
    EXPECT_EQ(registry.namedPartLength, 0xFF18u + 0x9001u);
}

TEST(PartEstimateTest, DefinitionEndingOnTheLastWordOfAPageStaysThere) {
    std::uint32_t length = 0;
    EXPECT_EQ(estimateDefinitionPage(0xFFF0, length, 0x10), 0);
    EXPECT_EQ(length, 0x10u);
    EXPECT_EQ(estimateDefinitionPage(0xFFF0, length, 1), 1);
    EXPECT_EQ(length, 0x11u);
    // An instrument that failed to load has no words and moves nothing.
    EXPECT_EQ(estimateDefinitionPage(0xFFF0, length, 0), 1);
    EXPECT_EQ(length, 0x11u);
}

TEST(PartEstimateTest, NameAreaCountsTheBytesOfTheName) {
    // "Über" is 5 bytes in UTF-8: a length word and three name words.
    EXPECT_EQ(nameAreaEstimate("Über"), 4u);
    EXPECT_EQ(nameAreaEstimate("Piano"), 4u);
    EXPECT_EQ(nameAreaEstimate(""), 1u);
}

// A drumset on keys 36..46 (11 keys) with two members and no exclusion group: its header is
// 0 + 2 + 11 + 2 (fewer instruments than keys) = 15 words.
class DrumsetEstimateTest : public ::testing::Test {
  protected:
    DrumsetEstimateTest() {
        drumset.startKey = 36;
        drumset.endKey = 46;
        drumset.instrumentCount = 2;
        drumset.instruments = {{&kick, 36, -1}, {&snare, 38, -1}, {&kick, 40, -1}};
        kit.drumset = &drumset;
    }

    // Sizes and estimates the two members from `startLength` on.
    void estimateMembers(std::uint32_t startLength, int kickSize, int snareSize) {
        registry.partLength = startLength;
        registry.namedPartLength = startLength;
        kick.size = kickSize;
        snare.size = snareSize;
        estimateInstrumentPages(registry, kick, 0);
        estimateInstrumentPages(registry, snare, 0);
    }

    void estimate(std::uint32_t startLength, int kickSize, int snareSize, bool sndf) {
        estimateMembers(startLength, kickSize, snareSize);
        estimateDrumsetPages(registry, kit, 0, "/kits/Kit", sndf);
    }

    InstrumentRegistry registry;
    DrumsetRecord drumset;
    RegistryEntry& kick = registry.registerInstrument("Kick", "", 0, 0);
    RegistryEntry& snare = registry.registerInstrument("Snare", "", 0, 0);
    RegistryEntry kit;
};

TEST_F(DrumsetEstimateTest, MembersOnTheDrumsetPageStayWhereTheyAre) {
    estimate(0, 0x100, 0x200, false);
    EXPECT_EQ(kick.pageEstimate, 0);
    EXPECT_EQ(snare.pageEstimate, 0);
    EXPECT_EQ(kit.pageEstimate, 0);
    EXPECT_EQ(registry.partLength, 0x300u + 15u);
    EXPECT_TRUE(registry.loadErrors.empty());
}

TEST_F(DrumsetEstimateTest, MembersOnAnotherPageArePlacedAgainNextToTheDrumset) {
    // Kick fills page 0 to its end, snare starts page 1.
    estimateMembers(0xFF00, 0x100, 0x100);
    ASSERT_EQ(kick.pageEstimate, 0);
    ASSERT_EQ(snare.pageEstimate, 1);
    estimateDrumsetPages(registry, kit, 0, "/kits/Kit", false);
    // 0xFF00 words are left in page 1, enough for 0x200 + 15: the copies follow at 0x10100.
    EXPECT_EQ(kick.pageEstimate, 1);
    EXPECT_EQ(snare.pageEstimate, 1);
    EXPECT_EQ(kit.pageEstimate, 1);
    EXPECT_EQ(registry.partLength, 0x10100u + 0x200u + 15u);
}

TEST_F(DrumsetEstimateTest, MembersThatDoNotFitTheRestOfThePageMoveToTheNext) {
    estimate(0xFF00, 0x100, 0xF000, false);
    // After the members the part is at 0x1F000; 0x1000 words are left, fewer than 0xF100 + 15.
    EXPECT_EQ(kick.pageEstimate, 2);
    EXPECT_EQ(snare.pageEstimate, 2);
    EXPECT_EQ(kit.pageEstimate, 2);
    EXPECT_EQ(registry.partLength, 0x20000u + 0xF100u + 15u);
}

TEST_F(DrumsetEstimateTest, OversizeDrumsetIsAnErrorExceptOnSndf) {
    estimate(0, 0x8000, 0x9000, false);
    // Snare crossed into page 1 at 0x10000; the part ends at 0x19000.
    EXPECT_EQ(
        registry.loadErrors,
        std::vector<std::string>{"Drumset '/kits/Kit' has a definition size greater than 64kwords (0x1100f) "
                                 "- Not allowed! Split this drumset"});
    EXPECT_EQ(kit.pageEstimate, 1);
    EXPECT_EQ(registry.partLength, 0x19000u + 15u);
}

TEST_F(DrumsetEstimateTest, OversizeSndfDrumsetTakesOneMoreWordPerKey) {
    estimate(0, 0x8000, 0x9000, true);
    EXPECT_TRUE(registry.loadErrors.empty());
    EXPECT_EQ(kit.pageEstimate, 1);
    EXPECT_EQ(registry.partLength, 0x19000u + 15u + 11u);
}

TEST_F(DrumsetEstimateTest, WithStoredNamesTheNamedSizeIsCheckedToo) {
    registry.flags = 32;
    estimate(0, 0x8000, 0x9000, false);
    // Named: members 0x8001 and 0x9001 words, header 15 + 1.
    ASSERT_EQ(registry.loadErrors.size(), 2u);
    EXPECT_EQ(registry.loadErrors[1], "Drumset '/kits/Kit' has a definition size greater than 64kwords "
                                      "(0x11012) - Not allowed! Split this drumset");
    EXPECT_EQ(registry.namedPartLength, 0x19001u + 16u);
}

TEST_F(DrumsetEstimateTest, DrumsetWithoutInstrumentsIsSkipped) {
    drumset.instruments.clear();
    drumset.instrumentCount = 0;
    estimateDrumsetPages(registry, kit, 0, "/kits/Kit", false);
    EXPECT_EQ(registry.partLength, 0u);
    EXPECT_EQ(kit.pageEstimate, 0);
}

} // namespace
} // namespace vtb

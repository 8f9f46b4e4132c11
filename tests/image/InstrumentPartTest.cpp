/*
 * Tests buildInstrumentPart, which compiles each registry entry through a DefinitionCompiler and
 * stages its words in a MemoryImage in 0x10000-word pages, moving a definition that would cross a
 * page boundary to the next page. Drumsets follow their instruments, and when a drumset cannot
 * share their page the instruments are compiled again beside it. The result carries an error code
 * and the pages used, error texts land in registry.loadErrors, and an abort ends the build with
 * -1. Each test builds a small image and registry, then reads back addresses and staged words.
 */
#include "compiler/image/InstrumentPart.h"

#include "bank/BankMap.h"
#include "bank/InstrumentRegistry.h"
#include "compiler/image/MemoryImage.h"

#include "ImageTestSupport.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::stagedWords;

// Compiles every instrument to `sizes[name]` words, each word the low 16 bits of the address it was
// compiled for, so a test can see where the second pass put it.
class FakeCompiler : public DefinitionCompiler {
  public:
    DefinitionOutcome compileDefinition(const RegistryEntry& entry, std::uint32_t address,
                                        std::vector<std::uint16_t>& words) override {
        // A missing name reports notLoaded before its call is counted.
        if (missing.count(entry.name) != 0)
            return DefinitionOutcome::notLoaded;
        // Calls are counted per name, so stopAtCall and growing can pick one call of an
        // instrument; growing adds a word on every even call, making each second compile larger
        // than the first.
        const int call = ++calls[entry.name];
        if (const auto stop = stopAtCall.find(entry.name); stop != stopAtCall.end() && stop->second == call)
            return DefinitionOutcome::stopped;
        const std::size_t size =
            sizes[entry.name] + (growing.count(entry.name) != 0 && call % 2 == 0 ? 1 : 0);
        words.assign(size, static_cast<std::uint16_t>(address & 0xFFFF));
        return DefinitionOutcome::compiled;
    }

    std::map<std::string, std::size_t> sizes;
    std::set<std::string> missing;
    std::set<std::string> growing;
    // The call of an instrument's compilation that the abort cuts short.
    std::map<std::string, int> stopAtCall;
    std::map<std::string, int> calls;
};

class InstrumentPartTest : public ::testing::Test {
  protected:
    // Reserves 0x200 header words, so the first definition starts at start + 0x200.
    void setUpImage(int targetId, std::uint64_t start, std::uint64_t end, std::uint64_t blockSize) {
        registry.targetId = targetId;
        ASSERT_TRUE(image.setUp("bank", start, end, blockSize, targetId, 0));
        ASSERT_TRUE(image.reserveHeaderRoom(0x200));
        request.firstAddress = start + 0x200;
    }

    RegistryEntry& instrument(const std::string& name, std::size_t size,
                              const std::string& displayName = "") {
        compiler.sizes[name] = size;
        RegistryEntry& entry =
            registry.registerInstrument(name, displayName.empty() ? name : displayName, 0, 0);
        // The registry's size matches what the fake compiler will emit.
        entry.size = static_cast<int>(size);
        return entry;
    }

    struct Kit {
        RegistryEntry& kick;
        RegistryEntry& snare;
        RegistryEntry& drumset;
    };
    // The drumset "Kit" on program 0 of a kick on key 36 and a snare on key 38 of these sizes.
    Kit kickAndSnareKit(std::size_t kickSize, std::size_t snareSize) {
        RegistryEntry& kick = instrument("kick", kickSize);
        RegistryEntry& snare = instrument("snare", snareSize);
        // Only keys 36 and 38 are filled, so the drumset carries an empty-key entry for 37.
        EXPECT_TRUE(bankMap.assignDrumset("Kit", 0, 0, -1, -1));
        EXPECT_TRUE(bankMap.addDrumInstrument(kick, 36, -1));
        EXPECT_TRUE(bankMap.addDrumInstrument(snare, 38, -1));
        bankMap.closeDrumset();
        return {kick, snare, registry.registerDrumset(bankMap, "Kit", 0)};
    }

    InstrumentPartResult build() { return buildInstrumentPart(image, registry, compiler, request); }

    MemoryImage image;
    InstrumentRegistry registry;
    Diagnostics diagnostics;
    BankMap bankMap{diagnostics};
    FakeCompiler compiler;
    InstrumentPartRequest request;
};

TEST_F(InstrumentPartTest, DefinitionThatWouldCrossAPageStartsTheNextOne) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    RegistryEntry& first = instrument("first", 0x9000);
    RegistryEntry& second = instrument("second", 0x9000);
    std::vector<double> progress;
    request.progress = [&](double value) { progress.push_back(value); };
    const InstrumentPartResult result = build();
    ASSERT_EQ(result.code, 0);
    // 0x100200 + 0x9000 = 0x109200, and another 0x9000 words would run past 0x110000, so the
    // second starts page 0x11.
    EXPECT_EQ(result.pages, (std::vector<std::uint32_t>{0x10, 0x11}));
    EXPECT_EQ(first.definitionAddress, 0x100200u);
    EXPECT_EQ(first.pageIndex, 0);
    EXPECT_EQ(second.definitionAddress, 0x110000u);
    EXPECT_EQ(second.pageIndex, 1);
    EXPECT_EQ(stagedWords(image, 0x100200, 1)[0], 0x0200);
    // Words from the end of the first definition to the page end are filled with 0xEDEF.
    EXPECT_EQ(stagedWords(image, 0x1091FF, 2), (std::vector<std::uint16_t>{0x0200, 0xEDEF}));
    // 0x110000 reads 0x0000, the low word of the second definition's address.
    EXPECT_EQ(stagedWords(image, 0x10FFFF, 2), (std::vector<std::uint16_t>{0xEDEF, 0x0000}));
    EXPECT_EQ(image.usedEnd(), 0x119000u);
    EXPECT_EQ(progress, (std::vector<double>{0.9, 1.0}));
}

TEST_F(InstrumentPartTest, NameAreasAndEmptyDefinitions) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    registry.flags = 32;
    RegistryEntry& kick = instrument("kick", 2, "Kick");
    RegistryEntry& silent = instrument("silent", 0, "Snare");
    ASSERT_EQ(build().code, 0);
    // With registry.flags at 32 a name area precedes each definition: Kick's three words at
    // 0x100200 push its definition to 0x100203, then Snare's four words put its one-word empty
    // definition 0x0100, for size 0, at 0x100209.
    EXPECT_EQ(kick.definitionAddress, 0x100203u);
    EXPECT_EQ(silent.definitionAddress, 0x100209u);
    EXPECT_EQ(stagedWords(image, 0x100200, 10),
              (std::vector<std::uint16_t>{0x694B, 0x6B63, 0x0200, 0x0203, 0x0203, 0x6E53, 0x7261, 0x0065,
                                          0x0300, 0x0100}));
}

TEST_F(InstrumentPartTest, DrumsetFollowsItsInstrumentsOnTheirPage) {
    setUpImage(targetSNDF, 0x100000, 0x200000, 0x800000);
    RegistryEntry& kit = kickAndSnareKit(0x10, 0x10).drumset;
    ASSERT_EQ(build().code, 0);
    // Kick at 0x100200 and snare at 0x100210 take 0x10 words each, so the kit follows at 0x100220;
    // key 37 points at 0x100226, its empty-key entry.
    EXPECT_EQ(kit.definitionAddress, 0x100220u);
    EXPECT_EQ(stagedWords(image, 0x100220, 8),
              (std::vector<std::uint16_t>{0xFFFF, 0x2624, 0x0200, 0x0226, 0x0210, 0xFFFF, 0x0100, 0x0100}));
}

TEST_F(InstrumentPartTest, InstrumentsOfADrumsetOnAnotherPageArePlacedAgainBesideIt) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    const auto [kick, snare, kit] = kickAndSnareKit(0x9000, 0x6DFC);
    const InstrumentPartResult result = build();
    ASSERT_EQ(result.code, 0);
    // The drumset (8 words) does not fit behind the snare at 0x10FFFC: all three move to page 0x11.
    EXPECT_EQ(kick.definitionAddress, 0x110000u);
    // The snare follows the kick at 0x110000 + 0x9000 and the kit the snare at 0x119000 + 0x6DFC;
    // their old place on page 0x10 reads 0xEDEF.
    EXPECT_EQ(snare.definitionAddress, 0x119000u);
    EXPECT_EQ(kit.definitionAddress, 0x11FDFCu);
    EXPECT_EQ(kit.pageIndex, 1);
    EXPECT_EQ(result.pages, (std::vector<std::uint32_t>{0x10, 0x11}));
    EXPECT_EQ(stagedWords(image, 0x10FFFC, 4), (std::vector<std::uint16_t>{0xEDEF, 0xEDEF, 0xEDEF, 0xEDEF}));
    // Key 37's 0xFE02 is the low word of 0x11FDFC + 6, the empty-key entry.
    EXPECT_EQ(stagedWords(image, 0x11FDFC, 8),
              (std::vector<std::uint16_t>{0xFFFF, 0x2624, 0x0000, 0xFE02, 0x9000, 0xFFFF, 0x0100, 0x0100}));
}

// Two drum instruments of 0x9000 and 0x8000 words cannot share one page with their drumset.
class LargeDrumsetTest : public InstrumentPartTest {
  protected:
    RegistryEntry& addLargeKit(int targetId) {
        setUpImage(targetId, 0x100000, 0x200000, 0x1000000);
        RegistryEntry& kick = instrument("kick", 0x9000);
        RegistryEntry& snare = instrument("snare", 0x8000);
        EXPECT_TRUE(bankMap.assignDrumset("Kit", 3, 4, -1, -1));
        EXPECT_TRUE(bankMap.addDrumInstrument(kick, 36, -1));
        EXPECT_TRUE(bankMap.addDrumInstrument(snare, 38, -1));
        bankMap.closeDrumset();
        return registry.registerDrumset(bankMap, "Kit", 0);
    }
};

TEST_F(LargeDrumsetTest, SndfUsesTheLongFormAndLeavesItsInstrumentsInPlace) {
    RegistryEntry& kit = addLargeKit(targetSNDF);
    ASSERT_EQ(build().code, 0);
    EXPECT_EQ(registry.entry(0).definitionAddress, 0x100200u);
    EXPECT_EQ(registry.entry(1).definitionAddress, 0x110000u);
    // The kick stays at 0x100200, the snare would cross a page at 0x109200 and starts 0x110000,
    // and the kit follows at 0x110000 + 0x8000; its long-form keys give 0x100200, 0x118009 for the
    // empty-key entry, and 0x110000.
    EXPECT_EQ(kit.definitionAddress, 0x118000u);
    EXPECT_EQ(stagedWords(image, 0x118000, 11),
              (std::vector<std::uint16_t>{0xFFFE, 0x2624, 0x0200, 0x0010, 0x8009, 0x0011, 0x0000, 0x0011,
                                          0xFFFF, 0x0100, 0x0100}));
}

TEST_F(LargeDrumsetTest, OtherTargetsReportTheDrumsetThatFitsNoPage) {
    addLargeKit(targetSNDD);
    EXPECT_EQ(build().code, 0xBAD2);
    EXPECT_EQ(registry.loadErrors,
              (std::vector<std::string>{"! Not enough memory, in 64kwords page, for drumset Kit!",
                                        "! there are 1 instruments not mapped !"}));
}

TEST_F(InstrumentPartTest, FullDrumsetCarriesTheExclusionGroupsOfTheBankMap) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    RegistryEntry& open = instrument("open", 0x4);
    RegistryEntry& pedal = instrument("pedal", 0x4);
    RegistryEntry& closed = instrument("closed", 0x4);
    ASSERT_TRUE(bankMap.assignDrumset("Hats", 0, 1, -1, -1));
    ASSERT_TRUE(bankMap.addDrumInstrument(closed, 42, 0));
    ASSERT_TRUE(bankMap.addDrumInstrument(pedal, 43, -1));
    ASSERT_TRUE(bankMap.addDrumInstrument(open, 44, 0));
    bankMap.closeDrumset();
    RegistryEntry& hats = registry.registerDrumset(bankMap, "Hats", 0);
    ASSERT_EQ(build().code, 0);
    // Three keys, three instruments: no empty-key entry; the group table 2, 42, 44, 0xFF.
    EXPECT_EQ(hats.definitionAddress, 0x10020Cu);
    // Registered in the order open, pedal, closed, they sit at 0x100200, 0x100204 and 0x100208, so
    // key 42 reads 0x0208 and key 44 0x0200; the word after the 7-word definition stays 0.
    EXPECT_EQ(stagedWords(image, 0x10020C, 8),
              (std::vector<std::uint16_t>{0xFFFF, 0x2C2A, 0x0208, 0x0204, 0x0200, 0x2A02, 0xFF2C, 0x0000}));
}

TEST_F(InstrumentPartTest, InstrumentsWithoutAPlaceGiveBad2) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    instrument("grows", 0x10);
    instrument("gone", 0x10);
    instrument("fine", 0x10);
    compiler.growing.insert("grows");
    compiler.missing.insert("gone");
    const InstrumentPartResult result = build();
    // 'grows' compiles larger on its second call and 'gone' is not loaded; the two count as not
    // mapped.
    EXPECT_EQ(result.code, 0xBAD2);
    EXPECT_EQ(
        registry.loadErrors,
        (std::vector<std::string>{"! Kernel data has increased between the two steps for instrument 'grows'!",
                                  "! there are 2 instruments not mapped !"}));
}

TEST_F(InstrumentPartTest, ImageTooSmallGivesFa1d) {
    setUpImage(targetSNDD, 0x100000, 0x101000, 0x1000000);
    instrument("big", 0x2000);
    // 0x101000 - 0x100200 leaves 0xE00 words, 0x1200 short of 0x2000.
    EXPECT_EQ(build().code, 0xFA1D);
    EXPECT_EQ(registry.loadErrors, (std::vector<std::string>{
                                       "! Not enough memory for instrument data! (need 0x1200 words more):",
                                       "=> Instrument data need 0x2000 words; only 0xe00 words available."}));
}

TEST_F(InstrumentPartTest, MorePagesThanTheTableHoldsGiveBad3) {
    setUpImage(41, 0x100000, 0x400000, 0x400000);
    // Two 0x8001-word definitions exceed one 0x10000-word page, so each of the 17 takes its own
    // page, one over the limit of 16.
    for (int i = 0; i < 17; ++i)
        instrument("i" + std::to_string(i), 0x8001);
    const InstrumentPartResult result = build();
    EXPECT_EQ(result.code, 0xBAD3);
    EXPECT_EQ(result.pages.size(), 17u);
    EXPECT_EQ(registry.loadErrors,
              (std::vector<std::string>{
                  "! Soundbank defines 17 pages for instrument parameters: exceeding the limit for "
                  "the current instrument format soundbank (16). ABORTED!"}));
}

TEST_F(InstrumentPartTest, AbortStopsBeforeTheNextEntry) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    instrument("one", 0x10);
    request.abortRequested = [] { return true; };
    EXPECT_EQ(build().code, -1);
    // The abort is checked before the first entry, so the compiler is never called.
    EXPECT_EQ(compiler.calls.size(), 0u);
}

// An abort that cuts an instrument's compilation short ends the build as an abort before that entry
// does.
TEST_F(InstrumentPartTest, AbortInsideAnEntryStopsAsBeforeIt) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    RegistryEntry& first = instrument("first", 0x10);
    RegistryEntry& cut = instrument("cut", 0x10);
    RegistryEntry& last = instrument("last", 0x10);
    compiler.stopAtCall["cut"] = 1;
    const InstrumentPartResult result = build();
    EXPECT_EQ(result.code, -1);
    EXPECT_TRUE(result.pages.empty());
    // The first entry keeps its place; the cut entry and every later one keep address 0, and no
    // error text is added.
    EXPECT_EQ(first.definitionAddress, 0x100200u);
    EXPECT_EQ(cut.definitionAddress, 0u);
    EXPECT_EQ(compiler.calls.count("last"), 0u);
    EXPECT_EQ(last.definitionAddress, 0u);
    EXPECT_TRUE(registry.loadErrors.empty());
}

// The same when it comes while a drum instrument is placed again beside its drumset.
TEST_F(InstrumentPartTest, AbortWhileADrumInstrumentIsPlacedAgainStops) {
    setUpImage(targetSNDD, 0x100000, 0x200000, 0x1000000);
    // The drumset is too far from its instruments, which are placed again beside it (calls 3 and 4).
    RegistryEntry& kit = kickAndSnareKit(0x9000, 0x6DFC).drumset;
    compiler.stopAtCall["kick"] = 3;
    EXPECT_EQ(build().code, -1);
    EXPECT_EQ(compiler.calls["kick"], 3);
    // The drumset is left at address 0 and no error text is added.
    EXPECT_EQ(kit.definitionAddress, 0u);
    EXPECT_TRUE(registry.loadErrors.empty());
}

} // namespace
} // namespace vtb

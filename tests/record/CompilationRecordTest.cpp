/*
 * Tests CompilationRecord. The record takes an instrument's document through setDocument and then
 * an entry through addInstrument. From these it keeps per-instrument sizes, sample counts and
 * headroom, sample records with use counts, and a list of sample directories. It also gives views
 * sorted by size and by program, a size lookup by program and variation, and setPlaced, which
 * gives placed addresses to matching sample records. The FourInstrumentRecord fixture records a
 * small bank for the broad checks, and the other tests set single documents that each probe one
 * rule.
 */
#include "compiler/record/CompilationRecord.h"

#include "bank/RegistryEntry.h"
#include "record/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::entryFor;
using test::simpleSplit;

// Flattens each sample record into "name|directory index|channel|use count" in the table's order,
// so one comparison checks both the contents and the order.
std::vector<std::string> sampleKeys(const CompilationRecord& table) {
    std::vector<std::string> keys;
    for (const auto& sample : table.samples()) {
        keys.push_back(sample->name + "|" + std::to_string(sample->dirIndex) + "|" + sample->channel + "|" +
                       std::to_string(sample->useCount));
    }
    return keys;
}

using CompilationRecordBankTest = test::FourInstrumentRecord;

TEST_F(CompilationRecordBankTest, RecordsSizesCountsAndOrders) {
    EXPECT_EQ(table.instrumentCount(), 3);
    EXPECT_EQ(table.drumCount(), 1);
    // piano_hi.wav is one sample although its stereo split made a left and a right record.
    EXPECT_EQ(table.sampleCount(), 3);
    // str.wav has 3 uses, one from the strings and two from the pad, even though their paths
    // differ by a trailing backslash.
    EXPECT_EQ(sampleKeys(table), (std::vector<std::string>{"piano_hi.wav|0|Left|1", "piano_hi.wav|0|Right|1",
                                                           "piano_lo.wav|0|Mono|1", "str.wav|1|Mono|3"}));
    ASSERT_EQ(table.sampleDirectories().size(), 2);
    // The strings' trailing backslash is dropped, so both spellings share directory 1.
    EXPECT_EQ(table.sampleDirectories().text(1), "/s/str");

    const auto& instruments = table.instruments();
    ASSERT_EQ(instruments.size(), 4u);
    // Piano: 16-bit mono 0..999 gives 2000 bytes, the 16-bit stereo split 0..499 gives 2 x 1000.
    EXPECT_EQ(instruments[0]->size, 4000);
    // samplesUsed counts distinct samples (piano_lo and piano_hi), not the three records.
    EXPECT_EQ(instruments[0]->samplesUsed, 2);
    // Expected headroom is the loudest mixer volume negated: -3 beats the piano's -6, and the
    // strings' -12 and the kick's -20 give 12 and 20.
    EXPECT_DOUBLE_EQ(instruments[0]->volumeHeadroom, 3.0);
    // Strings: 8-bit, from min(loopStart 20, sampleStart 10) to 209.
    EXPECT_EQ(instruments[1]->size, 200);
    EXPECT_DOUBLE_EQ(instruments[1]->volumeHeadroom, 12.0);
    // The kick's noise split plays no sample, so its size is 0; its key 36 comes from the drum
    // entry.
    EXPECT_EQ(instruments[2]->size, 0);
    EXPECT_EQ(instruments[2]->key, 36);
    EXPECT_DOUBLE_EQ(instruments[2]->volumeHeadroom, 20.0);
    // Pad: the larger of its two uses of str.wav (0..149, 16-bit).
    EXPECT_EQ(instruments[3]->size, 300);
    EXPECT_EQ(instruments[3]->samplesUsed, 1);

    // Largest first, 4000, 300, 200; the kick is absent. The program order happens to match:
    // program 0, then program 5 with variation 0 (pad) before variation 2 (strings).
    const std::vector<const RecordedInstrument*> bySize{instruments[0].get(), instruments[3].get(),
                                                        instruments[1].get()};
    EXPECT_EQ(table.bySize(), bySize);
    const std::vector<const RecordedInstrument*> byProgram{instruments[0].get(), instruments[3].get(),
                                                           instruments[1].get()};
    EXPECT_EQ(table.byProgram(), byProgram);

    // The kick also has program 0 and variation 0, yet the piano's 4000 is found; an unknown pair
    // gives 0.
    EXPECT_EQ(table.findSize(0, 0), 4000);
    EXPECT_EQ(table.findSize(5, 2), 200);
    EXPECT_EQ(table.findSize(5, 0), 300);
    EXPECT_EQ(table.findSize(7, 7), 0);
}

TEST(CompilationRecordTest, AddInstrumentRefusesAMissingEntryAndRecordsAnEntryOnce) {
    CompilationRecord table;
    InstrumentSummary document;
    document.layers = {{simpleSplit("a.wav", "/s", "Mono")}};
    table.setDocument(&document);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "A", 0, 1, 0);
    // A null entry gives -1; adding the same entry again returns 1 and adds no instrument and no
    // sample use.
    EXPECT_EQ(table.addInstrument(nullptr, false), -1);
    EXPECT_EQ(table.addInstrument(&entry, false), 0);
    EXPECT_EQ(table.addInstrument(&entry, false), 1);
    EXPECT_EQ(table.instruments().size(), 1u);
    EXPECT_EQ(table.samples().front()->useCount, 1);
}

TEST(CompilationRecordTest, RegistryEntriesBecomeRecordedEntries) {
    RegistryEntry kick;
    kick.name = "Kick01";
    kick.displayName = "Big Kick";
    kick.directoryIndex = 2;
    kick.firstProgram = 0;
    kick.firstVariation = 0;
    kick.firstKeyIndex = 36;
    // An entry whose firstKeyIndex is set becomes a drum keyed by it, with the registry name as
    // secondName; source points back at the registry entry.
    const RecordedEntry drum = makeRecordedEntry(kick);
    EXPECT_EQ(drum.source, &kick);
    EXPECT_TRUE(drum.drum);
    EXPECT_EQ(drum.key, 36);
    EXPECT_EQ(drum.secondName, "Kick01");
    EXPECT_EQ(drum.directoryIndex, 2);

    RegistryEntry piano;
    piano.name = "piano";
    piano.displayName = "Piano";
    piano.firstProgram = 4;
    piano.firstVariation = 1;
    // The piano leaves firstKeyIndex at its default, so it stays an instrument with key 0 and
    // takes program and variation from the registry entry.
    const RecordedEntry instrument = makeRecordedEntry(piano);
    EXPECT_FALSE(instrument.drum);
    EXPECT_EQ(instrument.key, 0);
    EXPECT_EQ(instrument.program, 4);
    EXPECT_EQ(instrument.variation, 1);
    EXPECT_EQ(instrument.secondName, "");
}

TEST(CompilationRecordTest, PackageEntriesAreRecordedWithoutReadingTheDocument) {
    CompilationRecord table;
    InstrumentSummary previous;
    previous.layers = {{simpleSplit("a.wav", "/s", "Mono")}};
    table.setDocument(&previous);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "Packaged", 0, 3, 0);
    // With true as the second argument the entry is counted but the document is not read: no
    // samples, no layers, headroom 96 and size 0, so bySize is empty and findSize gives 0.
    EXPECT_EQ(table.addInstrument(&entry, true), 0);
    EXPECT_EQ(table.instrumentCount(), 1);
    EXPECT_TRUE(table.samples().empty());
    EXPECT_EQ(table.instruments().front()->layerCount, 0);
    EXPECT_DOUBLE_EQ(table.instruments().front()->volumeHeadroom, 96.0);
    EXPECT_TRUE(table.bySize().empty());
    EXPECT_EQ(table.findSize(3, 0), 0);
}

TEST(CompilationRecordTest, SamplesAreOrderedByNameThenByArrival) {
    CompilationRecord table;
    InstrumentSummary document;
    // Same name in a second directory comes after the first; a name with a byte above 0x7F sorts before
    // plain names (bytes compare as signed characters); equal name, directory and channel share a record.
    document.layers = {{simpleSplit("b.wav", "/one", "Mono"), simpleSplit("b.wav", "/two", "Mono"),
                        simpleSplit("a.wav", "/one", "Mono"), simpleSplit("\xc3\xa9.wav", "/one", "Mono"),
                        simpleSplit("b.wav", "/one|inside", "Mono"), simpleSplit("b.wav", "/one/", "Left")}};
    table.setDocument(&document);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    // The "/one|inside" split joins the /one Mono record (2 uses), and "/one/" also maps to
    // directory 0, so only /one and /two are listed; among the b.wav records, arrival order puts
    // /one Mono, /two Mono, then Left.
    EXPECT_EQ(sampleKeys(table),
              (std::vector<std::string>{"\xc3\xa9.wav|0|Mono|1", "a.wav|0|Mono|1", "b.wav|0|Mono|2",
                                        "b.wav|1|Mono|1", "b.wav|0|Left|1"}));
    // Five samples: a Left record from a split whose channel is "Left" counts on its own, unlike
    // the pair that a stereo split makes.
    EXPECT_EQ(table.sampleCount(), 5);
    EXPECT_EQ(table.sampleDirectories().size(), 2);
}

TEST(CompilationRecordTest, StereoSplitSizeCountsBothChannels) {
    CompilationRecord table;
    InstrumentSummary document;
    document.layers = {{simpleSplit("st.wav", "/s", "Stereo")}};
    // Loop type is Off, yet the end still comes from loopEnd: 0..999 is 1000 points of 16 bits,
    // 2000 bytes per channel, 4000 for both.
    document.layers[0][0].loopEnd = "999";
    table.setDocument(&document);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    EXPECT_EQ(table.instruments().front()->size, 4000);
    EXPECT_EQ(table.sampleCount(), 1);
    // One sample but two records, a Left and a Right, both flagged stereo.
    ASSERT_EQ(table.samples().size(), 2u);
    EXPECT_TRUE(table.samples()[0]->stereo);
    EXPECT_TRUE(table.samples()[1]->stereo);
}

// setPlaced: which sample records take the address of a placed sample-part entry.
class SetPlacedTest : public ::testing::Test {
  protected:
    // The splits cover mono, stereo and mixed uses of one file, all in "/s" except other.wav,
    // which tests a directory mismatch.
    void SetUp() override {
        document.layers = {{simpleSplit("mono.wav", "/s", "Mono"), simpleSplit("stereo.wav", "/s", "Stereo"),
                            simpleSplit("monofile.wav", "/s", "Stereo"),
                            simpleSplit("leftonly.wav", "/s", "Mono"),
                            simpleSplit("both.wav", "/s", "Stereo"), simpleSplit("both.wav", "/s", "Mono"),
                            simpleSplit("other.wav", "/elsewhere", "Mono")}};
        table.setDocument(&document);
        // The entry's own address serves as its source.
        entry = entryFor(&entry, "A", 0, 1, 0);
        ASSERT_EQ(table.addInstrument(&entry, false), 0);
    }

    // Looks up a sample record by name and channel; the logic_error fails the test if none exists.
    const RecordedSample& record(const std::string& name, const std::string& channel) {
        for (const auto& sample : table.samples()) {
            if (sample->name == name && sample->channel == channel) {
                return *sample;
            }
        }
        throw std::logic_error("no record " + name);
    }

    InstrumentSummary document;
    RecordedEntry entry;
    CompilationRecord table;
};

TEST_F(SetPlacedTest, ExactChannelMatchesIgnoringCaseAndDirectoryForm) {
    // "\\S\\" and "MONO.WAV" match "/s" and "mono.wav", so case, separator kind and a trailing
    // separator are ignored; the last argument becomes first.
    table.setPlaced("\\S\\", "MONO.WAV", 0x13, 100, 0);
    EXPECT_EQ(record("mono.wav", "Mono").address, 100);
    EXPECT_EQ(record("mono.wav", "Mono").first, 0);

    // With 0x17 only the Left record takes the address, and Right stays at -1 until the call with
    // 0x1F.
    table.setPlaced("/s", "stereo.wav", 0x17, 200, 5);
    EXPECT_EQ(record("stereo.wav", "Left").address, 200);
    EXPECT_EQ(record("stereo.wav", "Right").address, -1);
    table.setPlaced("/s", "stereo.wav", 0x1F, 300, 5);
    EXPECT_EQ(record("stereo.wav", "Right").address, 300);
    EXPECT_EQ(record("stereo.wav", "Right").first, 5);
    EXPECT_FALSE(record("stereo.wav", "Left").mismatch);
    EXPECT_FALSE(record("stereo.wav", "Right").mismatch);
}

TEST_F(SetPlacedTest, MonoFileUsedByAStereoSplit) {
    // One placement gives the same address to both records of the stereo split; only Right is
    // flagged stereo and mismatch.
    table.setPlaced("/s", "monofile.wav", 0x13, 400, 0);
    const RecordedSample& left = record("monofile.wav", "Left");
    const RecordedSample& right = record("monofile.wav", "Right");
    EXPECT_EQ(left.address, 400);
    EXPECT_EQ(right.address, 400);
    EXPECT_FALSE(left.stereo);
    EXPECT_FALSE(left.mismatch);
    EXPECT_TRUE(right.stereo);
    EXPECT_TRUE(right.mismatch);
}

TEST_F(SetPlacedTest, LeftChannelOfAStereoFileServesAMonoSplit) {
    // The mono split keeps the first placement's 500, and the later 600 does not replace it.
    table.setPlaced("/s", "leftonly.wav", 0x17, 500, 0);
    table.setPlaced("/s", "leftonly.wav", 0x1F, 600, 0);
    EXPECT_EQ(record("leftonly.wav", "Mono").address, 500);
    EXPECT_FALSE(record("leftonly.wav", "Mono").mismatch);
}

TEST_F(SetPlacedTest, MonoUseBesideAnExactMatchIsAMismatch) {
    // Besides the exact Left match, the mono use of the same file also takes the address but is
    // flagged a mismatch.
    table.setPlaced("/s", "both.wav", 0x17, 700, 0);
    EXPECT_EQ(record("both.wav", "Left").address, 700);
    EXPECT_FALSE(record("both.wav", "Left").mismatch);
    EXPECT_EQ(record("both.wav", "Mono").address, 700);
    EXPECT_TRUE(record("both.wav", "Mono").mismatch);
}

TEST_F(SetPlacedTest, OtherDirectoryOrNoNameChangesNothing) {
    // A different directory, or an empty name, leaves the address at -1.
    table.setPlaced("/s", "other.wav", 0x13, 800, 0);
    table.setPlaced("/elsewhere", "", 0x13, 800, 0);
    EXPECT_EQ(record("other.wav", "Mono").address, -1);
}

} // namespace
} // namespace vtb

/*
 * Tests for ReportTable, which collects instruments, their splits and their sample records, and
 * for the instrument report composed from it. Each test builds InstrumentSummary layers of splits
 * with the helpers below, points the table at one summary with setDocument, and then calls
 * addInstrument with a ReportEntry. setDocument must come before each addInstrument, because the
 * table reads the splits of whatever summary it currently holds. The checks cover the report text,
 * counts, byte sizes and orders, how sample records merge, which records setPlaced updates,
 * reading a summary from XML, and the hole and overlap text of SplitCoverage.
 */
#include "report/ReportTable.h"
#include "report/InstrumentReport.h"
#include "report/InstrumentSummaryXml.h"

#include "bank/DirectoryList.h"
#include "bank/RegistryEntry.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Element 0 of notes and of velocities is the low bound and element 1 the high bound. The
// algorithm is fixed to "Sample", and every other field is kept as text for the table to parse.
// The parameters are taken by value so they can be moved into the split.
InstrumentSummarySplit sampleSplit(std::string notes[2], std::string velocities[2], std::string name,
                                   std::string path, std::string channel, std::string bits,
                                   std::string loopType, std::string sampleStart, std::string loopStart,
                                   std::string loopEnd, std::string volume) {
    InstrumentSummarySplit split;
    split.startNote = notes[0];
    split.endNote = notes[1];
    split.minVel = velocities[0];
    split.maxVel = velocities[1];
    split.algorithm = "Sample";
    split.sampleName = std::move(name);
    split.samplePath = std::move(path);
    split.channel = std::move(channel);
    split.bits = std::move(bits);
    split.loopType = std::move(loopType);
    split.sampleStart = std::move(sampleStart);
    split.loopStart = std::move(loopStart);
    split.loopEnd = std::move(loopEnd);
    split.mixerVolume = std::move(volume);
    return split;
}

// Builds a split with velocities 1..127, 16 bits, loop Off, frames 0..99 and volume 0. A mono use
// therefore sizes to 100 frames x 2 bytes = 200 bytes, and a stereo use to 400.
InstrumentSummarySplit simpleSplit(const std::string& name, const std::string& path,
                                   const std::string& channel, const std::string& startNote = "0",
                                   const std::string& endNote = "127") {
    std::string notes[2] = {startNote, endNote};
    std::string velocities[2] = {"1", "127"};
    return sampleSplit(notes, velocities, name, path, channel, "16", "Off", "0", "0", "99", "0");
}

// Tests pass either the entry's own address or a local variable as source, so every entry gets a
// source that no other entry shares.
ReportEntry entryFor(const void* source, std::string name, int directory, int program, int variation) {
    ReportEntry entry;
    entry.source = source;
    entry.displayName = std::move(name);
    entry.directoryIndex = directory;
    entry.program = program;
    entry.variation = variation;
    return entry;
}

// Flattens each sample record into name|dirIndex|channel|useCount in the table's order. Comparing
// the resulting vectors checks both the sort order and which uses merged into a single record.
std::vector<std::string> sampleKeys(const ReportTable& table) {
    std::vector<std::string> keys;
    for (const auto& sample : table.samples()) {
        keys.push_back(sample->name + "|" + std::to_string(sample->dirIndex) + "|" + sample->channel + "|" +
                       std::to_string(sample->useCount));
    }
    return keys;
}

// Four instruments in two directories: a two-split piano (one stereo split) with a hole at note 60, a
// two-layer 8-bit strings whose only split covers velocities 1..64, a drum kick made of noise, and a
// pad whose two splits overlap in velocity and share the strings' sample.
class InstrumentReportTest : public ::testing::Test {
  protected:
    // The instruments are added in the order piano, strings, kick, pad, and instruments()[0..3]
    // follow that order in the size tests.
    void SetUp() override {
        instrumentDirectories.add("/lib/a");
        instrumentDirectories.add("/lib/b");

        std::string lowNotes[2] = {"0", "59"};
        std::string highNotes[2] = {"61", "127"};
        std::string allNotes[2] = {"0", "127"};
        std::string fullVelocity[2] = {"1", "127"};
        std::string softVelocity[2] = {"1", "64"};
        std::string lowerVelocity[2] = {"1", "100"};
        std::string upperVelocity[2] = {"90", "127"};

        // The low split is mono with frames 0..999, and the high split is stereo with frames
        // 0..499. The note ranges 0..59 and 61..127 leave note 60 uncovered.
        piano.layers = {{sampleSplit(lowNotes, fullVelocity, "piano_lo.wav", "/s/piano", "Mono", "16",
                                     "Forward", "0", "100", "999", "-6"),
                         sampleSplit(highNotes, fullVelocity, "piano_hi.wav", "/s/piano", "Stereo", "16",
                                     "Off", "0", "0", "499", "-3")}};
        // The trailing backslash in "/s/str\\" is removed before directories are compared, so this
        // path merges with the pad's "/s/str" into sample directory 1. The empty second layer is
        // printed as "[EMPTY]".
        strings.layers = {{sampleSplit(allNotes, softVelocity, "str.wav", "/s/str\\", "Mono", "8",
                                       "Alternate", "10", "20", "209", "-12")},
                          {}};
        // The noise split sets no sample fields, so it adds no sample record and gives the kick a
        // size of 0.
        InstrumentSummarySplit noise;
        noise.startNote = "36";
        noise.endNote = "36";
        noise.minVel = "1";
        noise.maxVel = "127";
        noise.algorithm = "Noise";
        noise.mixerVolume = "-20";
        kick.layers = {{noise}};
        // Both pad splits use str.wav from the strings' directory, which brings that record's
        // useCount to 3. Their velocity ranges 1..100 and 90..127 overlap on 90..100.
        pad.layers = {{sampleSplit(allNotes, lowerVelocity, "str.wav", "/s/str", "Mono", "16", "Forward", "0",
                                   "0", "99", "0"),
                       sampleSplit(allNotes, upperVelocity, "str.wav", "/s/str", "Mono", "16", "Forward", "0",
                                   "0", "149", "0")}};

        pianoEntry = entryFor(&pianoEntry, "Piano", 0, 0, 0);
        // The 32-character display name is what widens the name column for every row of the
        // report.
        stringsEntry = entryFor(&stringsEntry, "Strings Ensemble Section Large A", 1, 5, 2);
        stringsEntry.secondName = "Ensemble";
        // Because drum is set, the kick is counted by drumCount rather than instrumentCount, and
        // its key is printed as "Note 36".
        kickEntry = entryFor(&kickEntry, "Kick", 1, 0, 0);
        kickEntry.drum = true;
        kickEntry.key = 36;
        padEntry = entryFor(&padEntry, "Pad", 1, 5, 0);

        add(pianoEntry, piano);
        add(stringsEntry, strings);
        add(kickEntry, kick);
        add(padEntry, pad);
    }

    // Passing false makes the table read the current document's splits. Because ASSERT_EQ sits
    // inside a helper, a failure only returns from add, and SetUp carries on.
    void add(const ReportEntry& entry, const InstrumentSummary& document) {
        table.setDocument(&document);
        ASSERT_EQ(table.addInstrument(&entry, false), 0);
    }

    DirectoryList instrumentDirectories;
    InstrumentSummary piano, strings, kick, pad;
    ReportEntry pianoEntry, stringsEntry, kickEntry, padEntry;
    ReportTable table;
};

TEST_F(InstrumentReportTest, ReportListsEveryInstrumentWithItsCoverageFindings) {
    // The summary totals follow from the fixture: piano 2 splits in 1 layer, strings 1 split in 2
    // layers and pad 2 splits in 1 layer give 5 splits among 4 layers. The kick adds 1 split in 1
    // layer, which makes 6 splits and 5 layers in all.
    const std::string expected =
        "Input File: B:/banks/demo\n\n"
        "\n shows [Start Note of Split][Forward Loop, Alternate, ...][End Note of Split] [Velocity range]\n"
        "  and (ProgChg, Variation), layers number, {directory} of instruments read in .vtl\n"
        "\nInstru :\t\tSplit(Samples)\n------\t\t\t-----\n"
        // The 32-character name widens the name column from 30 to 35.
        "Piano                               : ( 0  ) - { 1 }\n"
        "\t\t   2 splits  piano_lo.wav    piano_hi.wav    \n"
        "\t\t   <016>   :   0f59            61-127          \n"
        "    !!! Missing split definition for note: 60\n"
        "Strings Ensemble Section Large A    : ( 5, 2  ) - 2 layers [Ensemble] - { 2 }\n"
        "\t\t   1 split   str.wav         \n"
        "\t\t   <008>   :   0a127 .>64      \n"
        "\t\t[EMPTY]\n"
        "    !!! Missing velocity split definition for note: 1-127[65:127]\n"
        "Kick                                : ( 0  Note 36 )\n"
        "\t\t   1 split   [ Noise ]       \n"
        "\t\t    .      :   36-36          \n"
        "    !!! Missing split definition for note: 1-35 37-127\n"
        "Pad                                 : ( 5  )\n"
        "\t\t   2 splits  str.wav         str.wav         \n"
        "\t\t   <016>   :   0f127 .>100     0f127 90>.      \n"
        "    !!! Overlapping velocity split definition for note: 1-127[90:100]\n"
        "\nFrom 2 directories:\n"
        "\t{ 1 } - /lib/a\n"
        "\t{ 2 } - /lib/b\n"
        "\n\n\t   3 instruments\t   5 splits among    4 layers\n"
        "\t   1 DrumIns\t\t   1 splits among    1 layers\n"
        "\nTotal: 4 instruments 6 splits 5 layers";
    EXPECT_EQ(composeInstrumentReport(table, "B:/banks/demo", instrumentDirectories), expected);
}

TEST_F(InstrumentReportTest, RecordsSizesCountsAndOrders) {
    // This is 3, not 4, because the drum entry is counted separately.
    EXPECT_EQ(table.instrumentCount(), 3);
    EXPECT_EQ(table.drumCount(), 1);
    // piano_hi.wav is one sample although its stereo split made a left and a right record.
    EXPECT_EQ(table.sampleCount(), 3);
    // Records are sorted by name. str.wav has directory index 1 because /s/piano was registered
    // first. Its count of 3 is one use from strings and two from pad.
    EXPECT_EQ(sampleKeys(table), (std::vector<std::string>{"piano_hi.wav|0|Left|1", "piano_hi.wav|0|Right|1",
                                                           "piano_lo.wav|0|Mono|1", "str.wav|1|Mono|3"}));
    ASSERT_EQ(table.sampleDirectories().size(), 2);
    EXPECT_EQ(table.sampleDirectories().text(1), "/s/str");

    const auto& instruments = table.instruments();
    ASSERT_EQ(instruments.size(), 4u);
    // Piano: 16-bit mono 0..999 gives 2000 bytes, the 16-bit stereo split 0..499 gives 2 x 1000.
    EXPECT_EQ(instruments[0]->size, 4000);
    EXPECT_EQ(instruments[0]->samplesUsed, 2);
    // Headroom is the negated loudest mixer volume. The piano's -6 and -3 give 3.0, the strings'
    // -12 gives 12.0 and the kick's -20 gives 20.0.
    EXPECT_DOUBLE_EQ(instruments[0]->volumeHeadroom, 3.0);
    // Strings: 8-bit, from min(loopStart 20, sampleStart 10) to 209.
    EXPECT_EQ(instruments[1]->size, 200);
    EXPECT_DOUBLE_EQ(instruments[1]->volumeHeadroom, 12.0);
    EXPECT_EQ(instruments[2]->size, 0);
    EXPECT_EQ(instruments[2]->key, 36);
    EXPECT_DOUBLE_EQ(instruments[2]->volumeHeadroom, 20.0);
    // Pad: the larger of its two uses of str.wav (0..149, 16-bit).
    EXPECT_EQ(instruments[3]->size, 300);
    EXPECT_EQ(instruments[3]->samplesUsed, 1);

    // The kick appears in neither ordering. Sizes run 4000, 300, 200. By program the order is
    // piano (0,0), pad (5,0), strings (5,2), so the variation breaks the tie on program 5.
    const std::vector<const ReportInstrument*> bySize{instruments[0].get(), instruments[3].get(),
                                                      instruments[1].get()};
    EXPECT_EQ(table.bySize(), bySize);
    const std::vector<const ReportInstrument*> byProgram{instruments[0].get(), instruments[3].get(),
                                                         instruments[1].get()};
    EXPECT_EQ(table.byProgram(), byProgram);

    // findSize looks an instrument up by program and variation, and returns 0 for a pair that was
    // never added.
    EXPECT_EQ(table.findSize(0, 0), 4000);
    EXPECT_EQ(table.findSize(5, 2), 200);
    EXPECT_EQ(table.findSize(5, 0), 300);
    EXPECT_EQ(table.findSize(7, 7), 0);
}

// writeReports writes base + "_ins.txt" with CRLF line ends. The older, longer file written first
// lets the tail check confirm that no stale bytes remain after the new text.
TEST_F(InstrumentReportTest, WritesTheReportWithCarriageReturns) {
    test::ScratchDirectory scratch;
    scratch.write("demo_ins.txt", "an older report that is much longer than nothing at all");
    const std::string base = scratch.file("demo");
    ASSERT_TRUE(table.writeReports(base, instrumentDirectories));
    const std::string written = scratch.read("demo_ins.txt");
    EXPECT_EQ(written.rfind("Input File: " + base + "\r\n\r\n\r\n shows", 0), 0u);
    EXPECT_NE(written.find("Piano                               : ( 0  ) - { 1 }\r\n"), std::string::npos);
    // If no "\n\n" remains, every line feed got its carriage return.
    EXPECT_EQ(written.find("\n\n"), std::string::npos);
    const std::string tail = "layers\r\n\r\nTotal: 4 instruments 6 splits 5 layers";
    ASSERT_GT(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

// An empty table prints only the heading plus two blank lines: no instruments, directory list or
// totals. With one directory, the directory line has a blank index and the singular word
// "directory". With one instrument, "instrument" is singular in both total lines.
TEST(InstrumentReportFormTest, SingleDirectorySingleInstrumentAndEmptyTable) {
    const std::string heading =
        "Input File: /b/x\n\n"
        "\n shows [Start Note of Split][Forward Loop, Alternate, ...][End Note of Split] [Velocity range]\n"
        "  and (ProgChg, Variation), layers number, {directory} of instruments read in .vtl\n"
        "\nInstru :\t\tSplit(Samples)\n------\t\t\t-----\n";
    ReportTable table;
    DirectoryList none;
    EXPECT_EQ(composeInstrumentReport(table, "/b/x", none), heading + "\n\n");

    InstrumentSummary document;
    InstrumentSummarySplit fm;
    fm.startNote = "0";
    fm.endNote = "127";
    fm.minVel = "1";
    fm.maxVel = "127";
    fm.algorithm = "FM";
    document.layers = {{fm}};
    table.setDocument(&document);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "Solo", 0, 3, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    DirectoryList one;
    one.add("/lib/only");
    EXPECT_EQ(composeInstrumentReport(table, "/b/x", one),
              heading +
                  "Solo                           : ( 3  )\n"
                  "\t\t   1 split   [ FM ]       \n"
                  "\t\t    .      :   0-127       \n"
                  "\nFrom 1 directory:\n\t       - /lib/only\n"
                  "\n\n\t   1 instrument\t   1 splits among    1 layers\n"
                  "\nTotal: 1 instrument 1 splits 1 layers");
}

// The return values are -1 for a null entry, 0 for a first add and 1 for an entry already
// recorded. The repeat adds no instrument and does not raise the sample's useCount.
TEST(ReportTableTest, AddInstrumentRefusesAMissingEntryAndRecordsAnEntryOnce) {
    ReportTable table;
    InstrumentSummary document;
    document.layers = {{simpleSplit("a.wav", "/s", "Mono")}};
    table.setDocument(&document);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "A", 0, 1, 0);
    EXPECT_EQ(table.addInstrument(nullptr, false), -1);
    EXPECT_EQ(table.addInstrument(&entry, false), 0);
    EXPECT_EQ(table.addInstrument(&entry, false), 1);
    EXPECT_EQ(table.instruments().size(), 1u);
    EXPECT_EQ(table.samples().front()->useCount, 1);
}

// The registry entry with firstKeyIndex 36 becomes a drum with key 36, and its name goes into
// secondName. The entry with no key index assigned stays an instrument with key 0 and an empty
// secondName. In both cases source is the registry entry's address.
TEST(ReportTableTest, RegistryEntriesBecomeReportEntries) {
    RegistryEntry kick;
    kick.name = "Kick01";
    kick.displayName = "Big Kick";
    kick.directoryIndex = 2;
    kick.firstProgram = 0;
    kick.firstVariation = 0;
    kick.firstKeyIndex = 36;
    const ReportEntry drum = makeReportEntry(kick);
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
    const ReportEntry instrument = makeReportEntry(piano);
    EXPECT_FALSE(instrument.drum);
    EXPECT_EQ(instrument.key, 0);
    EXPECT_EQ(instrument.program, 4);
    EXPECT_EQ(instrument.variation, 1);
    EXPECT_EQ(instrument.secondName, "");
}

// When addInstrument is passed true, the entry is counted but the current document is not read. As
// a result, layerCount stays 0, headroom keeps 96.0, there are no sample records, and the entry is
// absent from bySize and from findSize.
TEST(ReportTableTest, PackageEntriesAreRecordedWithoutReadingTheDocument) {
    ReportTable table;
    InstrumentSummary previous;
    previous.layers = {{simpleSplit("a.wav", "/s", "Mono")}};
    table.setDocument(&previous);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "Packaged", 0, 3, 0);
    EXPECT_EQ(table.addInstrument(&entry, true), 0);
    EXPECT_EQ(table.instrumentCount(), 1);
    EXPECT_TRUE(table.samples().empty());
    EXPECT_EQ(table.instruments().front()->layerCount, 0);
    EXPECT_DOUBLE_EQ(table.instruments().front()->volumeHeadroom, 96.0);
    EXPECT_TRUE(table.bySize().empty());
    EXPECT_EQ(table.findSize(3, 0), 0);
}

// The "/one|inside" use merges into the /one Mono record, giving it a count of 2, so path text
// from '|' onward is ignored. "/one/" also matches directory 0, but the Left channel gets its own
// record, placed after the Mono records of the same name. This gives 5 records, and with no stereo
// pair sampleCount is also 5.
TEST(ReportTableTest, SamplesAreOrderedByNameThenByArrival) {
    ReportTable table;
    InstrumentSummary document;
    // Same name in a second directory comes after the first; a name with a byte above 0x7F sorts before
    // plain names (bytes compare as signed characters); equal name, directory and channel share a record.
    document.layers = {{simpleSplit("b.wav", "/one", "Mono"), simpleSplit("b.wav", "/two", "Mono"),
                        simpleSplit("a.wav", "/one", "Mono"), simpleSplit("\xc3\xa9.wav", "/one", "Mono"),
                        simpleSplit("b.wav", "/one|inside", "Mono"), simpleSplit("b.wav", "/one/", "Left")}};
    table.setDocument(&document);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    EXPECT_EQ(sampleKeys(table),
              (std::vector<std::string>{"\xc3\xa9.wav|0|Mono|1", "a.wav|0|Mono|1", "b.wav|0|Mono|2",
                                        "b.wav|1|Mono|1", "b.wav|0|Left|1"}));
    EXPECT_EQ(table.sampleCount(), 5);
    EXPECT_EQ(table.sampleDirectories().size(), 2);
}

// Frames 0..999 at 16 bits on two channels give 1000 x 2 x 2 = 4000 bytes. The single sample is
// held as two records, and both are flagged stereo.
TEST(ReportTableTest, StereoSplitSizeCountsBothChannels) {
    ReportTable table;
    InstrumentSummary document;
    document.layers = {{simpleSplit("st.wav", "/s", "Stereo")}};
    document.layers[0][0].loopEnd = "999";
    table.setDocument(&document);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    EXPECT_EQ(table.instruments().front()->size, 4000);
    EXPECT_EQ(table.sampleCount(), 1);
    ASSERT_EQ(table.samples().size(), 2u);
    EXPECT_TRUE(table.samples()[0]->stereo);
    EXPECT_TRUE(table.samples()[1]->stereo);
}

// setPlaced: which sample records take the address of a placed sample-part entry.
class SetPlacedTest : public ::testing::Test {
  protected:
    // The records built are: mono.wav Mono; stereo.wav, monofile.wav and both.wav Left and Right;
    // leftonly.wav Mono; both.wav Mono; and other.wav Mono under a different directory. An address
    // of -1 marks a record that has not been placed.
    void SetUp() override {
        document.layers = {{simpleSplit("mono.wav", "/s", "Mono"), simpleSplit("stereo.wav", "/s", "Stereo"),
                            simpleSplit("monofile.wav", "/s", "Stereo"),
                            simpleSplit("leftonly.wav", "/s", "Mono"),
                            simpleSplit("both.wav", "/s", "Stereo"), simpleSplit("both.wav", "/s", "Mono"),
                            simpleSplit("other.wav", "/elsewhere", "Mono")}};
        table.setDocument(&document);
        entry = entryFor(&entry, "A", 0, 1, 0);
        ASSERT_EQ(table.addInstrument(&entry, false), 0);
    }

    // Returns the first record with this name and channel. If none exists it throws, and gtest
    // reports the exception as a test failure.
    const ReportSample& record(const std::string& name, const std::string& channel) {
        for (const auto& sample : table.samples()) {
            if (sample->name == name && sample->channel == channel) {
                return *sample;
            }
        }
        throw std::logic_error("no record " + name);
    }

    InstrumentSummary document;
    ReportEntry entry;
    ReportTable table;
};

TEST_F(SetPlacedTest, ExactChannelMatchesIgnoringCaseAndDirectoryForm) {
    // The upper-case name and the directory written with backslashes and a trailing separator
    // still match mono.wav in /s. The last argument is stored as `first`.
    table.setPlaced("\\S\\", "MONO.WAV", 0x13, 100, 0);
    EXPECT_EQ(record("mono.wav", "Mono").address, 100);
    EXPECT_EQ(record("mono.wav", "Mono").first, 0);

    // This call places only the Left record; Right keeps -1 until the next call with the other
    // flag value.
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
    // One call places both channel records of a stereo split at the same address. Only the Right
    // record is flagged stereo and mismatch.
    table.setPlaced("/s", "monofile.wav", 0x13, 400, 0);
    const ReportSample& left = record("monofile.wav", "Left");
    const ReportSample& right = record("monofile.wav", "Right");
    EXPECT_EQ(left.address, 400);
    EXPECT_EQ(right.address, 400);
    EXPECT_FALSE(left.stereo);
    EXPECT_FALSE(left.mismatch);
    EXPECT_TRUE(right.stereo);
    EXPECT_TRUE(right.mismatch);
}

TEST_F(SetPlacedTest, LeftChannelOfAStereoFileServesAMonoSplit) {
    // The first placement sticks: the second call for the same file does not overwrite the Mono
    // record's address.
    table.setPlaced("/s", "leftonly.wav", 0x17, 500, 0);
    table.setPlaced("/s", "leftonly.wav", 0x1F, 600, 0);
    EXPECT_EQ(record("leftonly.wav", "Mono").address, 500);
    EXPECT_FALSE(record("leftonly.wav", "Mono").mismatch);
}

TEST_F(SetPlacedTest, MonoUseBesideAnExactMatchIsAMismatch) {
    // One call places the exact Left record, and the Mono use of the same file also takes address
    // 700 but is flagged as a mismatch.
    table.setPlaced("/s", "both.wav", 0x17, 700, 0);
    EXPECT_EQ(record("both.wav", "Left").address, 700);
    EXPECT_FALSE(record("both.wav", "Left").mismatch);
    EXPECT_EQ(record("both.wav", "Mono").address, 700);
    EXPECT_TRUE(record("both.wav", "Mono").mismatch);
}

TEST_F(SetPlacedTest, OtherDirectoryOrNoNameChangesNothing) {
    // A file in another directory, or an empty name, updates no record, so the address stays -1.
    table.setPlaced("/s", "other.wav", 0x13, 800, 0);
    table.setPlaced("/elsewhere", "", 0x13, 800, 0);
    EXPECT_EQ(record("other.wav", "Mono").address, -1);
}

TEST(InstrumentSummaryTest, ReadsLayersAndSplitsFromTheElementTree) {
    const char* xml = R"(<instrument>
  <Layer>
    <Split StartNote="0" EndNote="59" MinVel="1" MaxVel="127" Algorithm="Sample">
      <Wave SamplePath="C:\s|pkg" SampleName="a.wav" Channel="Stereo" Bits="16" LoopType="Forward"
            SampleStart="0" LoopStart="10" LoopEnd="99"/>
      <Mixer Volume="-4.5"/>
    </Split>
    <!-- a comment is not a split -->
    <Split StartNote="60" EndNote="127" MinVel="1" MaxVel="127" Algorithm="FM">
      <Mixer Volume="-2"/>
    </Split>
    <KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/>
  </Layer>
  <Layer><KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/></Layer>
  <TuningTable/><AutoSampleVariation/><FXRack/>
</instrument>)";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml));
    // Only Layer elements become layers and only Split elements become splits. The XML comment and
    // the table, tuning and effects elements add nothing, and a split with no Wave element keeps
    // empty sample fields.
    const InstrumentSummary summary = summariseInstrument(document.document_element());
    ASSERT_EQ(summary.layers.size(), 2u);
    ASSERT_EQ(summary.layers[0].size(), 2u);
    EXPECT_TRUE(summary.layers[1].empty());
    const InstrumentSummarySplit& sample = summary.layers[0][0];
    EXPECT_EQ(sample.endNote, "59");
    EXPECT_EQ(sample.samplePath, "C:\\s|pkg");
    EXPECT_EQ(sample.channel, "Stereo");
    EXPECT_EQ(sample.loopStart, "10");
    EXPECT_EQ(sample.mixerVolume, "-4.5");
    const InstrumentSummarySplit& fm = summary.layers[0][1];
    EXPECT_EQ(fm.algorithm, "FM");
    EXPECT_EQ(fm.sampleName, "");
    EXPECT_EQ(fm.mixerVolume, "-2");

    ReportTable table;
    table.setDocument(&summary);
    int source = 0;
    const ReportEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    // The sample path "C:\s|pkg" is registered as directory "C:\s". Headroom 2.0 is the negated
    // louder of -4.5 and -2. The empty second layer still counts toward layerCount.
    EXPECT_EQ(table.sampleDirectories().text(0), "C:\\s");
    EXPECT_DOUBLE_EQ(table.instruments().front()->volumeHeadroom, 2.0);
    EXPECT_EQ(table.instruments().front()->layerCount, 2);
}

// Each text field is the expected output of one SplitCoverage query, and an empty string means
// that query has nothing to report.
struct CoverageCase {
    const char* description;
    std::vector<std::array<int, 4>> splits; // startNote, endNote, minVel, maxVel
    const char* missingSplits;
    const char* missingVelocities;
    const char* overlapping;
};

class SplitCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(SplitCoverageTest, DescribesHolesAndOverlaps) {
    const CoverageCase& c = GetParam();
    SplitCoverage coverage;
    // This range is added before reset so that the test fails if reset leaves it behind, since
    // 60..70 would otherwise hide holes or show as overlaps.
    coverage.addSplit(60, 70, 1, 127); // leftover of an earlier instrument
    coverage.reset();
    for (const auto& split : c.splits) {
        coverage.addSplit(split[0], split[1], split[2], split[3]);
    }
    EXPECT_EQ(coverage.missingSplits(), c.missingSplits);
    EXPECT_EQ(coverage.missingVelocities(), c.missingVelocities);
    EXPECT_EQ(coverage.overlappingVelocities(), c.overlapping);
}

// Holes are listed from note 1 onward. Reversed bounds are swapped and values above 127 clamped.
// Velocity 0 counts toward neither holes nor overlaps. Neighbouring notes with equal gaps merge
// into one run. Several gaps of one note are joined with commas in the order shown. Tests are
// named by index because the descriptions contain spaces, which gtest does not allow in test
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCoverageTest,
    ::testing::Values(
        CoverageCase{"note 0 is never reported", {{1, 127, 1, 127}}, "", "", ""},
        CoverageCase{
            "reversed and oversized ranges are put in order and clamped", {{200, 0, 127, 1}}, "", "", ""},
        CoverageCase{"nothing covered", {}, "Missing split definition for note: 1-127", "", ""},
        CoverageCase{"single notes and runs",
                     {{0, 9, 1, 127}, {11, 11, 1, 127}, {13, 126, 1, 127}},
                     "Missing split definition for note: 10 12 127",
                     "",
                     ""},
        CoverageCase{"a note covered twice",
                     {{0, 127, 1, 127}, {64, 64, 1, 127}},
                     "",
                     "",
                     "Overlapping velocity split definition for note: 64[1:127]"},
        CoverageCase{"velocity 0 covered once is neither a hole nor an overlap",
                     {{1, 127, 1, 127}, {5, 5, 0, 0}},
                     "",
                     "",
                     ""},
        CoverageCase{"gaps of neighbouring notes merge when they are equal",
                     {{1, 4, 1, 127}, {5, 6, 1, 64}, {7, 7, 2, 127}, {8, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 5-6[65:127] 7[1]",
                     ""},
        CoverageCase{"several gaps of one note continue with commas",
                     {{1, 4, 1, 127}, {5, 5, 10, 50}, {5, 5, 60, 100}, {6, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 5[51:59],[1:9],[101:127]",
                     ""},
        CoverageCase{"a single overlapping velocity",
                     {{1, 127, 1, 127}, {64, 64, 1, 1}},
                     "",
                     "",
                     "Overlapping velocity split definition for note: 64[1]"},
        CoverageCase{"missing single velocity",
                     {{1, 63, 1, 127}, {64, 64, 1, 63}, {64, 64, 65, 127}, {65, 127, 1, 127}},
                     "",
                     "Missing velocity split definition for note: 64[64]",
                     ""}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace vtb

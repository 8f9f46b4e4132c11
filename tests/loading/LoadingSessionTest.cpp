/*
 * Tests for the loading session, in which each test writes instrument and sample files into its
 * own scratch directory, loads them and then checks what the session built. Single instruments go
 * through loadInstrumentFile and are then checked in the session's document, sample pool and
 * compiler. Whole registries go through loadInstruments and are checked in the registry entries,
 * the load errors, the diagnostics, the compilation record and the progress values. Every session
 * first gets beginCompilation. Tuning, compiling and rewriting the compiled words come only after
 * a successful load, because they all work on the loaded document.
 */
#include "compiler/loading/LoadingSession.h"

#include "bank/DirectoryList.h"
#include "bank/InstrumentRegistry.h"
#include "bank/TuningList.h"
#include "compiler/loading/DocumentAdapters.h"
#include "instrument/InstrumentDocument.h"

#include "loading/LoadingTestSupport.h"
#include "support/LegacyInstrumentBytes.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include "bank/Diagnostics.h"

#include "report/InstrumentReport.h"
#include "report/SampleReport.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Passes noIndex for layer, split and index and an empty element name, the same argument order the
// other tests use with layer 0 and split 0, to read the comment attribute written on the
// instrument element.
std::string rootComment(const LoadingSession& session) {
    return session.document.getValue(noIndex, noIndex, "", noIndex, "Comment");
}

// Builds a one-layer instrument with a single Noise split over keys 1 to 127 and carries the
// comment as an instrument attribute, so a test can tell which of several files was loaded.
std::string noiseInstrument(std::string_view comment) {
    return test::instrumentXml(test::layerXml(test::splitXml("Noise", 1, 127, "<Mixer Volume=\"0\"/>")),
                               "Comment=\"" + std::string(comment) + "\"");
}

class LoadingSessionTest : public ::testing::Test {
  protected:
    // Every test starts from a compilation begun for "SNDF". Tests that need Noise or FM splits
    // call beginCompilation again with "SNDB" before they load anything.
    LoadingSessionTest() { session.beginCompilation("SNDF"); }

    // Holds the files each test writes; the file and path helpers give the absolute paths handed
    // to the session.
    test::ScratchDirectory scratch;
    LoadingSession session;
};

// Legacy instruments of one and of two splits, and one whose sample name the import refuses.
std::string oneSplitLegacy() {
    // The import gives one split from this file, which is how the lookup test tells it apart from
    // the two-split file.
    return test::legacyInstrument("", "",
                                  test::join({test::definition(0, 127, 3, true), test::sampleArea()}));
}
// Two definitions, over keys 0 to 63 and 63 to 127, each with its own sample area, so the imported
// layer has two splits.
std::string twoSplitLegacy() {
    return test::legacyInstrument("", "",
                                  test::join({test::definition(0, 63, 6), test::definition(63, 127, 33, true),
                                              test::sampleArea(), test::sampleArea()}));
}
// Its only sample entry names a file the import refuses, so loading it fails with the "not a plain
// ASCII name" message.
std::string refusedLegacy() {
    return test::legacyInstrument(test::legacySampleEntry("\x01", "wav", 0), "", {});
}

// Checks the order in which candidate files for one name are tried. A readable .vti wins, whatever
// case its extension has. After it comes .sbi and then .sai, and an unreadable .vti or a refused
// .sbi falls through to the next candidate. When nothing loads, the last message names the legacy
// file that was refused.
TEST_F(LoadingSessionTest, FindsTheInstrumentFileByFormatVtiFirst) {
    // One lookup scenario: the files written for it and what the load must report.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> files;
        bool loaded;
        bool legacy;
        // Splits of the legacy instrument imported.
        int splits;
        // The legacy file a failure names, empty when none.
        const char* refusedFile;
    };
    const std::string good = noiseInstrument("from vti");
    const std::vector<Case> cases{
        {"vti next to sbi", {{"Piano.vti", good}, {"Piano.sbi", oneSplitLegacy()}}, true, false, 0, ""},
        {"extension in other case", {{"piano.vti", good}}, true, false, 0, ""},
        {"unreadable vti falls back to sbi",
         {{"Piano.vti", "<instrument"}, {"Piano.sbi", twoSplitLegacy()}},
         true,
         true,
         2,
         ""},
        {"sai only", {{"Piano.sai", twoSplitLegacy()}}, true, true, 2, ""},
        {"sbi before sai",
         {{"Piano.sai", twoSplitLegacy()}, {"Piano.SBI", oneSplitLegacy()}},
         true,
         true,
         1,
         ""},
        {"sai after a refused sbi",
         {{"Piano.sbi", refusedLegacy()}, {"Piano.sai", twoSplitLegacy()}},
         true,
         true,
         2,
         ""},
        {"refused sbi", {{"Piano.sbi", refusedLegacy()}}, false, true, 0, "Piano.sbi"},
        {"nothing", {}, false, false, 0, ""},
    };
    // Each case gets its own subdirectory, so files from earlier cases cannot answer a later
    // lookup.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string directory = scratch.file("case" + std::to_string(++number));
        std::filesystem::create_directories(directory);
        for (const auto& [name, content] : c.files)
            scratch.write("case" + std::to_string(number) + "/" + name, content);

        // The return value only says whether some candidate loaded; which one was taken is told by
        // the checks below.
        EXPECT_EQ(session.loadInstrumentFile("Piano", directory, directory, false), c.loaded);
        if (c.loaded) {
            if (c.legacy) {
                // The split count of layer 0 shows which legacy file was imported. In "sbi before
                // sai" it is 1, so Piano.SBI was taken although Piano.sai was written first; in
                // "sai after a refused sbi" it is 2, from the .sai.
                EXPECT_EQ(session.document.splitCount(0), c.splits);
            } else {
                // A .vti load is recognised by the comment that noiseInstrument stored on it.
                EXPECT_EQ(rootComment(session), "from vti");
            }
        }
        // The legacy flag is set by a legacy attempt even when it fails: the "refused sbi" case
        // expects false from the load and true here.
        EXPECT_EQ(session.lastLoadWasLegacy(), c.legacy);
        // Only the "refused sbi" case names a file; its message quotes the directory joined to the
        // file name.
        if (std::string(c.refusedFile) != "") {
            EXPECT_EQ(session.lastLoadMessage(),
                      "'" + directory + "/" + c.refusedFile +
                          "' - Legacy instrument names a sample file that is not a plain ASCII name");
        }
    }
}

// A directory whose name ends in .Spk is a sound package. Loading from it fails without reading
// Organ.vti there, and the document of the earlier load stays in place.
TEST_F(LoadingSessionTest, SoundPackageDirectoryIsNotReadAndKeepsTheDocument) {
    scratch.write("lib/Organ.vti", noiseInstrument("organ"));
    scratch.write("pack.Spk/Organ.vti", noiseInstrument("packaged"));
    ASSERT_TRUE(session.loadInstrumentFile("Organ", scratch.file("lib"), scratch.file("lib"), false));

    EXPECT_FALSE(
        session.loadInstrumentFile("Organ", scratch.file("pack.Spk"), scratch.file("pack.Spk"), false));
    EXPECT_EQ(rootComment(session), "organ");
    // The suffix is matched in any case and with a trailing backslash; "/sounds/spk" has no dot
    // before spk and is not a package.
    EXPECT_TRUE(isSoundPackage("D:\\Sounds\\Bank.SPK\\"));
    EXPECT_FALSE(isSoundPackage("/sounds/spk"));
}

// 0x10000 words is the largest allowed definition. One word more gives the message, which shows
// the size in bytes: 0x10001 words times 2 is 0x20002.
TEST(DefinitionSizeTest, AllowsAtMost64KWords) {
    EXPECT_EQ(definitionSizeError("/lib/Big", 0x10000), "");
    EXPECT_EQ(definitionSizeError("/lib/Big", 0x10001),
              "Instrument '/lib/Big' has a definition size greater than 64kwords (0x20002) - Not allowed! "
              "Reduce layer or split");
}

// With a volume tuning of +6 dB, the loudest split (-3 dB) can only reach 0 dB, so both splits
// rise by 3 dB and keep their difference.
TEST_F(LoadingSessionTest, DrumVolumeIsLimitedByTheLoudestSplit) {
    // Noise splits keep their place on the older chips only.
    session.beginCompilation("SNDB");
    scratch.write("Drum.vti",
                  test::instrumentXml(test::layerXml(
                      test::splitXml("Noise", 1, 60, R"(<Mixer Volume="-10" Pan="0" AutoFx="0"/>)") +
                      test::splitXml("Noise", 61, 127, R"(<Mixer Volume="-3" Pan="0" AutoFx="0"/>)"))));
    ASSERT_TRUE(session.loadInstrumentFile("Drum", scratch.path(), scratch.path(), false));

    // Only the volume field is set; the other tests set only the fields they check.
    TuningRecord tuning;
    tuning.volume = 6;
    session.applyTuning(tuning);
    // Both rise by 3 dB only. The chip's mixer levels come in 0.375 dB steps: -7 dB is stored as the
    // -7.125 dB the chip plays (19 steps down).
    EXPECT_EQ(session.document.getValue(0, 0, "Mixer", noIndex, "Volume"), "-7.125");
    EXPECT_EQ(session.document.getValue(0, 1, "Mixer", noIndex, "Volume"), "0");
}

// The coarse and fine tuning of the record are added to each of the four FM operators. Operator n
// has coarse n and fine 10, so the expected values are n - 2 and 10 + 5 = 15.
TEST_F(LoadingSessionTest, DrumTuningReachesTheFourFmOperators) {
    std::string operators;
    for (int n = 1; n <= 4; ++n)
        operators += "<FM_Operator" + std::to_string(n) + " CoarseTune=\"" + std::to_string(n) +
                     "\" FineTune=\"10\"/>";
    // FM splits keep their place on the older chips only.
    session.beginCompilation("SNDB");
    scratch.write("Bell.vti", test::instrumentXml(test::layerXml(test::splitXml("FM", 1, 127, operators))));
    ASSERT_TRUE(session.loadInstrumentFile("Bell", scratch.path(), scratch.path(), false));

    TuningRecord tuning;
    tuning.coarseTune = -2;
    tuning.fineTune = 5;
    session.applyTuning(tuning);
    for (int n = 1; n <= 4; ++n) {
        const std::string element = "FM_Operator" + std::to_string(n);
        EXPECT_EQ(session.document.getValue(0, 0, element, noIndex, "CoarseTune"), std::to_string(n - 2))
            << element;
        EXPECT_EQ(session.document.getValue(0, 0, element, noIndex, "FineTune"), "15") << element;
    }
}

// Sample paths in the document are resolved against the instrument's directory and matched to
// files on disk regardless of case, so "..\\samples\\tone.WAV" from inst/ reaches
// samples/Tone.wav.
TEST_F(LoadingSessionTest, SamplesEnterThePoolUnderTheirHostPath) {
    scratch.write("samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    // Saved on another system: a relative sample directory with the other separator, the file named in
    // another case.
    scratch.write("inst/Lead.vti", test::instrumentXml(test::layerXml(
                                       test::sampleSplitXml("..\\samples", "tone.WAV", 1, 60) +
                                       test::sampleSplitXml("../samples", "Gone.wav", 61, 127))));
    ASSERT_TRUE(session.loadInstrumentFile("Lead", scratch.file("inst"), scratch.file("inst"), false));

    // The load succeeds with a sample missing; the document then differs from its file.
    EXPECT_TRUE(session.document.modified());
    // The missing Gone.wav still takes a pool entry, so the pool has two records; the loop frames
    // checked below are those stored for the Tone.wav entry.
    ASSERT_EQ(session.pool.size(), 2);
    const int tone = session.pool.findSample(scratch.file("samples/Tone.wav"));
    ASSERT_GE(tone, 0);
    EXPECT_EQ(session.pool.record(tone).usage.left.lastLoopedSample, 99);
    EXPECT_EQ(session.pool.record(tone).usage.left.firstLoopedSample, 10);

    // The compiler names the sample as the document spells it.
    const PoolSampleView view(session.pool, session.document, session.loadedDirectory());
    EXPECT_EQ(view.findSample("..\\samples\\tone.WAV"), tone);
    EXPECT_EQ(view.findSample("..\\samples\\Other.wav"), -1);
}

// A sample is checked again on every load, not remembered from an earlier one. After the file is
// rewritten with fewer frames, the same loop end is reported as out of range.
TEST_F(LoadingSessionTest, ASampleShortenedBetweenLoadsIsMeasuredAgain) {
    // The split's loop ends at frame 99: within 200 frames, beyond 50 (a file without a loop counts 8
    // frames more).
    scratch.write("Lead.vti", test::instrumentXml(test::layerXml(test::sampleSplitXml(".", "Tone.wav"))));
    // Reloads Lead and looks for the out-of-range note in the conversion report of that load only.
    const auto endPointNoted = [this] {
        EXPECT_TRUE(session.loadInstrumentFile("Lead", scratch.path(), scratch.path(), false));
        return session.conversionReport().details.find("End point goes beyond end of sample") !=
               std::string::npos;
    };
    scratch.write("Tone.wav", test::silentPcm16Wav(200));
    EXPECT_FALSE(endPointNoted());
    // A second load of the unchanged 200-frame file must still give no note.
    EXPECT_FALSE(endPointNoted());
    scratch.write("Tone.wav", test::silentPcm16Wav(50));
    EXPECT_TRUE(endPointNoted());
}

// The view must not keep a pool index it found before the pool was cleared. After B and A are
// added again in the other order, B is at 0 and A at 1.
TEST_F(LoadingSessionTest, ASampleFoundBeforeThePoolWasClearedIsLookedUpAgain) {
    SamplePool pool;
    const InstrumentDocument document;
    const std::string directory = scratch.path();
    const PoolSampleView view(pool, document, directory);
    ASSERT_TRUE(pool.addSample(scratch.file("A.wav")));
    ASSERT_TRUE(pool.addSample(scratch.file("B.wav")));
    EXPECT_EQ(view.findSample("B.wav"), 1);
    // The file name is matched regardless of case, as with document paths.
    EXPECT_EQ(view.findSample("b.WAV"), 1);

    pool.clear();
    EXPECT_EQ(view.findSample("B.wav"), -1);
    ASSERT_TRUE(pool.addSample(scratch.file("B.wav")));
    ASSERT_TRUE(pool.addSample(scratch.file("A.wav")));
    EXPECT_EQ(view.findSample("B.wav"), 0);
    EXPECT_EQ(view.findSample("A.wav"), 1);
}

// The view reads the directory string at each lookup, so reassigning it changes which pool entry
// the same relative path finds. The string must therefore outlive the view.
TEST_F(LoadingSessionTest, TheSamePathFromAnotherDirectoryFindsThatDirectorysSample) {
    SamplePool pool;
    const InstrumentDocument document;
    std::string directory = scratch.file("one");
    const PoolSampleView view(pool, document, directory);
    ASSERT_TRUE(pool.addSample(scratch.file("one/A.wav")));
    ASSERT_TRUE(pool.addSample(scratch.file("two/A.wav")));
    EXPECT_EQ(view.findSample("A.wav"), 0);
    directory = scratch.file("two");
    EXPECT_EQ(view.findSample("A.wav"), 1);
    directory = scratch.file("three");
    // No pool entry lies under directory three, so the lookup gives -1.
    EXPECT_EQ(view.findSample("A.wav"), -1);
}

// The highest pitch shift of a split adds the rate ratio to the 48 kHz base in semitones, the
// coarse and fine tuning, the modulation amounts and the keys above the unity note, as the sum
// checked below sets out.
TEST_F(LoadingSessionTest, PitchShiftOfASplitCountsRateTuningModulationAndKeys) {
    scratch.write(
        "Up.vti",
        test::instrumentXml(test::layerXml(test::splitXml(
            "Sample", 1, 120,
            R"(<Wave SampleName="a.wav" SamplePath="" SampleRate="96000" UnityNote="60" CoarseTune="2" )"
            R"(FineTune="50" LFO1Amount="-1" Env3Amount="-4" KbdType="Standard"/>)"))));
    ASSERT_TRUE(session.loadInstrumentFile("Up", scratch.path(), scratch.path(), false));
    // 12 (one octave above 48 kHz) + 2 + 0.5 + 0.5 + 0 + (114 - 60).
    EXPECT_DOUBLE_EQ(DocumentSampleView(session.document, session.loadedDirectory()).highestPitchShift(0, 0),
                     69.0);
}

// Passing no output vector measures the instrument. Writing it afterwards must give the same word
// count and exactly that many words. Both splits share Tone.wav, so the pool holds one sample.
TEST_F(LoadingSessionTest, MeasuredAndEmittedDefinitionsAgree) {
    scratch.write("samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    scratch.write("Duo.vti",
                  test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "Tone.wav", 1, 60) +
                                                     test::sampleSplitXml("samples", "Tone.wav", 61, 127))));
    ASSERT_TRUE(session.loadInstrumentFile("Duo", scratch.path(), scratch.path(), false));
    EXPECT_EQ(session.pool.size(), 1);

    const int measured = session.compileInstrument(nullptr, 0);
    ASSERT_GT(measured, 0);
    std::vector<std::uint16_t> words;
    EXPECT_EQ(session.compileInstrument(&words, 0x1234), measured);
    EXPECT_EQ(words.size(), static_cast<std::size_t>(measured));
}

// The instrument part measures an instrument at one address and writes it at another; writing the
// compiled instrument again must give exactly what compiling it afresh there gives.
TEST_F(LoadingSessionTest, CompiledInstrumentWrittenAtAnotherAddressMatchesAFreshCompile) {
    scratch.write("samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    scratch.write("Duo.vti",
                  test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "Tone.wav", 1, 60) +
                                                     test::sampleSplitXml("samples", "Tone.wav", 61, 127)) +
                                      test::layerXml(test::splitXml("Noise", 1, 127, "<Mixer Volume=\"-3\"/>"))));
    ASSERT_TRUE(session.loadInstrumentFile("Duo", scratch.path(), scratch.path(), false));

    // The first compile places the instrument at 0x0100; writeCompiledInstrument then writes that
    // compiled result again at 0x2345 without compiling anew.
    std::vector<std::uint16_t> first;
    ASSERT_GT(session.compileInstrument(&first, 0x0100), 0);
    std::vector<std::uint16_t> rewritten;
    const int words = session.writeCompiledInstrument(rewritten, 0x2345);
    std::vector<std::uint16_t> fresh;
    EXPECT_EQ(session.compileInstrument(&fresh, 0x2345), words);
    EXPECT_EQ(rewritten, fresh);
    // The split pointers follow the address.
    EXPECT_NE(rewritten, first);
}

// Loading passes the attributes of the instrument, layer, split and split-element levels, and the
// envelope structure, to the compiler. Each is checked through the definition or set it reaches.
TEST_F(LoadingSessionTest, LoadingReplaysTheAttributesOfEveryLevelIntoTheCompiler) {
    // Noise splits keep their place on the older chips only.
    session.beginCompilation("SNDB");
    std::string envelope = "<Envelope1>";
    for (int segment = 0; segment < 6; ++segment)
        envelope += R"(<Segment Level="0.5" Rate="0.9"/>)";
    envelope += "</Envelope1>";
    // The layer is written out in full here so that it can carry the Trigger and
    // KeyOffSplitSelection attributes, which layerXml does not set.
    scratch.write(
        "Levels.vti",
        test::instrumentXml("<Layer Trigger=\"Note on\" KeyOffSplitSelection=\"Note on velocity\">" +
                                test::splitXml("Noise", 1, 60, R"(<Amplifier Volume="0"/>)" + envelope) +
                                test::splitXml("Noise", 61, 127, R"(<Amplifier Volume="-96"/>)") +
                                "<KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/></Layer>",
                            "NoLegato=\"1\""));
    ASSERT_TRUE(session.loadInstrumentFile("Levels", scratch.path(), scratch.path(), false));

    InstrumentCompiler& compiler = session.compiler;
    // Root: "NoLegato" sets Mn of the first split definition.
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("Mn"), 1);
    // Layer: "Note on velocity" is split selection 2.
    EXPECT_EQ(compiler.layerDefinition(0)->getParameter("KofSplit"), 2);
    // Split: "StartNote" 61 is stored as 60.
    EXPECT_EQ(compiler.splitDefinition(1)->getParameter("StartNote"), 60);
    // Split element: 0 dB is full amplitude 255; -96 dB is floor(sqrt(10^-4.8) * 255 + 0.5) = 1.
    EXPECT_EQ(compiler.splitSet(0)->getBlockParameter("MA1(Vol)", "Amplitude"), 255);
    EXPECT_EQ(compiler.splitSet(1)->getBlockParameter("MA1(Vol)", "Amplitude"), 1);
    // Structure: the chip envelope has as many segments as the document's (a split without the
    // envelope keeps only the initial level).
    EXPECT_EQ(compiler.envelopeSegmentCount(0, 0, 1), 6);
    EXPECT_EQ(compiler.envelopeSegmentCount(0, 1, 1), 1);
}

// Adds a registry, its directory list, a compilation record and the captured progress values to
// the session fixture.
class LoadInstrumentsTest : public LoadingSessionTest {
  protected:
    // Registers an instrument with the same name for the file and for the entry, in the directory
    // that directories.add returns for it.
    RegistryEntry& add(const std::string& name, const std::string& directory) {
        return registry.registerInstrument(name, name, directories.add(directory), 0);
    }

    InstrumentRegistry registry;
    DirectoryList directories;
    CompilationRecord table;
    std::vector<double> progress;
};

// Three entries: one loads, one has no file, one is a legacy file the import refuses. In the shown
// tests the result equals the number of load error lines: here 1 for Missing plus 2 for Old gives
// 3.
TEST_F(LoadInstrumentsTest, RecordsLoadErrorsAndSizesEveryEntry) {
    scratch.write("lib/Good.vti", noiseInstrument("good"));
    scratch.write("lib/Old.sbi", refusedLegacy());
    const std::string lib = scratch.file("lib");
    RegistryEntry& good = add("Good", lib);
    RegistryEntry& missing = add("Missing", lib);
    RegistryEntry& old = add("Old", lib);

    LoadingRequest request;
    request.firstWord = 0x100;
    request.record = &table;
    request.progress = [this](double value) { progress.push_back(value); };
    // Progress goes into the 0.4 to 0.6 part of the whole, one value per entry, failed entries
    // included. After the first of three entries it is (1/3 + 2) / 5, about 0.467.
    EXPECT_EQ(session.loadInstruments(registry, directories, request), 3);

    EXPECT_EQ(
        registry.loadErrors,
        (std::vector<std::string>{
            "'" + lib + "/Missing' - Error while loading instrument .vti",
            "'" + lib + "/Old' - Error while loading instrument .vti",
            "'" + lib + "/Old.sbi' - Legacy instrument names a sample file that is not a plain ASCII name"}));
    // Only Good has a size, so the part length equals its size. The record still counts all three
    // entries.
    EXPECT_TRUE(good.loaded);
    EXPECT_GT(good.size, 0);
    EXPECT_FALSE(missing.loaded);
    EXPECT_EQ(missing.size, 0);
    EXPECT_EQ(old.size, 0);
    EXPECT_EQ(registry.partLength, static_cast<std::uint32_t>(good.size));
    EXPECT_EQ(progress, (std::vector<double>{(1.0 / 3 + 2) / 5, (2.0 / 3 + 2) / 5, (3.0 / 3 + 2) / 5}));
    EXPECT_EQ(table.instrumentCount(), 3);
}

// A VTI file that is there but cannot be used says why, after the entry's own line.
TEST_F(LoadInstrumentsTest, AnUnusableVtiFileSaysWhy) {
    const std::string lib = scratch.file("lib");
    std::string splits;
    for (int split = 0; split < 128; ++split)
        splits += "<Split/>";
    scratch.write("lib/Broken.vti", "<instrument Version=\"2.03\"><Layer>");
    // Each Split element here is empty; the split count alone makes the file unusable.
    scratch.write("lib/Crowded.vti", "<instrument Version=\"2.03\"><Layer>" + splits + "</Layer></instrument>");
    (void)add("Broken", lib);
    (void)add("Crowded", lib);
    (void)session.loadInstruments(registry, directories, LoadingRequest{});
    EXPECT_EQ(registry.loadErrors,
              (std::vector<std::string>{
                  "'" + lib + "/Broken' - Error while loading instrument .vti",
                  "XML error in " + lib + "/Broken.vti, line 1, column 34: Start-end tags mismatch",
                  "'" + lib + "/Crowded' - Error while loading instrument .vti",
                  "Instrument file " + lib + "/Crowded.vti has 128 splits in layer 1; a layer holds at most 127"}));
}

// A sample that no reader accepts gives one error line per file, although Broken.wav is used by
// two splits. The instrument still loads and gets its size.
TEST_F(LoadInstrumentsTest, SampleFileThatNoReaderAcceptsIsALoadError) {
    scratch.write("lib/samples/Good.wav", test::silentPcm16Wav(200, {}, 48000));
    scratch.write("lib/samples/Broken.wav", "this is no sample file");
    scratch.write("lib/Kit.vti", test::instrumentXml(
                                     test::layerXml(test::sampleSplitXml("samples", "Good.wav", 1, 40) +
                                                    test::sampleSplitXml("samples", "Broken.wav", 41, 80) +
                                                    test::sampleSplitXml("samples", "Broken.wav", 81, 127))));
    const std::string lib = scratch.file("lib");
    RegistryEntry& kit = add("Kit", lib);

    // One error line, so the result is 1.
    EXPECT_EQ(session.loadInstruments(registry, directories, {}), 1);
    EXPECT_EQ(registry.loadErrors, std::vector<std::string>{"'" + lib +
                                                            "/samples/Broken.wav' - Sample file of "
                                                            "instrument '" +
                                                            lib + "/Kit' cannot be read"});
    // The instrument itself was read and sized.
    EXPECT_TRUE(kit.loaded);
    EXPECT_GT(kit.size, 0);
}

// An instrument that does not load has no adaptation notes: none of those of the instrument before it.
TEST_F(LoadInstrumentsTest, AnInstrumentThatDoesNotLoadHasNoAdaptationNotes) {
    scratch.write("lib/samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    // Tuned four octaves up: more transposition than the target allows, which the adaptation notes.
    std::string noted = test::sampleSplitXml("samples", "Tone.wav");
    // The 14 characters replaced are exactly CoarseTune="0", which becomes a tuning of four
    // octaves up.
    noted.replace(noted.find("CoarseTune=\"0\""), 14, "CoarseTune=\"48\"");
    scratch.write("lib/Noted.vti", test::instrumentXml(test::layerXml(noted)));
    scratch.write("lib/Broken.vti", "<instrument Version=\"2.03\"><Layer>");
    (void)add("Noted", scratch.file("lib"));
    (void)add("Missing", scratch.file("lib"));
    (void)add("Broken", scratch.file("lib"));
    Diagnostics diagnostics;
    LoadingRequest request;
    request.diagnostics = &diagnostics;
    // Missing gives one error line and Broken gives two, so the result is 3.
    EXPECT_EQ(session.loadInstruments(registry, directories, request), 3);
    std::vector<std::string> lines = diagnostics.formatNotes.texts();
    lines.insert(lines.end(), diagnostics.compatibilityIssues.texts().begin(),
                 diagnostics.compatibilityIssues.texts().end());
    ASSERT_FALSE(lines.empty()) << "the first instrument has notes";
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("Missing")) << line;
        EXPECT_FALSE(line.starts_with("Broken")) << line;
    }
    // Only Noted is counted as an instrument with format notes or conversion details.
    EXPECT_EQ(diagnostics.formatNoteInstruments + diagnostics.conversionDetailInstruments, 1);
}

// Loading with a second session gives what one session gives: the registry, the load errors, the
// adaptation notes, the records and reports, and the pool with its samples in the same order. The
// entries mix instruments that share samples, a missing and an unreadable one, legacy files the import
// takes or refuses, an unreadable sample and adaptation notes, so that the second session meets each.
TEST(LoadInstrumentsWithSecondSessionTest, GivesWhatOneSessionGives) {
    // lines holds the result, each entry, the part length, the errors, the diagnostics and both
    // reports; pool holds each pool sample's path and usage, in pool order.
    struct Outcome {
        std::vector<std::string> lines;
        std::vector<std::string> pool;
    };
    const auto loadAll = [](bool secondSession) {
        test::ScratchDirectory scratch;
        scratch.write("lib/samples/A.wav", test::silentPcm16Wav(300, {}, 48000));
        scratch.write("lib/samples/B.wav", test::silentPcm16Wav(500, {}, 44100));
        scratch.write("lib/samples/C.wav", test::silentPcm16Wav(700, {}, 48000));
        scratch.write("lib/samples/Broken.wav", "this is no sample file");
        std::string noted = test::sampleSplitXml("samples", "C.wav", 1, 60);
        noted.replace(noted.find("CoarseTune=\"0\""), 14, "CoarseTune=\"48\"");
        // Write order does not matter: the registry order below decides the load order.
        const std::vector<std::pair<std::string, std::string>> files{
            {"One.vti", test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "A.wav", 1, 60) +
                                                           test::sampleSplitXml("samples", "B.wav", 61, 127)))},
            {"Two.vti", test::instrumentXml(test::layerXml(noted + test::sampleSplitXml("samples", "A.wav", 61, 127)))},
            {"Three.vti", test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "Broken.wav", 1, 127)))},
            {"Broken.vti", "<instrument Version=\"2.03\"><Layer>"},
            {"Keys.sbi", twoSplitLegacy()},
            {"Old.sbi", refusedLegacy()},
            {"Four.vti", test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "C.wav", 1, 127)))},
            {"Noise.vti", noiseInstrument("noise")},
            {"Five.vti", test::instrumentXml(test::layerXml(test::sampleSplitXml("samples", "B.wav", 1, 127)) +
                                             test::layerXml(test::sampleSplitXml("samples", "A.wav", 1, 127)))},
        };
        for (const auto& [name, content] : files)
            scratch.write("lib/" + name, content);
        InstrumentRegistry registry;
        DirectoryList directories;
        const int lib = directories.add(scratch.file("lib"));
        for (const char* name : {"One", "Two", "Three", "Missing", "Broken", "Keys", "Old", "Four", "Noise", "Five"})
            (void)registry.registerInstrument(name, name, lib, 0);
        LoadingSession session;
        session.beginCompilation("SNDF");
        Diagnostics diagnostics;
        LoadingRequest request;
        request.firstWord = 0x100;
        request.diagnostics = &diagnostics;
        request.record = &session.record;
        request.secondSession = secondSession;
        const int result = session.loadInstruments(registry, directories, request);

        // Texts with the scratch directory's name taken out.
        const std::string base = scratch.file("");
        const auto plain = [&base](std::string text) {
            for (std::size_t at = text.find(base); at != std::string::npos; at = text.find(base))
                text.replace(at, base.size(), "<dir>/");
            return text;
        };
        Outcome outcome;
        outcome.lines.push_back("result " + std::to_string(result));
        for (int index = 0; index < registry.count(); ++index) {
            const RegistryEntry& entry = registry.entry(index);
            outcome.lines.push_back(entry.name + " " + std::to_string(entry.loaded) + " " + std::to_string(entry.size) +
                                    " " + std::to_string(entry.pageEstimate));
        }
        outcome.lines.push_back("part " + std::to_string(registry.partLength));
        for (const std::string& error : registry.loadErrors)
            outcome.lines.push_back(plain(error));
        for (const LineList* list : {&diagnostics.formatNotes, &diagnostics.compatibilityIssues,
                                     &diagnostics.conversionDetails})
            for (const std::string& line : list->texts())
                outcome.lines.push_back(plain(line));
        // Both reports are composed from the session's record against a bank directory inside the
        // scratch directory.
        outcome.lines.push_back(plain(composeInstrumentReport(session.record, scratch.file("bank"), directories)));
        outcome.lines.push_back(plain(composeSampleReport(session.record, scratch.file("bank"))));
        for (int index = 0; index < session.pool.size(); ++index) {
            const SampleRecord& record = session.pool.record(index);
            outcome.pool.push_back(plain(record.properties.path) + " " +
                                   std::to_string(record.usage.left.firstUsedSample) + " " +
                                   std::to_string(record.usage.left.lastUsedSample) + " " +
                                   std::to_string(record.usage.left.maxPitch));
        }
        return outcome;
    };
    // The single session is the reference; the second-session run must match it line for line and
    // sample for sample.
    const Outcome alone = loadAll(false);
    const Outcome helped = loadAll(true);
    EXPECT_EQ(helped.lines, alone.lines);
    EXPECT_EQ(helped.pool, alone.pool);
    // The fixture does what it is for.
    ASSERT_GE(alone.pool.size(), 4u);
    EXPECT_EQ(alone.lines.front(), "result 6");
}

// The stop poll is asked between entries. Once A has been sized it answers true, so B is never
// started and the result is -1.
TEST_F(LoadInstrumentsTest, AbortAskedAfterAnInstrumentStopsBeforeTheNext) {
    scratch.write("lib/A.vti", noiseInstrument("a"));
    scratch.write("lib/B.vti", noiseInstrument("b"));
    RegistryEntry& first = add("A", scratch.file("lib"));
    RegistryEntry& second = add("B", scratch.file("lib"));

    LoadingRequest request;
    // The abort comes once the first instrument has been sized.
    request.stopRequested = [&first] { return first.size > 0; };
    EXPECT_EQ(session.loadInstruments(registry, directories, request), -1);
    EXPECT_TRUE(first.loaded);
    EXPECT_GT(first.size, 0);
    EXPECT_FALSE(second.loaded);
    EXPECT_EQ(second.size, 0);
}

// An abort asked while an instrument of many splits compiles stops it between two of its splits, and
// leaves the registry and the record as an abort asked just before that instrument would.
TEST_F(LoadInstrumentsTest, AbortAskedInsideAnInstrumentStopsBetweenItsSplits) {
    scratch.write("lib/samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    scratch.write("lib/Big.vti", test::manySplitInstrument(4, 100, "samples", "Tone.wav"));
    scratch.write("lib/B.vti", noiseInstrument("b"));
    RegistryEntry& big = add("Big", scratch.file("lib"));
    RegistryEntry& second = add("B", scratch.file("lib"));

    int polls = 0;
    LoadingRequest request;
    request.record = &table;
    request.progress = [this](double value) { progress.push_back(value); };
    // The fifth poll asks for the stop, which falls inside Big's 400 splits.
    request.stopRequested = [&polls] { return ++polls >= 5; };
    EXPECT_EQ(session.loadInstruments(registry, directories, request), -1);
    // Each replay of the instrument asks once more after the stop, but the 400 splits are not gone
    // through.
    EXPECT_LT(polls, 10);
    EXPECT_TRUE(session.compileStopped());
    for (const RegistryEntry* entry : {&big, &second}) {
        EXPECT_FALSE(entry->loaded);
        EXPECT_EQ(entry->size, 0);
        EXPECT_EQ(entry->pageEstimate, 0);
    }
    // No error lines, no part length, no record entries and no progress remain, as if the stop had
    // come before Big began.
    EXPECT_TRUE(registry.loadErrors.empty());
    EXPECT_EQ(registry.partLength, 0u);
    EXPECT_EQ(table.instrumentCount(), 0);
    EXPECT_TRUE(progress.empty());

    // Without the abort the same instrument loads whole, and the poll is no longer in effect afterwards.
    polls = 0;
    // This poll never asks to stop. More than 400 polls shows that it is asked at least once per
    // split, and the result 0 means no load errors.
    request.stopRequested = [&polls] { return ++polls < 0; };
    EXPECT_EQ(session.loadInstruments(registry, directories, request), 0);
    EXPECT_TRUE(big.loaded);
    EXPECT_GT(big.size, 400);
    EXPECT_GT(polls, 400);
    // The stopped state of the earlier run is cleared by this full run.
    EXPECT_FALSE(session.compileStopped());
}

} // namespace
} // namespace vtb

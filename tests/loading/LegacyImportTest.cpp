// Legacy binary instruments (".sbi", ".sai") found by the loader where no VTI file exists: imported,
// adapted, saved as a VTI file beside them and compiled. The files are laid out word by word below.

#include "instrument/LegacyImport.h"
#include "compiler/loading/LoadingSession.h"
#include "instrument/TargetAdaptation.h"
#include "platform/FileQueries.h"

#include "support/LegacyInstrumentBytes.h"
#include "support/ScratchDirectory.h"
#include "support/SmpFiles.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::legacyInstrument;
using test::legacySampleEntry;
using test::legacyTable;

using test::definition;
using test::fmArea;
using test::join;
using test::sampleArea;
using test::sndaSampleArea;

// Three splits over the keys 0..59, 60..127 and 30..90 (definition fields): the third overlaps both
// others and goes into a layer of its own. Areas at words 9 (Sample), 36 (FM) and 68 (Sample).
std::vector<int> threeSplitWords(int fmPage) {
    return join({definition(0, 59, 9, false, true), definition(60, 127, 36), definition(30, 90, 68, true),
                 sampleArea(), fmArea(fmPage), sampleArea()});
}

class LegacyImportTest : public ::testing::Test {
  protected:
    explicit LegacyImportTest(const char* target = "SNDB") { session.beginCompilation(target); }

    std::string value(int layer, int split, std::string_view element, std::string_view attribute) const {
        return session.document.getValue(layer, split, element, noIndex, attribute);
    }

    test::ScratchDirectory scratch;
    LoadingSession session;
};

TEST_F(LegacyImportTest, SbiFileIsImportedSavedAsVtiAndCompiled) {
    scratch.write("bank/Keys.sbi",
                  legacyInstrument(legacySampleEntry("LOW", "wav", 0) + legacySampleEntry("PIANO1", "SMP", 2),
                                   legacyTable(0, 0, {{10, 5}, {100, 20}}), threeSplitWords(0x10)));
    scratch.write("bank/LOW.wav", test::silentPcm16Wav(400, test::samplerChunk({}, 48), 22050));
    scratch.write("bank/PIANO1.SMP", test::smpFile(10, 100, 0, 72, 32000));

    ASSERT_TRUE(session.loadInstrumentFile("Keys", scratch.file("bank"), scratch.file("bank"), false))
        << session.lastLoadMessage();

    // Two layers: the first two splits side by side, the overlapping third alone.
    ASSERT_EQ(session.document.layerCount(), 2);
    ASSERT_EQ(session.document.splitCount(0), 2);
    ASSERT_EQ(session.document.splitCount(1), 1);
    struct Expected {
        int layer, split;
        const char* algorithm;
        const char* startNote;
        const char* endNote;
    };
    for (const Expected& split : {Expected{0, 0, "Sample", "1", "59"}, Expected{0, 1, "FM", "61", "127"},
                                  Expected{1, 0, "Sample", "31", "90"}}) {
        SCOPED_TRACE(split.layer * 10 + split.split);
        EXPECT_EQ(value(split.layer, split.split, "", "Algorithm"), split.algorithm);
        EXPECT_EQ(value(split.layer, split.split, "", "StartNote"), split.startNote);
        EXPECT_EQ(value(split.layer, split.split, "", "EndNote"), split.endNote);
        // The velocities the definitions give (1..127), not the empty range of a new compiler split.
        EXPECT_EQ(value(split.layer, split.split, "", "MaxVel"), "127");
    }

    // Rate and unity note from the WAV file; the .SMP sample converted and played as WAV.
    EXPECT_EQ(value(0, 0, "Wave", "SampleName"), "LOW.wav");
    EXPECT_EQ(value(0, 0, "Wave", "SampleRate"), "22050");
    EXPECT_EQ(value(0, 0, "Wave", "UnityNote"), "48");
    EXPECT_EQ(value(1, 0, "Wave", "SampleName"), "PIANO1.wav");
    EXPECT_EQ(value(1, 0, "Wave", "UnityNote"), "72");
    EXPECT_TRUE(isFile(scratch.file("bank/PIANO1.wav")));

    // The keyboard table of split 0, (0,5) (10,5) (100,20) (127,20) clipped to its keys 1..59, starts
    // the layer's first table.
    EXPECT_EQ(session.document.getValue(0, noIndex, "KbdTable1", 0, "Key"), "1");
    EXPECT_EQ(session.document.getValue(0, noIndex, "KbdTable1", 1, "Key"), "10");
    EXPECT_EQ(session.document.getValue(0, noIndex, "KbdTable1", 2, "Key"), "59");

    const ConversionReport& report = session.conversionReport();
    EXPECT_TRUE(report.smpConverted);
    EXPECT_TRUE(report.fmWaveformReplaced);
    EXPECT_FALSE(report.differentFxSends);

    // Saved beside the legacy file; the next load reads that file.
    ASSERT_TRUE(isFile(scratch.file("bank/Keys.VTI")));
    EXPECT_NE(scratch.read("bank/Keys.VTI").find("Size="), std::string::npos);
    EXPECT_GT(session.compileInstrument(nullptr, 0), 0);
    ASSERT_TRUE(session.loadInstrumentFile("Keys", scratch.file("bank"), scratch.file("bank"), false));
    EXPECT_FALSE(session.lastLoadWasLegacy());
}

TEST_F(LegacyImportTest, SaiSamplesAreFoundInTheExtraDirectoryOrTakenAsMissing) {
    // Two splits side by side: keys 1..63 play FLUTE.wav (only in the extra directory), 64..127 GONE.wav
    // (nowhere). Areas at words 6 and 30.
    const std::string legacy = scratch.write(
        "inst/Wind.sai",
        legacyInstrument(
            legacySampleEntry("FLUTE", "wav", 0) + legacySampleEntry("GONE", "wav", 1), "",
            join({definition(0, 63, 6), definition(63, 127, 30, true), sndaSampleArea(), sndaSampleArea()})));
    scratch.write("extra/FLUTE.wav", test::silentPcm16Wav(300, {}, 32000));

    // The compile pipeline imports without `strict`: the missing sample is the pool's to report.
    ASSERT_TRUE(session.loadInstrumentFile("Wind", scratch.file("inst"), scratch.file("extra"), false))
        << session.lastLoadMessage();
    ASSERT_EQ(session.document.layerCount(), 1);
    ASSERT_EQ(session.document.splitCount(0), 2);
    EXPECT_EQ(value(0, 0, "Wave", "SamplePath"), scratch.file("extra"));
    EXPECT_EQ(value(0, 0, "Wave", "SampleRate"), "32000");
    // No "MidiUnityNote" in the file.
    EXPECT_EQ(value(0, 0, "Wave", "UnityNote"), "60");
    EXPECT_EQ(value(0, 1, "Wave", "SampleName"), "GONE.wav");
    EXPECT_EQ(value(0, 1, "Wave", "SampleRate"), "48000");
    EXPECT_EQ(value(0, 1, "Wave", "UnityNote"), "60");
    EXPECT_TRUE(isFile(scratch.file("inst/Wind.VTI")));

    // With `strict` the missing sample fails the import, naming the legacy file.
    LoadingSession other;
    other.beginCompilation("SNDA");
    TargetAdaptation adaptation;
    LegacyImportReport report;
    EXPECT_FALSE(importLegacyInstrument(other.document, other.compiler, adaptation,
                                        {legacy, true, scratch.file("extra"), ""}, report));
    EXPECT_NE(report.message.find(legacy), std::string::npos) << report.message;
    EXPECT_NE(report.message.find("GONE.wav"), std::string::npos) << report.message;
}

TEST_F(LegacyImportTest, ExistingVtiFileIsLoadedAndNeverOverwritten) {
    scratch.write("inst/Wind.sai",
                  legacyInstrument("", "", join({definition(0, 127, 3, true), sndaSampleArea()})));
    // Not a readable instrument: the legacy file is imported for this compilation but not saved over it.
    scratch.write("inst/Wind.vti", "<instrument");
    ASSERT_TRUE(session.loadInstrumentFile("Wind", scratch.file("inst"), scratch.file("inst"), false));
    EXPECT_EQ(scratch.read("inst/Wind.vti"), "<instrument");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("inst/Wind.VTI")));
}

// Reads a legacy file into `compiler`, made for `target`.
void readInto(InstrumentCompiler& compiler, const char* target, const std::string& file, LegacyFindings& findings) {
    ASSERT_TRUE(compiler.setTargetFormat(target));
    LegacyImportReport report;
    ASSERT_TRUE(readLegacyFile(compiler, file, false, "", findings, report)) << report.message;
}

// The findings of the decoding and the FM waveform the blocks keep, for the waveform pages and effect
// sends of a file with a Sample and an FM split.
struct FindingCase {
    const char* name;
    int fmPage;
    int fxSends;
    bool waveformReplaced;
    bool differentSends;
    int keptPar;
};

class LegacyFindingsTest : public ::testing::TestWithParam<FindingCase> {};

TEST_P(LegacyFindingsTest, WaveformPagesAndEffectSends) {
    const FindingCase& item = GetParam();
    test::ScratchDirectory scratch;
    const std::string file =
        scratch.write("Organ.sbi", legacyInstrument("", "",
                                                    join({definition(0, 59, 6), definition(59, 127, 33, true),
                                                          sampleArea(item.fxSends), fmArea(item.fmPage)})));
    InstrumentCompiler compiler;
    LegacyFindings findings;
    ASSERT_NO_FATAL_FAILURE(readInto(compiler, "SNDB", file, findings));
    ASSERT_EQ(compiler.totalSplitCount(), 2);
    EXPECT_EQ(findings.fmWaveformReplaced, item.waveformReplaced);
    EXPECT_EQ(findings.differentFxSends, item.differentSends);
    EXPECT_EQ(compiler.splitSet(1)->getBlockParameter("MA2(WFpg)", "Par"), item.keptPar);
    // SNDB's sample transfers are 32-bit.
    EXPECT_EQ(compiler.splitSet(0)->getBlockParameter("MB(Start)", "32bit"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyFindingsTest,
    ::testing::Values(FindingCase{"page2CKept", 0x2C, 0, false, false, 0x2C << 11},
                      FindingCase{"page0EKept", 0x0E, 0, false, false, 0x0E << 11},
                      FindingCase{"page10Replaced", 0x10, 0, true, false, 0x216000},
                      // Left send 3, right send 1; then both 3.
                      FindingCase{"differentSends", 0x2C, 0x0061, false, true, 0x2C << 11},
                      FindingCase{"equalSends", 0x2C, 0x0063, false, false, 0x2C << 11}),
    [](const ::testing::TestParamInfo<FindingCase>& info) { return std::string(info.param.name); });

// The header's mixer-block count follows the compiler's format: three stages for SNDB as the file says,
// four for SNDF although the file says three.
TEST(LegacyDecoding, MixerBlockCountFollowsTheCompilersFormat) {
    test::ScratchDirectory scratch;
    const std::string file = scratch.write(
        "Pad.sai", legacyInstrument("", "", join({definition(0, 127, 3, true), sndaSampleArea()})));
    for (const auto& [target, mixerBlocks] : {std::pair{"SNDB", 3}, std::pair{"SNDF", 4}}) {
        SCOPED_TRACE(target);
        InstrumentCompiler compiler;
        LegacyFindings findings;
        ASSERT_NO_FATAL_FAILURE(readInto(compiler, target, file, findings));
        ASSERT_EQ(compiler.totalSplitCount(), 1);
        EXPECT_EQ(compiler.splitSet(0)->getBlockParameter("SplitHeader", "MYNb"), mixerBlocks);
        // SNDA's sample transfers are 16-bit.
        EXPECT_EQ(compiler.splitSet(0)->getBlockParameter("MB(Start)", "32bit"), 0);
    }
}

// Split definitions of the key range 5..5 (no key: StartNote is the key below the range), all
// pointing at one sample area after them.
std::vector<int> manyDefinitions(int count) {
    std::vector<int> words;
    for (int index = 0; index < count; ++index) {
        const std::vector<int> one = definition(5, 5, 3 * count, index == count - 1);
        words.insert(words.end(), one.begin(), one.end());
    }
    const std::vector<int> area = sampleArea();
    words.insert(words.end(), area.begin(), area.end());
    return words;
}

// A layer holds at most 127 splits, whatever their key ranges allow: the 128th opens a new layer.
TEST(LegacyDecoding, ALayerTakesAtMost127Splits) {
    test::ScratchDirectory scratch;
    const std::string file =
        scratch.write("Many.sbi", legacyInstrument("", "", manyDefinitions(maximumLegacySplitsPerLayer + 1)));
    InstrumentCompiler compiler;
    LegacyFindings findings;
    ASSERT_NO_FATAL_FAILURE(readInto(compiler, "SNDB", file, findings));
    ASSERT_EQ(compiler.layerCount(), 2);
    EXPECT_EQ(compiler.splitCount(0), maximumLegacySplitsPerLayer);
    EXPECT_EQ(compiler.splitCount(1), 1);
}

// FNV-1a of a text: a short, stable fingerprint of a whole document.
std::uint64_t fingerprint(std::string_view text) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const char character : text)
        hash = (hash ^ static_cast<unsigned char>(character)) * 0x100000001B3ull;
    return hash;
}

// An import of 264 splits over three layers, each split with its own keyboard tables (none to five of
// them, a fifth never read) and a sample: the document it gives was fingerprinted when the import
// still looked every split up from the start, so that a faster import is held to the same result.
TEST(LegacyImportScale, ThreeLayersOfSplitsGiveThePinnedDocument) {
    test::ScratchDirectory scratch;
    const int count = 2 * maximumLegacySplitsPerLayer + 10;
    std::vector<int> words;
    std::string samples;
    std::string tables;
    for (int index = 0; index < count; ++index) {
        // Two layers of one key per split (the definition names the key below), then ten splits of
        // twelve keys that overlap them and fill a third layer.
        const bool wide = index >= 2 * maximumLegacySplitsPerLayer;
        const int key = wide ? 12 * (index % 10) : index % maximumLegacySplitsPerLayer;
        const std::vector<int> one = definition(key, key + (wide ? 12 : 1), 3 * count, index == count - 1);
        words.insert(words.end(), one.begin(), one.end());
        samples += legacySampleEntry("S" + std::to_string(index % 7), "wav", index);
        for (int table = 0; table < index % 6; ++table)
            tables += legacyTable(
                index, table, {{key + table, table - index % 9}, {key + 5, 20 - table}, {key + 9, -table}});
    }
    const std::vector<int> area = sampleArea();
    words.insert(words.end(), area.begin(), area.end());
    const std::string file = scratch.write("Large.sbi", legacyInstrument(samples, tables, words));

    LoadingSession session;
    session.beginCompilation("SNDB");
    TargetAdaptation adaptation;
    LegacyImportReport report;
    ASSERT_TRUE(
        importLegacyInstrument(session.document, session.compiler, adaptation, {file, false, "", ""}, report))
        << report.message;
    ASSERT_EQ(session.document.layerCount(), 3);
    EXPECT_EQ(session.document.splitCount(0), maximumLegacySplitsPerLayer);
    EXPECT_EQ(session.document.splitCount(2), 10);
    std::string text = session.document.toXmlText();
    for (std::size_t at = text.find(scratch.path()); at != std::string::npos; at = text.find(scratch.path()))
        text.replace(at, scratch.path().size(), "<scratch>");
    EXPECT_EQ(fingerprint(text), 0xB8B87F9D59C6057Eull);
}

// Damaged files: each is imported as far as it holds or refused with a message naming it; none crashes,
// hangs or allocates by a length it declares.
TEST(LegacyImportDamage, DamagedFilesImportWhatTheyHoldOrNameTheFile) {
    test::ScratchDirectory scratch;
    const std::string whole = legacyInstrument(
        legacySampleEntry("LOW", "wav", 0), legacyTable(0, 0, {{10, 5}, {100, 20}}), threeSplitWords(0x2C));
    struct Case {
        std::string name;
        std::string bytes;
        bool refused;
    };
    std::vector<Case> cases{
        // The whole file read as sample entries: names of binary bytes.
        {"huge sample list length", "SLIS" + test::legacyU32(0xFFFFFFF0u) + whole.substr(8), true},
        {"huge word count",
         whole.substr(0, whole.find("MINS") + 4) + test::legacyU32(0xFFFFFFFEu) +
             whole.substr(whole.find("MINS") + 8),
         false},
        {"negative split numbers",
         legacyInstrument(legacySampleEntry("LOW", "wav", -1), legacyTable(-5, 0, {{10, 5}}),
                          threeSplitWords(0x2C)),
         false},
        {"pointer past the end", legacyInstrument("", "", definition(0, 127, 0xFFFF, true)), false},
        // Only 127 layers of 127 splits can hold them: refused before any split is made.
        {"more split definitions than the layers hold",
         legacyInstrument("", "", manyDefinitions(maximumLegacyLayers * maximumLegacySplitsPerLayer + 1)), true},
        {"no last definition", legacyInstrument("", "", {0x0100, 0x7F7F, 0x0003}), false},
        {"non-ASCII sample name",
         legacyInstrument(legacySampleEntry("PI\xC4NO", "wav", 0), "", threeSplitWords(0x2C)), true},
        {"path in a sample name",
         legacyInstrument(legacySampleEntry("../../x", "wav", 0), "", threeSplitWords(0x2C)), true},
    };
    for (std::size_t length = 0; length < whole.size(); length += 7)
        cases.push_back({"cut at " + std::to_string(length), whole.substr(0, length), false});

    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::string file = scratch.write("Bad.sbi", item.bytes);
        LoadingSession session;
        session.beginCompilation("SNDB");
        TargetAdaptation adaptation;
        LegacyImportReport report;
        const bool imported = importLegacyInstrument(session.document, session.compiler, adaptation,
                                                     {file, false, "", ""}, report);
        EXPECT_EQ(imported, !item.refused) << report.message;
        if (!imported)
            EXPECT_NE(report.message.find(file), std::string::npos) << report.message;
        else
            EXPECT_GE(session.compileInstrument(nullptr, 0), 0);
    }
}

TEST(LegacyImportDamage, MissingOrDirectoryPathIsRefused) {
    test::ScratchDirectory scratch;
    LoadingSession session;
    session.beginCompilation("SNDB");
    TargetAdaptation adaptation;
    for (const std::string& file : {std::string(), scratch.file("none.sbi"), scratch.path()}) {
        LegacyImportReport report;
        EXPECT_FALSE(importLegacyInstrument(session.document, session.compiler, adaptation,
                                            {file, false, "", ""}, report));
        EXPECT_NE(report.message.find("'" + file + "'"), std::string::npos) << report.message;
    }
}

} // namespace
} // namespace vtb

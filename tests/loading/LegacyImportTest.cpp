// Legacy binary instruments (".sbi", ".sai") found by the loader where no VTI file exists: imported,
// adapted, saved as a VTI file beside them and compiled. The files are laid out word by word below.

#include "compiler/loading/LoadingSession.h"
#include "instrument/LegacyImport.h"
#include "platform/FileQueries.h"

#include "support/LegacyInstrumentBytes.h"
#include "support/ScratchDirectory.h"
#include "support/SmpFiles.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::legacyInstrument;
using test::legacySampleEntry;
using test::legacyTable;

// A split definition (SNDA/SNDB): StartNote (the key below the range) and Rep in word 0, End, EndNote and
// MaxVel 127 in word 1, the word index of the split's area in word 2.
std::vector<int> definition(int startNote, int endNote, int pointer, bool last = false, bool rep = false) {
    return {(startNote << 8) | (rep ? 0x80 : 0), (last ? 0x8000 : 0) | (endNote << 8) | 127, pointer};
}

// The split header's word 1 (after the rack pointer word): algorithm field, EGNb 3 (one envelope), ModNb 2
// and KbdNb 4 (no modulator and no table pointer), so one pointer word follows before the block counts.
constexpr int sampleHeaderWord = 0x0074;
constexpr int fmHeaderWord = 0x2974; // DoubleSlot and algorithm field 9: FM
// Block counts: MYNb 3, so the three-stage mixer without "MY(K)".
constexpr int sampleCountsWord = 0x000C;

// One envelope: its first word, then segments up to the one with code 3 (bits 14..13).
const std::vector<int> kEnvelope{0x3F00, 0x1FE3, 0x5FE3, 0x605A};

// A "Sample" split's area of 27 words: header, envelope, then MA1(Fc), MA1(Vol), MA2(Freq), MA2(Loop),
// MB(Start), MB(End|FxMix) (the effect sends in its word 1: left bits 9..5, right bits 4..0), MY(Q),
// MY(FiltIn), MY(Mix).
std::vector<int> sampleArea(int fxSends = 0) {
    std::vector<int> words{0x0000, sampleHeaderWord, 0x0000, sampleCountsWord};
    words.insert(words.end(), kEnvelope.begin(), kEnvelope.end());
    for (int word : {0x0814, 0, 0x0032, 0, 0x0080, 0, 0, 0, 3, 0, 2, 0, 0, 3, fxSends, 0, 0x0E, 6, 1})
        words.push_back(word);
    return words;
}

// An "FM" split's area of 32 words whose MA2(WFpg) transfer selects waveform page `page`: its Par
// (22 bits: low 16 in word 0, high 6 in bits 15..10 of word 2) holds the page in bits 16..11.
std::vector<int> fmArea(int page) {
    const int par = page << 11;
    std::vector<int> words{0x0000, fmHeaderWord, 0x0000, 0x0000};
    words.insert(words.end(), kEnvelope.begin(), kEnvelope.end());
    for (int word : {0x10, 0, 0x12, 0, 0x10, 0, 0x12, 0})
        words.push_back(word); // MA1(Amp0..3)
    for (int word : {par & 0xFFFF, 3, (par >> 16) << 10})
        words.push_back(word); // MA2(WFpg)
    for (int word : {8, 0, 8, 0, 8, 0, 8, 0, 6, 3, 0, 0, 1})
        words.push_back(word); // MA2(Freq0..3), MB(Phi0), MB(End|FxMix), MY(Mix)
    return words;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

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

} // namespace
} // namespace vtb

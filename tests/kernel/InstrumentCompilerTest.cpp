// The instrument compiler: structure, attribute rules and the assembled instrument words. Expected
// words are worked out by hand from the block layouts and the split templates; the comments show how.

#include "BlockTestSupport.h"

#include "FakeInstrument.h"
#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vtb {
namespace {

using test::hexWords;
using F = TargetFormat;
using test::FakeDocument;

// The loader's sequence for one layer of splits: structure, then the split range attributes.
struct SplitRange {
    int startNote;
    int endNote;
};

void buildInstrument(InstrumentCompiler& compiler, FakeDocument& document,
                     const std::vector<SplitRange>& splits, const char* algorithm = "Sample") {
    compiler.setDocument(&document);
    compiler.reset();
    compiler.addLayer(0);
    for (int index = 0; index < static_cast<int>(splits.size()); ++index) {
        const auto [start, end] = splits[static_cast<std::size_t>(index)];
        document.setSplit(0, index, "StartNote", std::to_string(start));
        document.setSplit(0, index, "EndNote", std::to_string(end));
        compiler.addSplit(0, index, algorithm, start, end);
    }
    for (int index = 0; index < static_cast<int>(splits.size()); ++index) {
        const auto [start, end] = splits[static_cast<std::size_t>(index)];
        compiler.applyAttribute("", 0, index, noIndex, "StartNote", std::to_string(start));
        compiler.applyAttribute("", 0, index, noIndex, "EndNote", std::to_string(end));
        compiler.applyAttribute("", 0, index, noIndex, "MinVel", "1");
        compiler.applyAttribute("", 0, index, noIndex, "MaxVel", "127");
    }
}

std::string instrumentHex(const InstrumentCompiler& compiler, int first, int count) {
    const auto words = compiler.instrumentWords();
    if (first + count > static_cast<int>(words.size()))
        return "out of range";
    return hexWords(words.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

TEST(InstrumentCompilerFormat, OnlyTheSixKeywords) {
    InstrumentCompiler compiler;
    EXPECT_FALSE(compiler.targetFormat().has_value());
    EXPECT_TRUE(compiler.setTargetFormat("SNDF"));
    EXPECT_EQ(compiler.pointerOffset(), 2);
    EXPECT_FALSE(compiler.setTargetFormat("Universal"));
    EXPECT_EQ(compiler.targetFormat(), F::SNDF);
    EXPECT_EQ(compiler.pointerOffset(), 1) << "the offset follows the given keyword even when refused";
    EXPECT_FALSE(compiler.setTargetFormat("sndf"));
    EXPECT_TRUE(compiler.setTargetFormat("SNDD"));
    EXPECT_EQ(compiler.pointerOffset(), 2);
    EXPECT_TRUE(compiler.setTargetFormat("SNDC"));
    EXPECT_EQ(compiler.pointerOffset(), 1);
}

// One layer with two "Sample" splits, keys 36..59 and 60..96, at word address 0x1000.
//
// A "Sample" split with no envelope, modulator or keyboard table in use, in SNDF:
//   SplitHeader 4 | MA1(Fc) 2 | MA1(Vol) 2 | MA2(Freq) 3 | MA2(Loop) 2 | MB(Start) 3 | MB(End|FxMix) 3 |
//   MY(K) 0 | MY(Q) 1 | MY(FiltIn) 1 | MY(Mix) 1 | PtrTab 12  = 34 words, PtrTab at offset 22,
//   MY(Mix) at 21 and MB(End|FxMix) at 16, i.e. 19 and 14 words after the algorithm word (word 2).
// Header: flags, one layer word, two split definitions = 8 words; areas at 8 and 42.
TEST(InstrumentImage, TwoSampleSplitsInSndf) {
    InstrumentCompiler compiler;
    FakeDocument document;
    document.setRoot("NoLegato", "0");
    document.setRoot("KillSameNote", "1");
    ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
    buildInstrument(compiler, document, {{36, 59}, {60, 96}});
    compiler.setBaseAddress(0x1000);

    EXPECT_EQ(compiler.writeInstrument(true), 76);
    EXPECT_EQ(compiler.writeInstrument(false), 76);
    // flags: LayerNb 1 | layer: SplitNb 2 |
    // definition 0: StartNote 35<<8, MinVel 0 | End 0, EndNote 59<<8 | 127 | Pointer 0x1000 + 8 + 2
    // definition 1: 59<<8 | End 0x8000 | 96<<8 | 127 | Pointer 0x1000 + 42 + 2
    EXPECT_EQ(instrumentHex(compiler, 0, 8), "0100 0002 2300 3B7F 100A 3B00 E07F 102C");
    // Split area 0:
    //   header: RealTimeGroup 0 | PtrTab 0x1008 + 22 | LegatoOffset 2<<14, ModNb 2<<3, KbdNb 4 (EGNb 4 keeps
    //     no bits in its two) | MA1Nb 2<<14, MA2Nb 6<<11, MBNb 5<<8, MXNb 7<<5, MYNb 4<<2
    //   MA1(Fc): Filt 2<<10, LNb 0x10, EgNb 1<<2 | 0;  MA1(Vol): EG 0x20, LNb 0x10, Out 2 | 0
    //   MA2(Freq): Bk 0x80 | 0 | 0;  MA2(Loop): Par 0 | Type 1;  MB(Start): 0 0 0;  MB(End|FxMix): Mix 1 | 0
    //   | 0 MY(Q): Filt 3<<2 | Type 2;  MY(FiltIn): Filt 1<<2 | Type 2;  MY(Mix): levels 0 PtrTab: 19, 1027,
    //   14, 513, then zeros
    const std::string area0 =
        "0000 101E 8014 B5F0 0814 0000 0032 0000 0080 0000 0000 0000 0001 0000 0000 0000 "
        "0001 0000 0000 000E 0006 0000 0013 0403 000E 0201 0000 0000 0000 0000 0000 0000 "
        "0000 0000";
    EXPECT_EQ(instrumentHex(compiler, 8, 34), area0);
    const std::string area1 = "0000 1040" + area0.substr(9);
    EXPECT_EQ(instrumentHex(compiler, 42, 34), area1);

    std::vector<std::int16_t> copy(100, 0x5555);
    EXPECT_EQ(compiler.copyInstrument(copy), 76);
    EXPECT_EQ(copy[76], 0x5555);
    EXPECT_EQ(hexWords(std::span<const std::int16_t>(copy).first(8)),
              "0100 0002 2300 3B7F 100A 3B00 E07F 102C");
}

// The same instrument in SNDB: no flags and no layer word; split headers start at their word 1.
//   SplitHeader 3 | MA1(Fc) 2 | MA1(Vol) 2 | MA2(Freq) 3 | MA2(Loop) 3 | MB(Start) 3 | MB(End|FxMix) 3 |
//   MY(K) 1 | MY(Q) 1 | MY(FiltIn) 1 | MY(Mix) 1 | PtrTab 12  = 35 words, PtrTab at 23, MY(Mix) at 22 and
//   MB(End|FxMix) at 16, i.e. 21 and 15 words after the algorithm word (word 1 of the area).
// Header: two split definitions = 6 words; areas at 6 and 41; pointers add 1.
TEST(InstrumentImage, TwoSampleSplitsInSndb) {
    InstrumentCompiler compiler;
    FakeDocument document;
    document.setRoot("NoLegato", "1");
    document.setRoot("KillSameNote", "0");
    ASSERT_TRUE(compiler.setTargetFormat("SNDB"));
    buildInstrument(compiler, document, {{36, 59}, {60, 96}});
    compiler.setBaseAddress(0x1000);

    EXPECT_EQ(compiler.writeInstrument(false), 76);
    // definition 0: Mn 1 (NoLegato), Rep 1 (KillSameNote 0): 0x8000 | 35<<8 | 0x80 = 0xA380.
    EXPECT_EQ(instrumentHex(compiler, 0, 6), "A380 3B7F 1007 3B00 E07F 102A");
    //   header: PtrTab 0x1006 + 23 | algorithm word 0x14 | block counts with MYNb 3: 0xB5EC
    //   MA2(Loop) 32-bit: 0 | 32bit 2, Type 1 | 0;  MB(Start): 32bit 2 | 0 | 0;  MB(End|FxMix): 32bit 2, Mix
    //   1 MY(K): Dummy 4;  MY(Mix): Mix 1 with both levels converted to 0 PtrTab: 21, 1027, 15, 513
    const std::string area0 =
        "101D 0014 B5EC 0814 0000 0032 0000 0080 0000 0000 0000 0003 0000 0002 0000 0000 "
        "0003 0000 0000 0004 000E 0006 0001 0015 0403 000F 0201 0000 0000 0000 0000 0000 "
        "0000 0000 0000";
    EXPECT_EQ(instrumentHex(compiler, 6, 35), area0);
    EXPECT_EQ(instrumentHex(compiler, 41, 35), "1040" + area0.substr(4));
}

// A split with envelopes EG(0) and EG(2) and both modulators in use, no keyboard table, SNDF:
//   SplitHeader 8 (two EG and two Mod pointers) | MA1(Fc) 2 | MA1(Vol) 2 | MA2(Freq) 3 | MA2(Loop) 2 |
//   MB(Start) 3 | MB(End|FxMix) 3 | MY(K) 0 | MY(Q) 1 | MY(FiltIn) 1 | MY(Mix) 1 | EG(0) 4 | EG(2) 4 |
//   Mod(0) 2 | Mod(1) 2 | PtrTab 12 = 50 words; EG(0) at 26, EG(2) at 30, Mod(0) at 34, Mod(1) at 36,
//   PtrTab at 38, MY(Mix) at 25, MB(End|FxMix) at 20.
TEST(InstrumentImage, EnvelopeAndModulatorPointers) {
    InstrumentCompiler compiler;
    FakeDocument document;
    ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
    buildInstrument(compiler, document, {{0, 127}});
    SplitParameterSet& set = *compiler.splitSet(0);
    set.envelopeUsed = {true, false, true};
    set.modulatorUsed = {true, true};
    set.dirty = true;

    std::vector<std::int16_t> area(50);
    EXPECT_EQ(compiler.layoutSplit(set, 0, 0, area.data(), 0x2000, F::SNDF, 1), 50);
    EXPECT_EQ(set.getBlockParameter("SplitHeader", "EGNb"), 2);
    EXPECT_EQ(set.getBlockParameter("SplitHeader", "ModNb"), 0);
    EXPECT_EQ(set.getBlockParameter("SplitHeader", "KbdNb"), 4);
    // header: PtrTab 0x2026 | LegatoOffset 0x8000, EGNb 2<<5, KbdNb 4 | EG0 0x201A | EG1 0x201E (EG(2)) |
    //         Mod0 0x2022 | Mod1 0x2024 | block counts
    EXPECT_EQ(hexWords(std::span<const std::int16_t>(area).first(8)),
              "0000 2026 8044 201A 201E 2022 2024 B5F0");
    EXPECT_EQ(hexWords(std::span<const std::int16_t>(area).subspan(26, 4)), "3F00 1FE3 5FE3 605A");
    // PtrTab: MY(Mix) 25 - 2, 1027, MB(End|FxMix) 20 - 2, 513, ..., Mod0 = 0 + 0 + 2 + 1, Mod1 = 4.
    EXPECT_EQ(hexWords(std::span<const std::int16_t>(area).subspan(38, 12)),
              "0017 0403 0012 0201 0000 0000 0000 0000 0000 0003 0004 0000");

    // The cached size is returned without a new layout, rounded up to the alignment.
    EXPECT_EQ(compiler.layoutSplit(set, 0, 0, nullptr, 0x2000, F::SNDF, 16), 64);
}

TEST(InstrumentImage, EmptyInstrument) {
    InstrumentCompiler compiler;
    FakeDocument document;
    ASSERT_TRUE(compiler.setTargetFormat("SNDA"));
    buildInstrument(compiler, document, {});
    EXPECT_EQ(compiler.writeInstrument(false), 2);
    EXPECT_EQ(instrumentHex(compiler, 0, 2), "7F7F FF7F");

    // The formats with layer words keep their header: flags (SNDF), the layer word and the
    // terminating definition (End 1).
    ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
    buildInstrument(compiler, document, {});
    EXPECT_EQ(compiler.writeInstrument(false), 5);
    EXPECT_EQ(instrumentHex(compiler, 0, 5), "0100 0000 0000 8000 0000");
}

TEST(InstrumentImage, NothingIsWrittenWithoutAFormat) {
    InstrumentCompiler compiler;
    FakeDocument document;
    buildInstrument(compiler, document, {{0, 127}});
    EXPECT_EQ(compiler.writeInstrument(false), 0);
    EXPECT_EQ(compiler.totalWords(), 0);
}

TEST(InstrumentStructure, FmAndNoiseTemplates) {
    InstrumentCompiler compiler;
    FakeDocument document;
    ASSERT_TRUE(compiler.setTargetFormat("SNDC"));
    compiler.setDocument(&document);
    compiler.reset();
    compiler.addLayer(0);
    compiler.addSplit(0, 0, "FM", 0, 60);
    compiler.addSplit(0, 1, "Noise", 61, 127);
    compiler.addSplit(0, 2, "Other", 61, 127);
    SplitParameterSet& fm = *compiler.splitSet(0);
    EXPECT_EQ(fm.blockCount(), 14 + 10);
    EXPECT_EQ(fm.blockName(13), "MY(UN)");
    EXPECT_EQ(fm.getBlockParameter("MY(UN)", "Par"), 128);
    EXPECT_EQ(fm.getBlockParameter("SplitHeader", "Alg"), 2048);
    EXPECT_EQ(fm.getBlockParameter("SplitHeader", "DoubleSlot"), 1);
    EXPECT_EQ(fm.getBlockParameter("MA2(WFpg)", "FM"), 1);
    SplitParameterSet& noise = *compiler.splitSet(1);
    EXPECT_EQ(noise.getBlockParameter("SplitHeader", "Alg"), 1026);
    EXPECT_EQ(noise.getBlockParameter("SplitHeader", "MYNb"), 3);
    EXPECT_EQ(noise.getBlockParameter("MB(Start)", "ParFrac"), 16);
    SplitParameterSet& other = *compiler.splitSet(2);
    EXPECT_EQ(other.blockCount(), 10);
    EXPECT_EQ(other.blockName(0), "EG(0)");
    EXPECT_EQ(other.blockName(9), "PtrTab");
    EXPECT_EQ(compiler.splitCount(0), 3);
}

TEST(InstrumentStructure, SplitDefinitionsFollowInsertions) {
    InstrumentCompiler compiler;
    FakeDocument document;
    ASSERT_TRUE(compiler.setTargetFormat("SNDD"));
    compiler.setDocument(&document);
    compiler.reset();
    compiler.addLayer(0);
    compiler.addLayer(1);
    compiler.addSplit(0, 0, "Sample", 0, 50);
    compiler.addSplit(1, 0, "Sample", 51, 127);
    compiler.addSplit(0, 1, "Sample", 51, 80); // lands between the two
    ASSERT_EQ(compiler.totalSplitCount(), 3);
    EXPECT_EQ(compiler.globalSplitIndex(0, 1), 1);
    EXPECT_EQ(compiler.globalSplitIndex(1, 0), 2);
    EXPECT_EQ(compiler.globalSplitIndex(1, 1), -1);
    EXPECT_EQ(compiler.splitDefinition(1)->getParameter("EndNote"), 80);
    EXPECT_EQ(compiler.splitDefinition(2)->getParameter("EndNote"), 127);
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("End"), 0);
    EXPECT_EQ(compiler.splitDefinition(1)->getParameter("End"), 0);
    EXPECT_EQ(compiler.splitDefinition(2)->getParameter("End"), 1);
    // A split for a layer that does not exist is not added.
    compiler.addSplit(5, 0, "Sample", 0, 1);
    EXPECT_EQ(compiler.totalSplitCount(), 3);
}

TEST(InstrumentStructure, ResetStartsTheNextInstrumentFromDefaults) {
    InstrumentCompiler compiler;
    FakeDocument document;
    ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
    buildInstrument(compiler, document, {{0, 127}});
    document.setLayer(0, "Trigger", "Note off");
    compiler.applyAttribute("", 0, noIndex, noIndex, "Trigger", "Note off");
    compiler.applyAttribute("", noIndex, noIndex, noIndex, "LegatoMode", "Acoustic");
    EXPECT_TRUE(compiler.flags().setParameter("FX", 1));
    ASSERT_EQ(compiler.flags().getParameter("KOff"), 1);
    compiler.reset();
    EXPECT_EQ(compiler.totalSplitCount(), 0);
    EXPECT_EQ(compiler.layerCount(), 0);
    EXPECT_EQ(compiler.flags().getParameter("KOff"), 0);
    EXPECT_EQ(compiler.flags().getParameter("FX"), 0);
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("End"), 1);
}

TEST(InstrumentStructure, LayerCountWord) {
    InstrumentCompiler compiler;
    ASSERT_TRUE(compiler.setTargetFormat("SNDD"));
    compiler.reset();
    compiler.addLayer(0);
    EXPECT_EQ(compiler.layerDefinition(0)->getParameter("LayerNb"), 1);
    compiler.addLayer(0); // inserted in front while the count was odd
    EXPECT_EQ(compiler.layerDefinition(0)->getParameter("LayerNb"), 2);
    EXPECT_EQ(compiler.layerDefinition(1)->getParameter("LayerNb"), 0);
    compiler.addLayer(9); // appended
    EXPECT_EQ(compiler.layerCount(), 3);
    EXPECT_EQ(compiler.layerDefinition(0)->getParameter("LayerNb"), 3);

    InstrumentCompiler sndf;
    ASSERT_TRUE(sndf.setTargetFormat("SNDF"));
    sndf.reset();
    sndf.addLayer(0);
    sndf.addLayer(0);
    EXPECT_EQ(sndf.flags().getParameter("LayerNb"), 2);
    EXPECT_EQ(sndf.layerDefinition(0)->getParameter("LayerNb"), 0);
}

// ---------------------------------------------------------------------------------------------------
// Attribute rules

class AttributeRules : public ::testing::Test {
  protected:
    void build(const char* format, int layers = 2) {
        ASSERT_TRUE(compiler.setTargetFormat(format));
        compiler.setDocument(&document);
        compiler.reset();
        for (int layer = 0; layer < layers; ++layer) {
            compiler.addLayer(layer);
            compiler.addSplit(layer, 0, "Sample", 0, 127);
        }
    }
    std::string apply(int layer, int split, const char* attribute, const char* value,
                      const char* element = "", int subIndex = noIndex) {
        return compiler.applyAttribute(element, layer, split, subIndex, attribute, value);
    }
    int layerParameter(int layer, const char* name) {
        return compiler.layerDefinition(layer)->getParameter(name);
    }

    InstrumentCompiler compiler;
    FakeDocument document;
};

TEST_F(AttributeRules, KillSameNoteGoesToTheLayerOrTheSplit) {
    build("SNDF");
    apply(noIndex, noIndex, "KillSameNote", "0");
    EXPECT_EQ(layerParameter(0, "Rep"), 1);
    apply(noIndex, noIndex, "KillSameNote", "1");
    EXPECT_EQ(layerParameter(0, "Rep"), 0);

    build("SNDB");
    apply(noIndex, noIndex, "KillSameNote", "0");
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("Rep"), 1);
    EXPECT_EQ(layerParameter(0, "Rep"), 0);
    apply(noIndex, noIndex, "NoLegato", "1");
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("Mn"), 1);
}

TEST_F(AttributeRules, InstrumentFlags) {
    build("SNDF");
    apply(noIndex, noIndex, "KeyOffEnvModulation", "Off");
    EXPECT_EQ(compiler.flags().getParameter("KOffEG"), 0);
    apply(noIndex, noIndex, "KeyOffEnvModulation", "Mode 2");
    EXPECT_EQ(compiler.flags().getParameter("KOffEG"), 2);

    document.setRoot("AcousticLegatoTransitionSmoothness", "6");
    apply(noIndex, noIndex, "LegatoMode", "Acoustic");
    EXPECT_EQ(compiler.flags().getParameter("LegatoMode"), 6);
    apply(noIndex, noIndex, "LegatoMode", "Synthesizer");
    EXPECT_EQ(compiler.flags().getParameter("LegatoMode"), 0);
    document.setRoot("LegatoMode", "Acoustic");
    apply(noIndex, noIndex, "AcousticLegatoTransitionSmoothness", "4");
    EXPECT_EQ(compiler.flags().getParameter("LegatoMode"), 4);
    document.setRoot("LegatoMode", "Synthesizer");
    apply(noIndex, noIndex, "AcousticLegatoTransitionSmoothness", "4");
    EXPECT_EQ(compiler.flags().getParameter("LegatoMode"), 0);

    apply(noIndex, noIndex, "Mode", "Round robin", "AutoSampleVariation", 1);
    apply(noIndex, noIndex, "Mode", "Random no repeat", "AutoSampleVariation", 2);
    apply(noIndex, noIndex, "Mode", "Sometimes", "AutoSampleVariation", 0);
    EXPECT_EQ(compiler.asvBlock(1)->getParameter("Mode"), 0);
    EXPECT_EQ(compiler.asvBlock(2)->getParameter("Mode"), 2);
    EXPECT_EQ(compiler.asvBlock(3)->getParameter("Mode"), 1);
}

TEST_F(AttributeRules, TriggerAndKeyOffVolume) {
    build("SNDF");
    document.setLayer(1, "KeyOffVolModulation", "0");
    document.setLayer(0, "Trigger", "Note on");
    document.setLayer(1, "Trigger", "Note off");
    apply(1, noIndex, "Trigger", "Note off");
    EXPECT_EQ(layerParameter(1, "Kof"), 1);
    EXPECT_EQ(layerParameter(1, "KofVol"), 1);
    EXPECT_EQ(compiler.flags().getParameter("KOff"), 1);
    apply(1, noIndex, "KeyOffVolModulation", "1"); // the layer is triggered by note-off
    EXPECT_EQ(layerParameter(1, "KofVol"), 0);
    apply(1, noIndex, "KeyOffIgnored", "1"); // only for note-on layers
    EXPECT_EQ(layerParameter(1, "KofVol"), 0);

    document.setLayer(0, "KeyOffIgnored", "1");
    apply(0, noIndex, "Trigger", "Note on");
    EXPECT_EQ(layerParameter(0, "Kof"), 0);
    EXPECT_EQ(layerParameter(0, "KofVol"), 1);
    EXPECT_EQ(compiler.flags().getParameter("KOff"), 1) << "layer 1 still plays on note-off";

    document.setLayer(1, "Trigger", "Note on");
    apply(1, noIndex, "Trigger", "Note on");
    EXPECT_EQ(compiler.flags().getParameter("KOff"), 0);
    apply(1, noIndex, "Trigger", "Sometimes"); // changes nothing
    EXPECT_EQ(layerParameter(1, "Kof"), 0);

    const std::vector<std::pair<const char*, int>> selections{{"Note off velocity", 0},
                                                              {"Note on envelope", 1},
                                                              {"Note on velocity", 2},
                                                              {"Note on envelope + velocity", 3},
                                                              {"anything", 0}};
    for (const auto& [text, value] : selections) {
        apply(0, noIndex, "KeyOffSplitSelection", text);
        EXPECT_EQ(layerParameter(0, "KofSplit"), value) << text;
    }
}

TEST_F(AttributeRules, AutoSampleVariationGroups) {
    build("SNDF", 3);
    document.setLayer(0, "AutoSampleVarGroup", "2");
    document.setLayer(1, "AutoSampleVarGroup", "2");
    document.setLayer(2, "AutoSampleVarGroup", "Off");
    apply(0, noIndex, "AutoSampleVarGroup", "2");
    apply(1, noIndex, "AutoSampleVarGroup", "2");
    EXPECT_EQ(layerParameter(0, "ASVGroup"), 2);
    EXPECT_EQ(compiler.asvBlock(2)->getParameter("GroupLayerNb"), 2);
    EXPECT_EQ(compiler.asvBlock(1)->getParameter("GroupLayerNb"), 0);
    EXPECT_EQ(compiler.flags().getParameter("ASV"), 1);

    // In SNDF the groups follow the flags word: 0x0300 | ASV 2 (LayerNb 3).
    EXPECT_TRUE(compiler.asvBlock(2)->setParameter("Mode", 2));
    EXPECT_GT(compiler.writeInstrument(false), 0);
    EXPECT_EQ(instrumentHex(compiler, 0, 4), "0302 0000 0042 0000");

    document.setLayer(0, "AutoSampleVarGroup", "Off");
    document.setLayer(1, "AutoSampleVarGroup", "Off");
    apply(0, noIndex, "AutoSampleVarGroup", "Off");
    apply(1, noIndex, "AutoSampleVarGroup", "Off");
    EXPECT_EQ(compiler.flags().getParameter("ASV"), 0);
}

TEST_F(AttributeRules, SplitRangeAndRealTimeGroup) {
    build("SNDB", 1);
    apply(0, 0, "StartNote", "36");
    apply(0, 0, "EndNote", "96");
    apply(0, 0, "MinVel", "10");
    apply(0, 0, "MaxVel", "100");
    SplitDefinition& definition = *compiler.splitDefinition(0);
    EXPECT_EQ(definition.getParameter("StartNote"), 35);
    EXPECT_EQ(definition.getParameter("EndNote"), 96);
    EXPECT_EQ(definition.getParameter("MinVel"), 9);
    EXPECT_EQ(definition.getParameter("MaxVel"), 100);
    auto* table = dynamic_cast<Kbd*>(compiler.splitSet(0)->block("Kbd(2)"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->firstKey(), 36);
    EXPECT_EQ(table->lastKey(), 96);

    SplitParameterSet& set = *compiler.splitSet(0);
    apply(0, 0, "RealTimeGroup", "3");
    EXPECT_EQ(set.getBlockParameter("SplitHeader", "RealTimeGroup"), 3);
    EXPECT_EQ(set.getBlockParameter("MA1(Vol)", "Vct"), 1);
    EXPECT_EQ(set.getBlockParameter("MA1(Vol)", "VctNb"), 2);
    apply(0, 0, "RealTimeGroup", "Off");
    EXPECT_EQ(set.getBlockParameter("SplitHeader", "RealTimeGroup"), 0);
    EXPECT_EQ(set.getBlockParameter("MA1(Vol)", "Vct"), 0);
    EXPECT_EQ(set.getBlockParameter("MA1(Vol)", "VctNb"), 0);

    // Attributes of splits or layers that do not exist are ignored.
    EXPECT_EQ(apply(0, 4, "MaxVel", "1"), "");
    EXPECT_EQ(apply(7, noIndex, "Trigger", "Note off"), "");
}

TEST_F(AttributeRules, ModifiedSplits) {
    build("SNDF", 2);
    compiler.addSplit(0, 1, "Sample", 0, 127);
    (void)compiler.takeModifiedSplits();
    apply(0, 1, "MaxVel", "100"); // a split attribute outside the tracked four
    EXPECT_TRUE(compiler.modifiedSplits().empty());
    apply(0, 1, "EndNote", "100");
    apply(1, 0, "Level", "3", "Envelope1", 1);
    EXPECT_EQ(compiler.takeModifiedSplits(), (std::set<int>{1, 2}));
    apply(0, noIndex, "Key", "40", "KbdTable2", 1);
    EXPECT_EQ(compiler.takeModifiedSplits(), (std::set<int>{0, 1}));
    apply(0, noIndex, "Trigger", "Note on");
    apply(0, 0, "Selected", "1");
    EXPECT_EQ(compiler.takeModifiedSplits(), (std::set<int>{0}));
}

TEST_F(AttributeRules, KeyboardTableIsRebuiltForTheSplitRange) {
    build("SNDF", 1);
    document.set(0, noIndex, "KbdTable1", noIndex, "SegmentNb", "2");
    document.set(0, noIndex, "KbdTable1", 0, "Key", "0");
    document.set(0, noIndex, "KbdTable1", 0, "Value", "0");
    document.set(0, noIndex, "KbdTable1", 1, "Key", "127");
    document.set(0, noIndex, "KbdTable1", 1, "Value", "1");
    document.setSplit(0, 0, "StartNote", "36");
    document.setSplit(0, 0, "EndNote", "40");
    apply(0, 0, "StartNote", "36");
    apply(0, 0, "EndNote", "40");
    // floor(127 * 0.5 + 0.5) / 127 = 64/127 is what the chip realises.
    EXPECT_EQ(apply(0, noIndex, "Value", "0.5", "KbdTable1", 1), "0.503937");
    EXPECT_EQ(apply(0, noIndex, "Value", "1", "KbdTable1", 1), "");
    SplitParameterSet& set = *compiler.splitSet(0);
    set.keyboardTableUsed[0] = true;

    EXPECT_GT(compiler.writeInstrument(false), 0);
    // A straight line from 0 to 1 over keys 0..127 gives every key its own number; in the 8-bit table
    // keys 36 and 38 share word 0 and key 40 is word 1.
    EXPECT_EQ(set.getBlockParameter("Kbd(0)", "37"), 37);
    EXPECT_FALSE(set.keyboardTableDirty[0]);
    const int header =
        set.getBlockParameter("SplitHeader", "Kbd0") - static_cast<int>(compiler.baseAddress());
    EXPECT_EQ(instrumentHex(compiler, header, 2), "2624 0028");
}

} // namespace
} // namespace vtb

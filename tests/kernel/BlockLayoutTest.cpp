// Golden words of every block class in every format. Each expected word was worked out by hand from
// the layout tables: the comment beside it shows the fields that make it up.

#include "BlockTestSupport.h"

#include "kernel/EffectBlocks.h"
#include "kernel/EnvelopeBlocks.h"
#include "kernel/SignalBlocks.h"
#include "kernel/SplitBlocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::emittedHex;
using test::setAll;
using F = TargetFormat;

struct FormatCase {
    TargetFormat format;
    std::string words;
};

template <typename Make> void expectEveryFormat(Make make, const std::vector<FormatCase>& cases) {
    for (const FormatCase& item : cases) {
        SCOPED_TRACE(std::string(targetFormatName(item.format)));
        auto block = make();
        EXPECT_EQ(emittedHex(block, item.format), item.words);
    }
}

// ---------------------------------------------------------------------------------------------------
// SplitHeader

SplitHeader headerWithOneEnvelopeAndOneModulator() {
    SplitHeader header;
    setAll(header, {{"RealTimeGroup", 5},
                    {"PtrTab", 0x1234},
                    {"LegatoOffset", 2},
                    {"DoubleSlot", 1},
                    {"Alg", 3},
                    {"EGNb", 3},
                    {"ModNb", 1},
                    {"KbdNb", 4},
                    {"EG0", 0x0100},
                    {"Mod0", 0x0200},
                    {"MA1Nb", 2},
                    {"MA2Nb", 6},
                    {"MBNb", 5},
                    {"MXNb", 7},
                    {"MYNb", 4},
                    {"FreqOff", 1}});
    return header;
}

TEST(SplitHeaderLayout, PointersAndAlgorithmFieldPerFormat) {
    // w2: LegatoOffset 2<<14 (SNDF only), DoubleSlot 1<<13 (SNDB/SNDA/SNDC), Alg 3 as 3 (SNDF),
    //     5 in 10:8 (SNDD/SNDE) or 11 in 12:8 (SNDB/SNDA/SNDC), EGNb 3<<5 | ModNb 1<<3 | KbdNb 4 = 0x6C.
    // w3 = EG0, w4 = Mod0, w5: 2<<14 | 6<<11 | 5<<8 | 7<<5 | 4<<2 | 1 = 0xB5F1.
    // The old formats leave out word 0 (and with it the real-time group).
    expectEveryFormat(headerWithOneEnvelopeAndOneModulator, {{F::SNDF, "0005 1234 836C 0100 0200 B5F1"},
                                                             {F::SNDD, "0005 1234 056C 0100 0200 B5F1"},
                                                             {F::SNDC, "0005 1234 2B6C 0100 0200 B5F1"},
                                                             {F::SNDE, "1234 056C 0100 0200 B5F1"},
                                                             {F::SNDB, "1234 2B6C 0100 0200 B5F1"},
                                                             {F::SNDA, "1234 2B6C 0100 0200 B5F1"}});
}

TEST(SplitHeaderLayout, EveryPointerPresent) {
    SplitHeader header;
    setAll(header, {{"KbdNb", 2},
                    {"EGNb", 2},
                    {"ModNb", 0},
                    {"Kbd0", 0x11},
                    {"Kbd1", 0x12},
                    {"Kbd2", 0x13},
                    {"EG0", 0x21},
                    {"EG1", 0x22},
                    {"EG2", 0x23},
                    {"Mod0", 0x31},
                    {"Mod1", 0x32},
                    {"FreqOff", 3}});
    // Two keyboard tables, two envelopes, two modulators: Kbd2 and EG2 have no place.
    // w2: EGNb 2<<5 | KbdNb 2 = 0x0042.
    EXPECT_EQ(emittedHex(header, F::SNDF), "0000 0000 0042 0011 0012 0021 0022 0031 0032 0003");
    EXPECT_EQ(emittedHex(header, F::SNDA), "0000 0042 0011 0012 0021 0022 0031 0032 0003");
}

TEST(SplitHeaderLayout, AlgorithmCodeConversion) {
    SplitHeader header;
    struct Case {
        TargetFormat format;
        int canonical;
        int field;
    };
    const std::vector<Case> forward{
        {F::SNDB, 2, 0},    {F::SNDB, 3, 11},    {F::SNDB, 6, 15},    {F::SNDA, 7, 0},
        {F::SNDC, 262, 15}, {F::SNDB, 67, 1},    {F::SNDB, 323, 1},   {F::SNDB, 195, 18},
        {F::SNDB, 259, 17}, {F::SNDB, 451, 2},   {F::SNDB, 770, 20},  {F::SNDB, 1026, 19},
        {F::SNDB, 2048, 9}, {F::SNDB, 2049, 10}, {F::SNDB, 999, 0},   {F::SNDD, 2, 1},
        {F::SNDD, 3, 5},    {F::SNDD, 6, 3},     {F::SNDE, 7, 7},     {F::SNDD, 10, 2},
        {F::SNDD, 11, 6},   {F::SNDD, 262, 262}, {F::SNDD, 195, 195}, {F::SNDF, 1026, 1026},
    };
    for (const Case& item : forward)
        EXPECT_EQ(header.convertValue("Alg", item.canonical, item.format, false), item.field)
            << targetFormatName(item.format) << " " << item.canonical;

    const std::vector<Case> reverse{
        {F::SNDB, 258, 0},  {F::SNDA, 323, 1},  {F::SNDC, 451, 2},  {F::SNDB, 2048, 9}, {F::SNDB, 2049, 10},
        {F::SNDB, 3, 11},   {F::SNDB, 262, 15}, {F::SNDB, 259, 17}, {F::SNDB, 195, 18}, {F::SNDE, 1026, 19},
        {F::SNDB, 770, 20}, {F::SNDB, 770, 21}, {F::SNDB, 3072, 5}, {F::SNDD, 5, 5},    {F::SNDF, 40, 40},
    };
    for (const Case& item : reverse)
        EXPECT_EQ(header.convertValue("Alg", item.field, item.format, true), item.canonical)
            << targetFormatName(item.format) << " field " << item.field;

    // The real-time group has no place in the first chip generation.
    EXPECT_EQ(header.convertValue("RealTimeGroup", 5, F::SNDE, false), 0);
    EXPECT_EQ(header.convertValue("RealTimeGroup", 5, F::SNDC, false), 5);
}

// ---------------------------------------------------------------------------------------------------
// Definitions, flags, pointer table

TEST(DefinitionLayout, SplitDefinition) {
    const auto make = [] {
        SplitDefinition definition;
        setAll(definition, {{"Mn", 0},
                            {"Stereo", 1},
                            {"StartNote", 35},
                            {"Rep", 1},
                            {"MinVel", 9},
                            {"End", 1},
                            {"EndNote", 60},
                            {"MaxVel", 100},
                            {"Pointer", 0xABCD}});
        return definition;
    };
    // w0: Stereo (SNDF) or Mn (others) in bit 15 | 35<<8 | Rep 0x80 | 9; w1: End 0x8000 | 60<<8 | 100.
    expectEveryFormat(make, {{F::SNDF, "A389 BC64 ABCD"},
                             {F::SNDD, "2389 BC64 ABCD"},
                             {F::SNDC, "2389 BC64 ABCD"},
                             {F::SNDE, "2389 BC64 ABCD"},
                             {F::SNDB, "2389 BC64 ABCD"},
                             {F::SNDA, "2389 BC64 ABCD"}});
}

TEST(DefinitionLayout, LayerDefinition) {
    const auto make = [] {
        LayerDefinition layer;
        setAll(layer, {{"Kof", 1},
                       {"KofVol", 1},
                       {"KofSplit", 2},
                       {"ASVGroup", 3},
                       {"LayerNb", 5},
                       {"Rep", 1},
                       {"SplitNb", 12}});
        return layer;
    };
    // SNDF: 0x8000 | 0x4000 | 2<<12 | 3<<8 | 0x80 | 12; SNDD/SNDC: 0x8000 | 5<<8 | 0x80 | 12.
    expectEveryFormat(make, {{F::SNDF, "E38C"},
                             {F::SNDD, "858C"},
                             {F::SNDC, "858C"},
                             {F::SNDE, ""},
                             {F::SNDB, ""},
                             {F::SNDA, ""}});
}

TEST(DefinitionLayout, InstrumentFlagsAsvAndRackPointerAreSndfOnly) {
    const auto flags = [] {
        InstrumentFlags block;
        setAll(block, {{"KOff", 1}, {"LayerNb", 3}, {"KOffEG", 2}, {"LegatoMode", 6}, {"FX", 1}, {"Tun", 1}});
        return block;
    };
    // 0x8000 | 3<<8 | 2<<6 | 6<<3 | FX 4 | ASV 0 | Tun 1.
    expectEveryFormat(
        flags,
        {{F::SNDF, "83B5"}, {F::SNDD, ""}, {F::SNDC, ""}, {F::SNDE, ""}, {F::SNDB, ""}, {F::SNDA, ""}});
    const auto group = [] {
        ASV block;
        setAll(block, {{"Mode", 2}, {"GroupLayerNb", 17}});
        return block;
    };
    expectEveryFormat(group, {{F::SNDF, "0051"}, {F::SNDD, ""}, {F::SNDB, ""}});
    const auto rack = [] {
        FXRackPointer block;
        EXPECT_TRUE(block.setParameter("Pointer", 0x4321));
        return block;
    };
    expectEveryFormat(rack, {{F::SNDF, "4321"}, {F::SNDC, ""}, {F::SNDA, ""}});

    InstrumentFlags defaults;
    EXPECT_EQ(emittedHex(defaults, F::SNDF), "0100"); // LayerNb 1
}

TEST(DefinitionLayout, PointerTableIsTheSameEverywhere) {
    const auto make = [] {
        PtrTab table;
        setAll(table, {{"Mix1L", 5},
                       {"Mix1H", 1027},
                       {"Mix2L", 9},
                       {"Mix2H", 513},
                       {"Mix4H", 7},
                       {"Mod0", 3},
                       {"Mod1", 4}});
        return table;
    };
    const std::string words = "0005 0403 0009 0201 0000 0000 0000 0007 0000 0003 0004 0000";
    expectEveryFormat(make, {{F::SNDF, words},
                             {F::SNDD, words},
                             {F::SNDC, words},
                             {F::SNDE, words},
                             {F::SNDB, words},
                             {F::SNDA, words}});
}

// ---------------------------------------------------------------------------------------------------
// MA1

MA1 plainMA1() {
    MA1 block;
    setAll(block, {{"Kbd", 1},
                   {"VctNb", 2},
                   {"Filt", 2},
                   {"KbdNb", 1},
                   {"Vct", 1},
                   {"EG", 1},
                   {"LNb", 1},
                   {"EgNb", 1},
                   {"Out", 1},
                   {"Amplitude", 200},
                   {"DynOffset", 3},
                   {"DynSlope", 5}});
    return block;
}

TEST(MA1Layout, WithoutLfoWord) {
    // w0: Kbd 0x8000 | VctNb 2<<13 | Filt 2<<10 | KbdNb 1<<8 | Vct 0x80 | EG 0x20 | LNb 0x10 | EgNb 1<<2 |
    //     Out 2 = 0xC9B6; SNDE has no VctNb and no Vct: 0x8936.
    // w1: Amplitude 200<<8 | 3<<4 | 5 = 0xC835; old formats store floor(200*200/512 + 0.5) = 78 in 14:8.
    expectEveryFormat(plainMA1, {{F::SNDF, "C9B6 C835"},
                                 {F::SNDD, "C9B6 C835"},
                                 {F::SNDC, "C9B6 C835"},
                                 {F::SNDE, "8936 4E35"},
                                 {F::SNDB, "C9B6 4E35"},
                                 {F::SNDA, "C9B6 4E35"}});
}

TEST(MA1Layout, VelocityCurveWordsInSndf) {
    MA1 block;
    setAll(block, {{"Dyn", 1},
                   {"Amplitude", 0x40},
                   {"DynOffset", 8},
                   {"DynSlope", 9},
                   {"DynCurve", 1},
                   {"MaxDynModX", 100},
                   {"MinDynModX", 10},
                   {"MaxDynModY", 200},
                   {"MinDynModY", 20}});
    // No LFO word, so the curve takes words 2 and 3: 1<<14 | 100<<7 | 10 = 0x720A; 200<<8 | 20 = 0xC814.
    EXPECT_EQ(emittedHex(block, F::SNDF), "1000 4089 720A C814");
    EXPECT_EQ(emittedHex(block, F::SNDD), "1000 4089");

    // With an LFO the offset/LFO word comes first and the curve moves down one word.
    setAll(block, {{"LFO", 1}, {"Offset", 0x12}, {"LFOAmount", -3}});
    EXPECT_EQ(emittedHex(block, F::SNDF), "1040 4089 12FD 720A C814");

    // A slope below 8 drops the curve words.
    EXPECT_TRUE(block.setParameter("DynSlope", 7));
    EXPECT_EQ(emittedHex(block, F::SNDF), "1040 4087 12FD");
}

TEST(MA1Layout, OldFormatsSquareAmplitudesAndKeepTheOffsetWord) {
    MA1 block;
    setAll(block, {{"VctNb", 1}, {"Off", 1}, {"Amplitude", 127}, {"Offset", 64}, {"LFOAmount", -1}});
    // Amplitude 127 -> floor(16129/512 + 0.5) = 32; Offset 64 -> 8; LFOAmount -1 -> 0xFF in 7:0.
    // SNDB: VctNb 1 in 14:13 = 0x2000, Off 1.
    EXPECT_EQ(emittedHex(block, F::SNDB), "2001 2000 08FF");
    // SNDE: no VctNb.
    EXPECT_EQ(emittedHex(block, F::SNDE), "0001 2000 08FF");

    // SNDA without a real-time vector: bit 13 is Dummy, and Dummy leaves out the offset word.
    MA1 dummy;
    setAll(dummy, {{"Dummy", 1}, {"Off", 1}, {"VctNb", 2}, {"Amplitude", 127}});
    EXPECT_EQ(emittedHex(dummy, F::SNDA), "2001 2000");
    // With a vector bit 13 belongs to VctNb (2 -> bits 14:13 = 10).
    EXPECT_TRUE(dummy.setParameter("Vct", 1));
    EXPECT_EQ(emittedHex(dummy, F::SNDA), "4081 2000");
}

// ---------------------------------------------------------------------------------------------------
// MA2

TEST(MA2Layout, DetuneWordAndPageWidth) {
    const auto make = [] {
        MA2 block;
        setAll(block, {{"LFOAmount", -2},
                       {"Bk", 1},
                       {"FMt", 1},
                       {"LNb", 1},
                       {"EgNb", 2},
                       {"Detone", -1},
                       {"Detune", 100},
                       {"Type", 1},
                       {"Bits", 1},
                       {"LowHigh", 1},
                       {"Page", 0x55},
                       {"EGAmount", -5}});
        return block;
    };
    // w0: 0xFE<<8 | Bk 0x80 | FMt 8 | LNb 4 | EgNb 2 = 0xFE8E; w1: 0xFF<<8 | 100<<1 | Type 1 = 0xFFC9.
    // w2 SNDF: Page 0x55<<6 | EGAmount -5 as 6 bits 0x3B = 0x157B; others add Bits 0x4000 | LowHigh 0x2000.
    expectEveryFormat(make, {{F::SNDF, "FE8E FFC9 157B"},
                             {F::SNDD, "FE8E FFC9 757B"},
                             {F::SNDC, "FE8E FFC9 757B"},
                             {F::SNDE, "FE8E FFC9 757B"},
                             {F::SNDB, "FE8E FFC9 757B"},
                             {F::SNDA, "FE8E FFC9 757B"}});
}

TEST(MA2Layout, KeyboardTypeChoosesWordOne) {
    MA2 block;
    setAll(block, {{"KbdType", 2}, {"MSB", 1}, {"Phi", 0x1234}, {"Detone", -1}, {"Detune", 3}});
    // Neither Bk nor EG: two words. w0: KbdType 2<<5 = 0x40; w1: MSB 0x8000 | 0x1234<<1 = 0xA468.
    EXPECT_EQ(emittedHex(block, F::SNDD), "0040 A468");
    // Type 1: no detune and no phase; the bits 15:1 that the phase held belong to no field now and keep
    // their value.
    EXPECT_TRUE(block.setParameter("KbdType", 1));
    EXPECT_TRUE(block.setParameter("Type", 1));
    EXPECT_EQ(emittedHex(block, F::SNDD), "0020 A469");
    MA2 fresh;
    setAll(fresh, {{"KbdType", 1}, {"Type", 1}, {"Phi", 0x1234}, {"Detone", -1}});
    EXPECT_EQ(emittedHex(fresh, F::SNDD), "0020 0001");
}

// ---------------------------------------------------------------------------------------------------
// MA2Xfer

TEST(MA2XferLayout, ParameterWidthPerFormat) {
    const auto make = [](int wide) {
        return [wide] {
            MA2Xfer block;
            setAll(block, {{"Par", 0x123456}, {"ParFrac", 0x2AB}, {"32bit", wide}});
            return block;
        };
    };
    // SNDF/SNDD: w0 = 0x1234, w1 = 0x56<<8 | Type 1.
    // 32-bit (SNDB, SNDE with 32bit): w0 = Par>>6 = 0x48D1, w1 = 32bit 2 | Type 1,
    //   w2 = (0x56 & 0x3F)<<10 | ParFrac 0x2AB = 0x5AAB.
    // 18-bit (SNDA, SNDC, SNDE without): w0 = (Par>>2) & 0xFFFF = 0x8D15,
    //   w1 = (Par & 3)<<14 | ParFrac<<4 | 32bit | Type = 0x8000 | 0x2AB0 | 2 | 1 = 0xAAB3.
    expectEveryFormat(make(1), {{F::SNDF, "1234 5601"},
                                {F::SNDD, "1234 5601"},
                                {F::SNDB, "48D1 0003 5AAB"},
                                {F::SNDE, "48D1 0003 5AAB"},
                                {F::SNDC, "8D15 AAB3"},
                                {F::SNDA, "8D15 AAB3"}});
    expectEveryFormat(make(0), {{F::SNDE, "8D15 AAB1"}, {F::SNDB, "48D1 0001 5AAB"}});
}

TEST(MA2XferLayout, FmWaveformPageIsConvertedInSndaAndSndc) {
    const auto make = [] {
        MA2Xfer block;
        setAll(block, {{"Par", 0x216000}, {"FM", 1}});
        return block;
    };
    // SNDA/SNDC: (0x216000 >> 3) | 0x30000 = 0x72C00, 18 bits kept: 0x32C00 -> w0 0xCB00, low bits 0.
    // SNDB: unchanged, w0 = 0x216000 >> 6 = 0x8580.
    expectEveryFormat(make, {{F::SNDA, "CB00 0003"},
                             {F::SNDC, "CB00 0003"},
                             {F::SNDB, "8580 0003 0000"},
                             {F::SNDF, "2160 0001"}});
    MA2Xfer block;
    EXPECT_TRUE(block.setParameter("FM", 1));
    EXPECT_EQ(block.convertValue("Par", 0x32C00, F::SNDA, true), ((0x32C00 & 0x3F00) | 0x40000) << 3);
}

// ---------------------------------------------------------------------------------------------------
// MB

TEST(MBLayout, MixWordsPerFormat) {
    const auto make = [] {
        MB block;
        setAll(block, {{"Mix", 1},
                       {"FxMixLeft", 100},
                       {"FxMixRight", 50},
                       {"OneShot", 1},
                       {"LoopTuning", 0x7F},
                       {"Par", 0x123456}});
        return block;
    };
    // SNDF: w0 = 100<<9 | OneShot 0x100 | 50<<1 | Mix = 0xC965; w1 = 0x7F<<8 | 0x56; w2 = 0x1234.
    // SNDD: no OneShot, no LoopTuning.
    // Old formats and SNDC: sends 100 -> 31 - (27>>1) = 18, 50 -> 0.
    //   SNDB (32-bit): w0 = 32bit 2 | Mix 1; w1 = 0x16<<10 | 18<<5 = 0x5A40; w2 = 0x48D1.
    //   SNDC (18-bit): w0 = (Par & 3)<<14 | 18<<9 | 2 | 1 = 0xA403; w1 = 0x8D15.
    expectEveryFormat(make, {{F::SNDF, "C965 7F56 1234"},
                             {F::SNDD, "C865 0056 1234"},
                             {F::SNDB, "0003 5A40 48D1"},
                             {F::SNDE, "0003 5A40 48D1"},
                             {F::SNDC, "A403 8D15"},
                             {F::SNDA, "A403 8D15"}});
}

TEST(MBLayout, StereoEndInSndf) {
    MB block;
    setAll(block, {{"Stereo", 1},
                   {"Delay", 0x12345},
                   {"PageRight", 0x9A},
                   {"SampleStartRight", 0xABCDEF},
                   {"Par", 0x123456}});
    // Delay: low 8 bits 0x45 in w1 15:8, next 15 bits 0x123 in w0 15:1 = 0x0246.
    // SampleStartRight: 0xEF in w3 7:0, 0xABCD in w4; PageRight 0x9A in w3 15:8.
    EXPECT_EQ(emittedHex(block, F::SNDF), "0246 4556 1234 9AEF ABCD");
    EXPECT_TRUE(block.setParameter("Stereo", 0));
    EXPECT_EQ(emittedHex(block, F::SNDF), "0246 4556 1234");
}

TEST(MBLayout, DummyLeavesOneWord) {
    MB block;
    setAll(block, {{"Dummy", 1}, {"32bit", 0}, {"ParFrac", 0x3FF}});
    // 18-bit layout without Mix: ParFrac in 13:4 | Dummy 4.
    EXPECT_EQ(emittedHex(block, F::SNDA), "3FF4");
    EXPECT_TRUE(block.setParameter("32bit", 1));
    // SNDE with 32bit: ParFrac in w1 9:0, but only word 0 is emitted: Dummy 4 | 32bit 2.
    EXPECT_EQ(emittedHex(block, F::SNDE), "0006");
}

// ---------------------------------------------------------------------------------------------------
// MY and MYXfer

TEST(MYLayout, DynamicsWordAndSndfCurve) {
    const auto make = [] {
        MY block;
        setAll(block, {{"Amplitude", 100},
                       {"Dyn", 1},
                       {"Filt", 3},
                       {"DynOffset", 8},
                       {"DynSlope", 8},
                       {"KbdNb", 2},
                       {"DynCurve", 2},
                       {"MaxDynModX", 127},
                       {"MinDynModX", 1},
                       {"MaxDynModY", 255},
                       {"MinDynModY", 0}});
        return block;
    };
    // w0: 100<<8 | Dyn 0x80 | Filt 3<<2 | Type 2 = 0x648E; w1: 8<<12 | 8<<8 | 2 = 0x8802;
    // SNDF curve: 2<<14 | 127<<7 | 1 = 0xBF81; 255<<8 | 0 = 0xFF00.
    expectEveryFormat(make, {{F::SNDF, "648E 8802 BF81 FF00"},
                             {F::SNDD, "648E 8802"},
                             {F::SNDC, "648E 8802"},
                             {F::SNDE, "648E 8802"},
                             {F::SNDB, "648E 8802"},
                             {F::SNDA, "648E 8802"}});
    MY plain;
    EXPECT_TRUE(plain.setParameter("Filt", 1));
    EXPECT_EQ(emittedHex(plain, F::SNDF), "0006");
    EXPECT_EQ(emittedHex(plain, F::SNDB), "0006");
}

TEST(MYXferLayout, MixLevelsAndDummy) {
    const auto mix = [] {
        MYXfer block;
        setAll(block, {{"Mix", 1}, {"MixLeft", 0xAB}, {"MixRight", 0xCD}});
        return block;
    };
    // SNDF/SNDD: the two levels as bytes. Others: 0xAB=171 -> 31 - (84>>2) = 10, 0xCD=205 -> 31 - (50>>2) =
    // 19: 10<<9 | 19<<4 | Mix 1 = 0x1531.
    expectEveryFormat(mix, {{F::SNDF, "ABCD"},
                            {F::SNDD, "ABCD"},
                            {F::SNDC, "1531"},
                            {F::SNDE, "1531"},
                            {F::SNDB, "1531"},
                            {F::SNDA, "1531"}});

    MYXfer edges;
    setAll(edges, {{"Mix", 1}, {"MixLeft", 128}, {"MixRight", 255}});
    // 128 -> 31 - (127>>2) = 0; 255 -> 31.
    EXPECT_EQ(emittedHex(edges, F::SNDA), "01F1");

    const auto dummy = [] {
        MYXfer block;
        setAll(block, {{"Dummy", 1}, {"Type", 1}, {"Par", 0x123}});
        return block;
    };
    // Without Mix: Par in 15:4, Dummy 4, Type 2. Dropped entirely in SNDF, SNDD and SNDE.
    expectEveryFormat(dummy, {{F::SNDF, ""},
                              {F::SNDD, ""},
                              {F::SNDE, ""},
                              {F::SNDB, "1236"},
                              {F::SNDA, "1236"},
                              {F::SNDC, "1236"}});
}

// ---------------------------------------------------------------------------------------------------
// EG, Mod, Kbd

TEST(EnvelopeLayout, DefaultEnvelopeAndSegmentParameters) {
    EG envelope;
    // w0: InitAmplitude 63<<8; segments Code<<13 | Level<<7 | Rate: (0,63,99) (2,63,99) (3,0,90).
    EXPECT_EQ(emittedHex(envelope, F::SNDF), "3F00 1FE3 5FE3 605A");

    setAll(envelope, {{"DynEG", 5}, {"Kbd", 1}, {"KbdNb", 3}, {"Code1", 1}, {"JumpBack1", 2}});
    // A segment with Code 1 carries its jump-back word.
    EXPECT_EQ(emittedHex(envelope, F::SNDB), "3F2F 1FE3 3FE3 0002 605A");

    // Setting a segment past the last one appends default segments (Code 3, Level 0, Rate 0).
    EXPECT_TRUE(envelope.setParameter("Rate5", 10));
    EXPECT_EQ(envelope.segmentCount(), 6);
    EXPECT_EQ(envelope.getParameter("Rate5"), 10);
    EXPECT_EQ(envelope.getParameter("Code4"), 3);
    EXPECT_EQ(emittedHex(envelope, F::SNDB), "3F2F 1FE3 3FE3 0002 605A 6000 6000 600A");
}

TEST(EnvelopeLayout, Modulator) {
    const auto make = [] {
        Mod block;
        setAll(block, {{"LFOAttack", 4}, {"Wave", 5}, {"LFOSpeed", 15}, {"LFODelay", 100}});
        return block;
    };
    // w0: 4<<8 | 5<<1 | Busy 1; w1: 15<<8 | 100.
    expectEveryFormat(make, {{F::SNDF, "040B 0F64"}, {F::SNDD, "040B 0F64"}, {F::SNDA, "040B 0F64"}});
}

TEST(KeyboardTableLayout, EightBitTableKeepsEverySecondKey) {
    Kbd table(Kbd::Mode::EightBit);
    table.setKeyRange(36, 96);
    setAll(table, {{"36", 5}, {"37", 99}, {"38", -2}, {"40", 7}, {"96", -128}});
    const auto words = test::emitted(table, F::SNDF);
    ASSERT_EQ(words.size(), 16u); // (96 - 36) / 4 + 1
    EXPECT_EQ(words[0], 0xFE05);  // key 36 low byte, key 38 high byte; key 37 has no place
    EXPECT_EQ(words[1], 0x0007);  // key 40
    EXPECT_EQ(words[15], 0x0080); // key 96
    EXPECT_FALSE(table.locateField("37", F::SNDF).present());
    EXPECT_FALSE(table.locateField("KLIS-Key0", F::SNDF).present());
}

TEST(KeyboardTableLayout, SixteenBitTableAndBreakpoints) {
    Kbd table(Kbd::Mode::SixteenBit);
    table.setKeyRange(10, 12);
    setAll(table, {{"9", 1}, {"10", 1000}, {"11", -1000}, {"12", 7}});
    EXPECT_EQ(emittedHex(table, F::SNDD), "03E8 FC18 0007");
    EXPECT_EQ(table.countBreakpoints(), 2);
    EXPECT_TRUE(table.setParameter("KLIS-Key2", 64));
    EXPECT_EQ(table.countBreakpoints(), 3);
}

// ---------------------------------------------------------------------------------------------------
// Insert effects

TEST(EffectLayout, EveryBlockInSndfAndNoneElsewhere) {
    Wah wah;
    setAll(wah, {{"SourceIndex", 3},
                 {"Enabled", 1},
                 {"Mode", 2},
                 {"FilterType", 1},
                 {"Frequency", 1000},
                 {"Resonance", 5},
                 {"DynSensitivity", 6},
                 {"DynDecay", 7},
                 {"LFODepth", 8},
                 {"LFORate", 9}});
    EXPECT_EQ(emittedHex(wah, F::SNDF), "0103 0102 03E8 0005 0006 0007 0008 0009");

    Tremolo tremolo; // Waveform defaults to 1
    EXPECT_TRUE(tremolo.setParameter("Enabled", 1));
    EXPECT_TRUE(tremolo.setParameter("Rate", 3));
    EXPECT_EQ(emittedHex(tremolo, F::SNDF), "0100 0100 0000 0000 0003");

    Rotary rotary;
    setAll(rotary, {{"SourceIndex", 2}, {"Enabled", 1}});
    EXPECT_EQ(emittedHex(rotary, F::SNDF), "0002 0001 0000");

    ParametricEQ equalizer; // BandNb defaults to 4
    setAll(equalizer, {{"SourceIndex", 1},
                       {"Enabled", 1},
                       {"Type1", 2},
                       {"Frequency1", 100},
                       {"Q1", 7},
                       {"Gain1", -3},
                       {"Type4", 5},
                       {"Gain4", 12}});
    EXPECT_EQ(emittedHex(equalizer, F::SNDF),
              "0001 0401 0002 0064 0007 FFFD 0000 0000 0000 0000 0000 0000 0000 0000 0005 0000 0000 000C");

    Modulation modulation;
    setAll(modulation, {{"Enabled", 1}, {"Type", 2}, {"Waveform", 3}, {"Level", 4}, {"MicAngle", 45}});
    EXPECT_EQ(emittedHex(modulation, F::SNDF),
              "0100 0302 0004 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 002D");

    Distortion distortion;
    setAll(distortion, {{"SourceIndex", 4}, {"Enabled", 1}, {"Type", 2}, {"Drive", 10}, {"OutputLevel", 11}});
    EXPECT_EQ(emittedHex(distortion, F::SNDF), "0004 0201 0000 000A 0000 000B");

    Delay delay;
    setAll(delay, {{"Enabled", 1}, {"Type", 3}, {"Time", 500}, {"HighDamp", 2}});
    EXPECT_EQ(emittedHex(delay, F::SNDF), "0000 0301 0000 0000 0000 01F4 0000 0002");

    BitCrusher crusher;
    setAll(crusher, {{"Enabled", 1}, {"BitResolution", 8}, {"DownsamplingFactor", 4}, {"OutputLevel", 100}});
    EXPECT_EQ(emittedHex(crusher, F::SNDF), "0100 0408 0000 0064");

    Compressor compressor;
    setAll(compressor, {{"Enabled", 1}, {"SoftKnee", 1}, {"AttackTime", 10}, {"Gain", 6}});
    EXPECT_EQ(emittedHex(compressor, F::SNDF), "0000 0101 000A 0000 0000 0000 0006");

    for (kernelObject* block : std::vector<kernelObject*>{&wah, &tremolo, &rotary, &equalizer, &modulation,
                                                          &distortion, &delay, &crusher, &compressor}) {
        EXPECT_EQ(block->writeWords(nullptr, F::SNDD), 0);
        EXPECT_EQ(block->writeWords(nullptr, F::SNDB), 0);
        EXPECT_FALSE(block->locateField("Enabled", F::SNDD).present());
    }
}

} // namespace
} // namespace vtb

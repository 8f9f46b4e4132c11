// The insert-effect rack: configuration, effect parameter scales and the rack words. Expected values
// are worked out by hand from the conversion formulas and the effect block layouts.

#include "BlockTestSupport.h"
#include "FakeInstrument.h"

#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::FakeDocument;
using test::hexWords;

constexpr const char* kConfiguration1 = "Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay";

class FxRack : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
        compiler.setDocument(&document);
        compiler.reset();
        compiler.addLayer(0);
        compiler.addSplit(0, 0, "Sample", 0, 127);
        compiler.setBaseAddress(0x1000);
    }
    int parameter(const char* effect, const char* name) {
        return compiler.fxBlock(effect)->getParameter(name);
    }
    void set(int slot, const char* effect, const char* attribute, const char* value, int band = noIndex) {
        if (band == noIndex)
            document.fxValues[{slot, attribute}] = value;
        compiler.applyFxAttribute(slot, effect, band, attribute, value);
    }
    std::string words(int first, int count) {
        const auto all = compiler.instrumentWords();
        return hexWords(all.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    }

    InstrumentCompiler compiler;
    FakeDocument document;
};

TEST_F(FxRack, ThreeSlotRack) {
    document.fxSlots = {"Compressor", "ParametricEQ", "Delay"};
    compiler.applyFxAttribute(noIndex, "FXRack", noIndex, "Configuration", kConfiguration1);
    set(0, "Compressor", "Enabled", "1");
    set(0, "Compressor", "AttackTime", "10");
    set(0, "Compressor", "ReleaseTime", "100");
    set(0, "Compressor", "Ratio", "4");
    set(0, "Compressor", "Threshold", "-20");
    set(0, "Compressor", "Gain", "6");
    set(1, "ParametricEQ", "Q", "0.707", 0);
    set(1, "ParametricEQ", "Gain", "-3", 1);
    set(2, "Delay", "Time", "500");
    ASSERT_EQ(compiler.flags().getParameter("FX"), 1);

    // Header: flags (LayerNb 1 | FX 4), rack pointer, layer word, one definition = 6 words; the split
    // area (34 words, nothing routed) ends at 40, where the rack starts: 1 + 6 + 7 + 18 + 8 = 40 words.
    ASSERT_EQ(compiler.writeInstrument(true), 80);
    ASSERT_EQ(compiler.writeInstrument(false), 80);
    EXPECT_EQ(words(0, 2), "0104 1028");
    // Three slots, configuration 1; (type, address) per slot: blocks at 47, 54 and 72.
    EXPECT_EQ(words(40, 7), "0301 0030 102F 0010 1036 0020 1048");
    // Compressor: SourceIndex -1 as 255 | Enabled | attack 2706 | release 465 | ratio 24576 |
    // threshold 27647 | gain 10922.
    EXPECT_EQ(words(47, 7), "00FF 0001 0A92 01D1 6000 6BFF 2AAA");
    // ParametricEQ: SourceIndex 0 | BandNb 4 | band 1 Q 724 in word 4 | band 2 Gain 15616 in word 9.
    EXPECT_EQ(words(54, 10), "0000 0400 0000 0000 02D4 0000 0000 0000 0000 3D00");
    // Delay: SourceIndex 2, time 11678 in word 5.
    EXPECT_EQ(words(72, 8), "0002 0000 0000 0000 0000 2D9E 0000 0000");

    // "Off" leaves neither the pointer word nor the rack.
    compiler.applyFxAttribute(noIndex, "FXRack", noIndex, "Configuration", "Off");
    EXPECT_EQ(compiler.writeInstrument(false), 39);
}

TEST_F(FxRack, EffectScales) {
    struct Case {
        const char* effect;
        const char* attribute;
        const char* value;
        int expected;
    };
    const std::vector<Case> cases{
        {"Delay", "Time", "20", 0},
        {"Tremolo", "Rate", "5", 14773},
        {"Tremolo", "Rate", "1", 0},
        {"Tremolo", "Rate", "20", 32767},
        {"Modulation", "AccelerationRate", "1", 1839},
        {"Modulation", "MicAngle", "90", 2},
        {"Modulation", "RotaryMode", "Fast", 1},
        {"Wah-wah", "Mode", "LFO", 3},
        {"Wah-wah", "Frequency", "0.5", 16384},
        {"BitCrusher", "BitResolution", "24", 0},
        {"BitCrusher", "BitResolution", "12", 12},
        {"Distortion", "Type", "Tube", 4},
        {"Distortion", "Type", "Crunch", 0},
        {"Compressor", "Unlisted", "5", 0},
    };
    for (const Case& item : cases) {
        set(0, item.effect, item.attribute, item.value);
        EXPECT_EQ(parameter(item.effect, item.attribute), item.expected)
            << item.effect << " " << item.attribute << " " << item.value;
    }

    // The delay of a flanger is doubled: 32767 * 10 / 21 = 15603.3.
    set(0, "Modulation", "Delay", "10");
    EXPECT_EQ(parameter("Modulation", "Delay"), 15603);
    document.fxValues[{0, "Type"}] = "Flanger";
    set(0, "Modulation", "Delay", "10");
    EXPECT_EQ(parameter("Modulation", "Delay"), 31206);

    // The routing comes from the configuration, never from the attribute.
    set(0, "Delay", "SourceIndex", "7");
    EXPECT_EQ(parameter("Delay", "SourceIndex"), 0);
    set(0, "RotarySpeaker", "Enabled", "1");
    EXPECT_EQ(parameter("RotarySpeaker", "Enabled"), 0);
}

TEST_F(FxRack, SlotsOfOneTypeShareABlock) {
    document.fxSlots = {"Tremolo", "Bypass", "Tremolo"};
    compiler.applyFxAttribute(noIndex, "FXRack", noIndex, "Configuration", "Something else");
    set(0, "Tremolo", "Depth", "0.25");
    set(2, "Tremolo", "Depth", "0.5");
    ASSERT_EQ(compiler.writeInstrument(false), 40 + 7 + 5 + 5);
    // Unknown configuration: code 0; Tremolo 65, Bypass 0 (no words), Tremolo 65 again.
    EXPECT_EQ(words(40, 7), "0300 0041 102F 0000 1034 0041 1034");
    // Both copies hold the values replayed last: Waveform 1 in word 1, Depth 16384 in word 3.
    EXPECT_EQ(words(47, 5), "0000 0100 0000 4000 0000");
    EXPECT_EQ(words(52, 5), "0000 0100 0000 4000 0000");
}

} // namespace
} // namespace vtb

// Translation of a split's wave, level, filter and mixer attributes into block parameters and words.
// Expected values follow from the rules by hand; corrected values are the rules' formulas evaluated
// for the given inputs and printed with six significant digits.

#include "BlockTestSupport.h"
#include "FakeInstrument.h"

#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::emittedHex;
using test::FakeDocument;
using test::FakePool;
using F = TargetFormat;

constexpr const char* kSamplePath = "C:\\Samples";
constexpr const char* kSampleFile = "C:\\Samples\\piano.wav";

// One layer with one split; attributes are stored in the document (as the loader finds them) and
// then applied.
class SplitTranslation : public ::testing::Test {
  protected:
    void build(const char* format, const char* algorithm = "Sample") {
        ASSERT_TRUE(compiler.setTargetFormat(format));
        target = *parseTargetFormat(format);
        compiler.setDocument(&document);
        compiler.setSamplePool(&pool);
        compiler.reset();
        compiler.addLayer(0);
        document.setSplit(0, 0, "Algorithm", algorithm);
        compiler.addSplit(0, 0, algorithm, 0, 127);
    }
    std::string apply(const char* element, const char* attribute, const std::string& value) {
        document.setElement(0, 0, element, attribute, value);
        return compiler.applyAttribute(element, 0, 0, noIndex, attribute, value);
    }
    void useSampleInPool(std::map<std::string, int> values) {
        pool.add(kSampleFile, std::move(values));
        apply("Wave", "SamplePath", kSamplePath);
        apply("Wave", "SampleName", "piano.wav");
    }
    SplitParameterSet& set() { return *compiler.splitSet(0); }
    int parameter(const char* block, const char* name) { return set().getBlockParameter(block, name); }
    std::string words(const char* block) { return emittedHex(*set().block(block), target); }

    InstrumentCompiler compiler;
    FakeDocument document;
    FakePool pool;
    TargetFormat target = F::SNDF;
};

// ---------------------------------------------------------------------------------------------------
// Levels

TEST_F(SplitTranslation, OscillatorLevelAndBitScaling) {
    build("SNDF");
    EXPECT_EQ(apply("OscAmp", "Amplitude", "0"), "");
    EXPECT_EQ(parameter("MY(FiltIn)", "Amplitude"), 127);
    // floor(10^(-6/20) * 127 + 0.5) = 64, realised as 20 log10(64/127).
    EXPECT_EQ(apply("OscAmp", "Amplitude", "-6"), "-5.95247");
    EXPECT_EQ(parameter("MY(FiltIn)", "Amplitude"), 64);
    // MY(FiltIn): 64<<8 | Filt 1<<2 | Type 2.
    EXPECT_EQ(words("MY(FiltIn)"), "4006");

    // A sample normalised by a shift of 2 gets a quarter of the level: re-applied when the sample is
    // named.
    useSampleInPool({{"mapping.BitScaling", 2}});
    EXPECT_EQ(parameter("MY(FiltIn)", "Amplitude"), 16);
}

TEST_F(SplitTranslation, AmplifierVolume) {
    build("SNDF");
    EXPECT_EQ(apply("Amplifier", "Volume", "0"), "");
    EXPECT_EQ(parameter("MA1(Vol)", "Amplitude"), 255);
    // floor(sqrt(10^-4.8) * 255 + 0.5) = 1, realised as 20 log10(1/65025).
    EXPECT_EQ(apply("Amplifier", "Volume", "-96"), "-96.2616");
    EXPECT_EQ(parameter("MA1(Vol)", "Amplitude"), 1);
    // Above full scale the level stays at full scale.
    EXPECT_EQ(apply("Amplifier", "Volume", "6"), "0");
    EXPECT_EQ(parameter("MA1(Vol)", "Amplitude"), 255);
}

TEST_F(SplitTranslation, MixerVolumePanAndSend) {
    build("SNDF");
    document.setElement(0, 0, "Mixer", "Pan", "0");
    EXPECT_EQ(apply("Mixer", "Volume", "-6"), "");
    // floor(max(0, -6/0.375 + 255) + 0.5) = 239 on both sides.
    EXPECT_EQ(words("MY(Mix)"), "EFEF");
    // Full right: the left level is 0; realised pan 1 - lin(0)/lin(239).
    EXPECT_EQ(apply("Mixer", "Pan", "1"), "0.999967");
    EXPECT_EQ(words("MY(Mix)"), "00EF");

    // send075(-6) = 119 on both sends: 119<<9 | 119<<1 | Mix 1.
    EXPECT_EQ(apply("Mixer", "FxSend", "-6"), "");
    EXPECT_EQ(words("MB(End|FxMix)"), "EEEF 0000 0000");
    EXPECT_EQ(apply("Mixer", "FxSend", "-200"), "-95.25");
    EXPECT_EQ(parameter("MB(End|FxMix)", "FxMixLeft"), 0);
}

TEST_F(SplitTranslation, MixerLevelsInAnOldFormat) {
    build("SNDB");
    document.setElement(0, 0, "Mixer", "Pan", "0");
    apply("Mixer", "Volume", "-6");
    // The blocks take 239 down to 5 bits: 31 - (16 >> 2) = 27; 27<<9 | 27<<4 | Mix 1.
    EXPECT_EQ(words("MY(Mix)"), "37B1");
    apply("Mixer", "FxSend", "-6");
    // 119 -> 31 - (8 >> 1) = 27 on both sends: w0 = 32bit 2 | Mix 1, w1 = 27<<5 | 27.
    EXPECT_EQ(words("MB(End|FxMix)"), "0003 037B 0000");
}

TEST_F(SplitTranslation, FilterTypeSlopeAndLevels) {
    build("SNDF");
    document.setElement(0, 0, "Filter", "FilterSlope", "24 dB");
    apply("Filter", "FilterType", "Band pass x3");
    // Alg: slope 3 in 1:0, band pass 2 in 3:2, three stages 2 in 5:4.
    EXPECT_EQ(parameter("SplitHeader", "Alg"), 0b101011);
    apply("Filter", "FilterType", "No filter");
    EXPECT_EQ(parameter("SplitHeader", "Alg"), 0b001000);
    apply("Filter", "FilterSlope", "6 dB"); // no effect without a filter
    EXPECT_EQ(parameter("SplitHeader", "Alg[1:0]"), 0);
    document.setElement(0, 0, "Filter", "FilterSlope", "12 dB");
    apply("Filter", "FilterType", "Low pass x2");
    EXPECT_EQ(parameter("SplitHeader", "Alg"), 0b010010);
    apply("Filter", "SoftClipping", "1");
    EXPECT_EQ(parameter("SplitHeader", "Alg"), 0x100 | 0b010010);

    EXPECT_EQ(apply("Filter", "Frequency", "0.25"), "0.251965"); // floor(0.5 * 255 + 0.5) = 128
    EXPECT_EQ(parameter("MA1(Fc)", "Amplitude"), 128);
    EXPECT_EQ(apply("Filter", "Resonance", "0.5"), "0.496063"); // floor(63.5 + 0.5) = 64
    EXPECT_EQ(parameter("MY(Q)", "Amplitude"), 64);
    EXPECT_EQ(apply("Filter", "LFO2Amount", "0.5"), "0.503937");
    EXPECT_EQ(apply("Filter", "FreqOffset", "0.25"), "0.251965");
    // MA1(Fc) with an LFO word: Filt 2<<10 | LFO 0x40 | LNb 0x10 | EgNb 1<<2 | Off 1 = 0x0855;
    // Amplitude 128<<8; Offset 128<<8 | LFOAmount 64.
    EXPECT_EQ(words("MA1(Fc)"), "0855 8000 8040");
}

TEST_F(SplitTranslation, VelocityCurvesInSndf) {
    build("SNDF");
    document.setRoot("LegacyVelocity", "0");
    apply("OscAmp", "VelOffset", "64");
    apply("OscAmp", "VelSlope", "2");
    EXPECT_EQ(parameter("MY(FiltIn)", "Dyn"), 0);
    EXPECT_EQ(parameter("MY(FiltIn)", "DynSlope"), 0);

    apply("OscAmp", "VelCurve", "Convex 2"); // 2 + 4 + 32 = 38
    EXPECT_EQ(parameter("MY(FiltIn)", "DynOffset"), 8);
    EXPECT_EQ(parameter("MY(FiltIn)", "DynSlope"), 9);
    EXPECT_EQ(parameter("MY(FiltIn)", "DynCurve"), 2);

    EXPECT_EQ(apply("OscAmp", "MinVelModY", "0"), "");
    EXPECT_EQ(apply("OscAmp", "MaxVelModY", "0"), "");
    EXPECT_EQ(parameter("MY(FiltIn)", "Dyn"), 0);
    // floor(sqrt(10^(-6/20)) * 255 + 0.5) = 181, realised as 20 log10(181^2/65025).
    EXPECT_EQ(apply("OscAmp", "MinVelModY", "-6"), "-5.95446");
    EXPECT_EQ(parameter("MY(FiltIn)", "MinDynModY"), 181);
    EXPECT_EQ(parameter("MY(FiltIn)", "Dyn"), 1);
    apply("OscAmp", "MinVelModX", "20.7");
    apply("OscAmp", "MaxVelModX", "100");
    // MY(FiltIn) with its velocity curve: Amplitude 0, Dyn 0x80, Filt 4, Type 2 | DynOffset 8<<12,
    // DynSlope 9<<8 | DynCurve 2<<14, MaxDynModX 100<<7, MinDynModX 20 | MaxDynModY 255<<8, MinDynModY 181.
    EXPECT_EQ(words("MY(FiltIn)"), "0086 8900 B214 FFB5");

    // Filter targets use linear factors and their own prefixes.
    apply("Filter", "ResoMaxVelModY", "0.25");
    EXPECT_EQ(parameter("MY(Q)", "MaxDynModY"), 128);
    apply("Filter", "FreqVelCurve", "Straight");
    EXPECT_EQ(parameter("MA1(Fc)", "DynSlope"), 8);
    EXPECT_EQ(parameter("MA1(Fc)", "DynCurve"), 0);
}

TEST_F(SplitTranslation, LegacyVelocity) {
    build("SNDB");
    document.setElement(0, 0, "Amplifier", "VelSlope", "2");
    apply("Amplifier", "VelOffset", "64");
    apply("Amplifier", "VelSlope", "2");
    EXPECT_EQ(parameter("MA1(Vol)", "Dyn"), 1);
    EXPECT_EQ(parameter("MA1(Vol)", "DynOffset"), 4);
    EXPECT_EQ(parameter("MA1(Vol)", "DynSlope"), 8);
    apply("Amplifier", "VelCurve", "Convex 2"); // curves are not used in the legacy scheme
    EXPECT_EQ(parameter("MA1(Vol)", "DynOffset"), 4);

    // A negative slope with the neutral offset 128: dynamics on, offset 128/16 - 8 = 0.
    document.setElement(0, 0, "Filter", "FreqVelSlope", "-1");
    apply("Filter", "FreqVelOffset", "128");
    EXPECT_EQ(parameter("MA1(Fc)", "Dyn"), 1);
    EXPECT_EQ(parameter("MA1(Fc)", "DynOffset"), 0);
    document.setElement(0, 0, "Filter", "FreqVelSlope", "0");
    apply("Filter", "FreqVelOffset", "128");
    EXPECT_EQ(parameter("MA1(Fc)", "Dyn"), 0);
}

// ---------------------------------------------------------------------------------------------------
// Wave

TEST_F(SplitTranslation, PlaybackParametersWithoutPool) {
    build("SNDF");
    apply("Wave", "Delay", "10");
    EXPECT_EQ(parameter("MB(Start)", "Delay"), 480);

    const std::vector<std::pair<const char*, int>> offsets{
        {"40", 0}, {"80", 1}, {"120", 2}, {"160", 3}, {"400", 3}};
    for (const auto& [value, expected] : offsets) {
        apply("Wave", "LegatoStartOffset", value);
        EXPECT_EQ(parameter("SplitHeader", "LegatoOffset"), expected) << value;
    }

    const std::vector<std::pair<const char*, int>> tunings{{"0", 0}, {"12", 0}, {"1", 134}, {"-1", 114}};
    for (const auto& [value, expected] : tunings) {
        apply("Wave", "LoopTuning", value);
        EXPECT_EQ(parameter("MB(End|FxMix)", "LoopTuning"), expected) << value;
    }

    apply("Wave", "LoopEnd", "100.25");
    EXPECT_EQ(parameter("MB(End|FxMix)", "Par"), 100);
    EXPECT_EQ(parameter("MB(End|FxMix)", "ParFrac"), 256);
    apply("Wave", "LoopEnd", "100.75");
    EXPECT_EQ(parameter("MB(End|FxMix)", "Par"), 101);
    EXPECT_EQ(parameter("MB(End|FxMix)", "ParFrac"), -256);

    apply("Wave", "SampleStart", "1000");
    apply("Wave", "LoopStart", "10.5"); // i = 11, fraction (10.5 - 11) * 1024 = -512
    EXPECT_EQ(parameter("MB(Start)", "Par"), 1000);
    EXPECT_EQ(parameter("MA2(Loop)", "Par"), 11);
    EXPECT_EQ(parameter("MA2(Loop)", "ParFrac"), -512);
    EXPECT_EQ(parameter("MA2(Freq)", "Page"), 0);

    const std::vector<std::pair<const char*, int>> loops{{"Alternate", 1}, {"Flip", 3}, {"Forward", 0}};
    for (const auto& [value, expected] : loops) {
        apply("Wave", "LoopType", value);
        EXPECT_EQ(parameter("SplitHeader", "Alg[7:6]"), expected) << value;
    }
    apply("Wave", "LoopType", "One shot");
    EXPECT_EQ(parameter("MB(End|FxMix)", "OneShot"), 1);
    apply("Wave", "LoopType", "Sideways");
    EXPECT_EQ(parameter("MB(End|FxMix)", "OneShot"), 1);

    apply("Wave", "Env3Amount", "-5");
    EXPECT_EQ(parameter("MA2(Freq)", "EG"), 1);
    EXPECT_EQ(parameter("MA2(Freq)", "EGAmount"), -5);
    EXPECT_EQ(apply("Wave", "LFO1Amount", "7.9375"), "");
    EXPECT_EQ(parameter("MA2(Freq)", "LFOAmount"), 127);
    EXPECT_EQ(apply("Wave", "LFO1Amount", "1"), "0.996555"); // floor(sqrt(1/7.9375) * 127 + 0.5) = 45
    EXPECT_EQ(apply("Wave", "LFO1Amount", "-1"), "-0.996555");
    EXPECT_EQ(parameter("MA2(Freq)", "LFOAmount"), -45);
}

TEST_F(SplitTranslation, SampleAddressesFromThePool) {
    build("SNDF");
    // Frame 0 lies at 0x123456 - 0x100 = 0x123356.
    useSampleInPool({{"mapping.AddressMono", 0x123456},
                     {"usageStats.FirstUsedSampleMono", 0x100},
                     {"usageStats.LastUsedSampleMono", 0x50000}});
    document.setElement(0, 0, "Wave", "Channel", "Mono");
    apply("Wave", "SampleStart", "16");
    // X = 0x123366: MB(Start) w1 low byte 0x66, w2 0x1233.
    EXPECT_EQ(words("MB(Start)"), "0000 0066 1233");
    EXPECT_EQ(parameter("MA2(Freq)", "Page"), 0);
    EXPECT_EQ(parameter("SplitHeader", "Alg[9:9]"), 0);

    document.setElement(0, 0, "Wave", "LoopType", "Forward");
    apply("Wave", "LoopStart", "100.5");
    // L = 0x123356 + 100 = 0x1233BA: w0 0x1233, w1 0xBA<<8 | Type 1. The fraction 512 has no place here.
    EXPECT_EQ(words("MA2(Loop)"), "1233 BA01");
    EXPECT_EQ(parameter("MA2(Loop)", "ParFrac"), 512);

    apply("Wave", "LoopEnd", "200.25");
    EXPECT_EQ(parameter("MB(End|FxMix)", "Par"), 0x12341E);

    // A one-shot loop plays the two words in front of the mapped data.
    document.setElement(0, 0, "Wave", "LoopType", "One shot");
    apply("Wave", "LoopType", "One shot");
    EXPECT_EQ(parameter("MA2(Loop)", "Par"), 0x123454);
    EXPECT_EQ(parameter("MA2(Loop)", "ParFrac"), 0);
}

TEST_F(SplitTranslation, SampleAddressesInOldFormats) {
    build("SNDA");
    useSampleInPool({{"mapping.AddressMono", 0x123456},
                     {"usageStats.FirstUsedSampleMono", 0x100},
                     {"usageStats.LastUsedSampleMono", 0x50000}});
    document.setElement(0, 0, "Wave", "Channel", "Mono");
    // The sample spans more than 0x3FFFF frames: long-sample bit set in SNDA.
    EXPECT_EQ(parameter("SplitHeader", "Alg[9:9]"), 1);
    apply("Wave", "SampleStart", "16");
    // X = 0x123366: Par = X & 0x3FFFF = 0x23366, page from the base: 0x123356 >> 18 = 4.
    // MB(Start) 18-bit: w0 = (Par & 3)<<14 | 32bit 2, w1 = Par >> 2.
    EXPECT_EQ(words("MB(Start)"), "8002 8CD9");
    EXPECT_EQ(parameter("MA2(Freq)", "Page"), 4);

    build("SNDB");
    useSampleInPool({{"mapping.AddressMono", 0x123456}, {"usageStats.FirstUsedSampleMono", 0x100}});
    document.setElement(0, 0, "Wave", "LoopType", "Forward");
    apply("Wave", "LoopStart", "100.5");
    // L = 0x1233BA in the 32-bit layout: w0 = L >> 6, w1 = 32bit 2 | Type 1, w2 = (L & 0x3F)<<10 | 512.
    EXPECT_EQ(words("MA2(Loop)"), "48CE 0003 EA00");
}

TEST_F(SplitTranslation, StereoAndBitWidth) {
    build("SNDF");
    useSampleInPool({{"mapping.AddressLeft", 0x1000},
                     {"mapping.AddressRight", 0x200000},
                     {"usageStats.FirstUsedSampleRight", 0x10},
                     {"mapping.HighByteLeft", 1},
                     {"usageStats.UsedIn16bitsLeft", 0}});
    document.setElement(0, 0, "Wave", "SampleStart", "16");
    document.setElement(0, 0, "Wave", "Channel", "Stereo");
    apply("Wave", "Channel", "Stereo");
    EXPECT_EQ(compiler.splitDefinition(0)->getParameter("Stereo"), 1);
    // Left start 0x1000 + 16; right start 16 + 0x200000 - 0x10 = 0x200000.
    // MB(Start) stereo: w0 Delay 0 | w1 0x10 | w2 0x0010 | w3 PageRight 0, low byte 0 | w4 0x2000.
    EXPECT_EQ(words("MB(Start)"), "0000 0010 0010 0000 2000");

    apply("Wave", "Bits", "8");
    EXPECT_EQ(parameter("MA2(Freq)", "Bits"), 1);
    EXPECT_EQ(parameter("MA2(Freq)", "LowHigh"), 1);
    apply("Wave", "Bits", "16");
    EXPECT_EQ(parameter("MA2(Freq)", "Bits"), 0);
    EXPECT_EQ(parameter("MA2(Freq)", "LowHigh"), 0);
    apply("Wave", "Bits", "12"); // other widths change nothing
    EXPECT_EQ(parameter("MA2(Freq)", "Bits"), 0);
}

TEST_F(SplitTranslation, PitchRule) {
    build("SNDF");
    document.setElement(0, 0, "Wave", "KbdType", "Standard");
    document.setElement(0, 0, "Wave", "SampleRate", "44100");
    document.setElement(0, 0, "Wave", "UnityNote", "60");
    document.setElement(0, 0, "Wave", "FineTune", "0");
    EXPECT_EQ(apply("Wave", "CoarseTune", "0"), "");
    // coarse 0 + 60 - 60 + 4 = 4; fine 76 -> floor(76 * 1.27 + 0.5) = 97;
    // phi floor(44100/48000 * 512 + 0.5) = 470.
    EXPECT_EQ(parameter("MA2(Freq)", "Detone"), 4);
    EXPECT_EQ(parameter("MA2(Freq)", "Detune"), 97);
    EXPECT_EQ(parameter("MA2(Freq)", "Phi"), 470);
    // MA2(Freq): Bk 0x80 | Detone 4<<8, Detune 97<<1 | Page 0.
    EXPECT_EQ(words("MA2(Freq)"), "0080 04C2 0000");

    // Coarse tune 70 with unity note 0: 134 clamps to 63, the realised coarse tune is 70 - 71.
    document.setElement(0, 0, "Wave", "UnityNote", "0");
    EXPECT_EQ(apply("Wave", "CoarseTune", "70"), "-1");
    EXPECT_EQ(parameter("MA2(Freq)", "Detone"), 63);

    // A fixed pitch: phi clamps at 16383 for a coarse tune of 100, which realises 61 semitones.
    document.setElement(0, 0, "Wave", "KbdType", "Fixed");
    EXPECT_EQ(apply("Wave", "CoarseTune", "100"), "61");
    EXPECT_EQ(parameter("MA2(Freq)", "Phi"), 16383);
    // Fine tune 50 at coarse 0: phi 484 realises 49 cents.
    document.setElement(0, 0, "Wave", "CoarseTune", "0");
    EXPECT_EQ(apply("Wave", "FineTune", "50"), "49");
    EXPECT_EQ(parameter("MA2(Freq)", "Phi"), 484);
}

TEST_F(SplitTranslation, PitchOfAHalfRateSampleInSndb) {
    build("SNDB");
    document.setElement(0, 0, "Wave", "KbdType", "Standard");
    document.setElement(0, 0, "Wave", "SampleRate", "22050");
    document.setElement(0, 0, "Wave", "UnityNote", "60");
    document.setElement(0, 0, "Wave", "CoarseTune", "0");
    apply("Wave", "FineTune", "0");
    // An octave down: coarse 4 - 12, fine unchanged.
    EXPECT_EQ(parameter("MA2(Freq)", "Detone"), -8);
    EXPECT_EQ(parameter("MA2(Freq)", "Detune"), 97);
    // Fine tune -80: fine -4 plus the 100 cents of the octave step gives 96, coarse 4 - 13.
    apply("Wave", "FineTune", "-80");
    EXPECT_EQ(parameter("MA2(Freq)", "Detone"), -9);
    EXPECT_EQ(parameter("MA2(Freq)", "Detune"), 122); // floor(96 * 1.27 + 0.5)
    // At 44100 Hz the same fine tune borrows a semitone instead of leaving a negative fine part.
    document.setElement(0, 0, "Wave", "SampleRate", "44100");
    apply("Wave", "FineTune", "-80");
    EXPECT_EQ(parameter("MA2(Freq)", "Detone"), 3);
    EXPECT_EQ(parameter("MA2(Freq)", "Detune"), 122);
}

} // namespace
} // namespace vtb

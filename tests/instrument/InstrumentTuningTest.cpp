#include "InstrumentTestSupport.h"

#include "instrument/InstrumentTuning.h"
#include "instrument/SampleLocations.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vtb {
namespace {

TEST(ValueLimitsTest, RowsOfTheLimitTable) {
    struct Case {
        const char* element;
        const char* attribute;
        std::optional<double> minimum;
        std::optional<double> maximum;
    };
    const Case cases[] = {
        {"", "StartNote", 1.0, 127.0},
        {"", "MaxVel", 1.0, 127.0},
        {"Wave", "CoarseTune", -63.0, 63.0},
        {"FM_Operator2", "FineTune", 0.0, 100.0},
        {"FM_Operator4", "LFO1Amount", -7.938, 7.938},
        {"FM_Operator1", "Amplitude", -96.0, 0.0},
        {"OscAmp", "Amplitude", -96.0, 0.0},
        {"Amplifier", "VelSlope", -2.0, 1.75},
        {"Filter", "LFO2Amount", -1.0, 1.0},
        {"Filter", "Env2Amount", 0.0, 1.0},
        {"Filter", "ResoVelOffset", -128.0, 240.0},
        {"Mixer", "FxSend", -96.0, 0.0},
        {"Mixer", "Pan", -1.0, 1.0},
        {"Envelope3", "Rate", 0.0, 1.0},
        {"Envelope1", "SustainPoint", 0.0, 1.0},
        {"LFO1", "Frequency", 0.0, 25.0825},
        {"LFO2", "Delay", 0.0, 5014.0},
        {"LFO2", "Attack", 0.0, 1280.0},
        {"LFO1", "Waveform", 0.0, std::nullopt},
        {"Wave", "SampleName", std::nullopt, std::nullopt},
        {"OscAmp", "LFO2Amount", std::nullopt, std::nullopt},
        {"Mixer", "Bogus", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ValueLimits limits = valueLimits(c.element, c.attribute);
        EXPECT_EQ(limits.minimum, c.minimum) << c.element << " " << c.attribute;
        EXPECT_EQ(limits.maximum, c.maximum) << c.element << " " << c.attribute;
    }
}

class TuningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(document.addSplit("Sample", 0, 1, 60), 0);
        ASSERT_EQ(document.addSplit("Sample", 0, 61, 100), 1);
        ASSERT_EQ(document.addSplit("FM", 0, 101, 127), 2);
    }
    std::string value(int split, const char* element, int subIndex, const char* attribute) const {
        return document.getValue(0, split, element, subIndex, attribute);
    }
    InstrumentDocument document;
};

TEST_F(TuningTest, VolumeIsRaisedOnlyAsFarAsTheLoudestSplitAllows) {
    document.setValue(0, 0, "Mixer", -3, "Volume", "-10");
    document.setValue(0, 1, "Mixer", -3, "Volume", "-3");
    document.setValue(0, 2, "Mixer", -3, "Volume", "-20");
    applyTuning(document, TuningRecord{.volume = 6});
    EXPECT_EQ(value(0, "Mixer", -3, "Volume"), "-7");
    EXPECT_EQ(value(1, "Mixer", -3, "Volume"), "0");
    EXPECT_EQ(value(2, "Mixer", -3, "Volume"), "-17");
    // The automatic effect send follows the volume.
    EXPECT_EQ(value(0, "Mixer", -3, "FxSend"), "-7.000");
    EXPECT_EQ(value(1, "Mixer", -3, "FxSend"), "0.000");
}

TEST_F(TuningTest, ValueAlreadyPastItsBoundStopsTheChangeWithoutReversingIt) {
    document.setValue(0, 1, "Mixer", -3, "Volume", "2");
    EXPECT_EQ(offsetAll(document, "Mixer", "Volume", 6), 0.0);
    EXPECT_EQ(value(0, "Mixer", -3, "Volume"), "-6");
    EXPECT_EQ(value(1, "Mixer", -3, "Volume"), "2");
}

TEST_F(TuningTest, DecayShortensTheRatesAfterTheAttack) {
    for (const auto& [split, rates] : std::vector<std::pair<int, std::vector<const char*>>>{
             {0, {"0.5", "0.9"}}, {1, {"0.3", "0.2"}}, {2, {"0.6", "0.6"}}}) {
        document.setValue(0, split, "Envelope1", 2, "Rate", rates[0]);
        document.setValue(0, split, "Envelope1", 3, "Rate", rates[1]);
    }
    applyTuning(document, TuningRecord{.decay = 0.25});
    EXPECT_EQ(value(0, "Envelope1", 1, "Rate"), "0.99"); // the attack is left alone
    EXPECT_EQ(value(0, "Envelope1", 2, "Rate"), "0.25");
    EXPECT_EQ(value(1, "Envelope1", 2, "Rate"), "0.04999999999999999");
    EXPECT_EQ(value(0, "Envelope1", 3, "Rate"), "0.7"); // limited by 0.2 of split 1
    EXPECT_EQ(value(1, "Envelope1", 3, "Rate"), "0");

    // A negative decay lengthens; a rate that reaches 1 is stored as 0.99.
    applyTuning(document, TuningRecord{.decay = -0.5});
    EXPECT_EQ(value(0, "Envelope1", 3, "Rate"), "0.99");
}

TEST_F(TuningTest, TuningReachesSamplesAndFmOperators) {
    document.setValue(0, 0, "Wave", -3, "FineTune", "30");
    document.setValue(0, 1, "Wave", -3, "FineTune", "40");
    applyTuning(document, TuningRecord{.coarseTune = 5, .fineTune = -10});
    EXPECT_EQ(value(0, "Wave", -3, "CoarseTune"), "5");
    EXPECT_EQ(value(2, "FM_Operator1", -3, "CoarseTune"), "5");
    EXPECT_EQ(value(2, "FM_Operator4", -3, "CoarseTune"), "5");
    // The FM split has no sample and does not hold the samples' fine tune back.
    EXPECT_EQ(value(0, "Wave", -3, "FineTune"), "20");
    EXPECT_EQ(value(1, "Wave", -3, "FineTune"), "30");
    EXPECT_EQ(value(2, "FM_Operator2", -3, "FineTune"), "0");
    EXPECT_EQ(value(2, "Wave", -3, "FineTune"), "");
}

TEST_F(TuningTest, PanAndSendStayInRange) {
    document.setValue(0, 0, "Mixer", -3, "AutoFx", "0");
    document.setValue(0, 0, "Mixer", -3, "FxSend", "-1");
    document.setValue(0, 1, "Mixer", -3, "Pan", "0.5");
    applyTuning(document, TuningRecord{.pan = -2, .fx = 3});
    EXPECT_EQ(value(0, "Mixer", -3, "Pan"), "-1");
    EXPECT_EQ(value(1, "Mixer", -3, "Pan"), "-0.5");
    // Split 0 sends by hand and has 1 dB of room; the sends of the others follow volume and pan.
    EXPECT_EQ(value(0, "Mixer", -3, "FxSend"), "0");
    EXPECT_EQ(value(1, "Mixer", -3, "FxSend"), "-8.499"); // -6 + 20·log10(0.75)
}

TEST(SampleLocationsTest, CollapsePathFoldsDotSegments) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Samples\\..\\Drums\\", "C:\\Drums"},
        {"C:\\Samples\\.\\Piano", "C:\\Samples\\Piano"},
        {"/a/b/../../c", "/c"},
        {"../samples", "../samples"},
        {"a/./b/", "a/b"},
        {"\\\\server\\share\\x\\..", "\\\\server\\share"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(collapsePath(path), expected) << path;
}

class ResolveSamplesTest : public ::testing::Test {
  protected:
    void addSampleSplit(const std::string& name, const std::string& path) {
        const int split = document.splitCount(0);
        ASSERT_EQ(document.addSplit("Sample", 0, split * 10 + 1, split * 10 + 9), split);
        document.setValue(0, split, "Wave", -3, "SampleName", name);
        document.setValue(0, split, "Wave", -3, "SamplePath", path);
    }
    test::ScratchDirectory scratch;
    InstrumentDocument document;
};

TEST_F(ResolveSamplesTest, CopiedInstrumentFindsItsSamplesBelowTheCommonTail) {
    const std::string instrumentDirectory = scratch.path() + "/Banks/Lib/Piano";
    scratch.write("Banks/Lib/Piano/Samples/c4.wav", "RIFF");
    document.setValue(-3, -3, "", -3, "Path", "C:\\Lib\\Piano");
    addSampleSplit("c4.wav", "C:\\Lib\\Piano\\Samples");
    addSampleSplit("gone.wav", "C:\\Lib\\Piano\\Samples");

    EXPECT_FALSE(resolveSamples(document, instrumentDirectory + "/Piano.vti", 0, ""));
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "Path"), instrumentDirectory);
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "SamplePath"), instrumentDirectory + "/Samples");
    EXPECT_EQ(document.getValue(0, 1, "Wave", -3, "SamplePath"), "C:\\Lib\\Piano\\Samples");
}

TEST_F(ResolveSamplesTest, PathsAreTidiedAndLookedUpNextToTheDocument) {
    scratch.write("kit/samples/Kick.WAV", "RIFF");
    scratch.write("extra/snare.wav", "RIFF");
    const std::string file = scratch.path() + "/kit/instruments/kit.vti";
    document.setValue(-3, -3, "", -3, "Path", scratch.path() + "/kit/instruments");
    addSampleSplit("kick.wav", "../samples/");               // relative, trailing separator, other case
    addSampleSplit("snare.wav", "C:\\Samples\\..\\Drums\\"); // found only in the extra directory
    addSampleSplit("hat.wav", "");                           // looked for beside the document

    EXPECT_FALSE(resolveSamples(document, file, 0, scratch.path() + "/extra"));
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "SamplePath"), "../samples");
    EXPECT_EQ(document.getValue(0, 1, "Wave", -3, "SamplePath"), scratch.path() + "/extra");
    EXPECT_EQ(document.getValue(0, 2, "Wave", -3, "SamplePath"), "");

    scratch.write("kit/instruments/hat.wav", "RIFF");
    EXPECT_TRUE(resolveSamples(document, file, 0, ""));

    InstrumentDocument other;
    other.setValue(0, -3, "", -3, "Trigger", "Note on");
    ASSERT_EQ(other.addSplit("Sample", 0, 1, -3), 0);
    other.setValue(0, 0, "Wave", -3, "SamplePath", "C:\\Samples\\..\\Drums\\");
    EXPECT_FALSE(resolveSamples(other, file, 0, ""));
    EXPECT_EQ(other.getValue(0, 0, "Wave", -3, "SamplePath"), "C:\\Drums");
    // Layers before firstLayer are not looked at.
    EXPECT_TRUE(resolveSamples(other, file, 1, ""));
}

} // namespace
} // namespace vtb

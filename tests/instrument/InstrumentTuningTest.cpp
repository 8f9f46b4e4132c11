/*
 * Tests applyTuning and offsetAll, which shift one attribute across every split, along with the
 * sample-path helpers collapsePath and resolveSamples. The range cases build a fresh one-split
 * instrument for each change. They check that a small change moves the value by its amount, while
 * changes of ±10000 stop at the attribute's limits. The fixture tests use two Sample splits and
 * one FM split, showing that a shared change is cut to the room of the split with the least, so
 * the splits keep their spacing. The resolve tests write sample files into a scratch directory and
 * check which SamplePath values are rewritten and what the result reports.
 */
#include "InstrumentTestSupport.h"

#include "instrument/InstrumentTuning.h"
#include "instrument/SampleLocations.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vtb {
namespace {

// One attribute of a single-split instrument, changed from `start` by an amount that stays inside its
// range and by amounts far past it in each direction; each change starts from a fresh instrument.
struct RangeCase {
    // Printed with each failure, to tell the cases apart.
    const char* name;
    const char* algorithm; // of the split
    const char* element;
    int subIndex;
    const char* attribute;
    const char* start;
    // Applies an amount to the whole document; built by tuning() or offset() below.
    std::function<void(InstrumentDocument&, double)> change;
    // A change small enough to stay inside the range; afterInsideChange is the text getValue must
    // give after it.
    double insideChange;
    const char* afterInsideChange;
    // Where changes far upwards and far downwards stop: the limits the chip accepts, or the value moved
    // by the whole change where the attribute has no limit on that side.
    const char* afterLargeRaise;
    const char* afterLargeLowering;
    // Run on the new instrument before `start` is set.
    std::function<void(InstrumentDocument&)> prepare = {};
};

// For each of the three amounts, a new document gets one split on layer 0 covering notes 1 to 127,
// is prepared, set to `start`, changed, and read back as text.
void expectChangesStayInRange(const RangeCase& c) {
    // Larger than every range in the tables, so the results show the limits; where there is no
    // limit the result is start ±10000, as for the oscillator LFO depth.
    constexpr double farPastAnyLimit = 10000;
    const std::pair<double, const char*> changes[] = {{c.insideChange, c.afterInsideChange},
                                                      {farPastAnyLimit, c.afterLargeRaise},
                                                      {-farPastAnyLimit, c.afterLargeLowering}};
    for (const auto& [amount, expected] : changes) {
        InstrumentDocument document;
        ASSERT_EQ(document.addSplit(c.algorithm, 0, 1, 127), 0) << c.name;
        if (c.prepare)
            c.prepare(document);
        document.setValue(0, 0, c.element, c.subIndex, c.attribute, c.start);
        c.change(document, amount);
        EXPECT_EQ(document.getValue(0, 0, c.element, c.subIndex, c.attribute), expected)
            << c.name << ", changed by " << amount;
    }
}

// Fills one member of an otherwise default TuningRecord with sign·amount. Decay uses sign -1, so a
// positive amount in the decay case lengthens and raises the rate from 0.5 to 0.75.
std::function<void(InstrumentDocument&, double)> tuning(double TuningRecord::*component, double sign = 1) {
    return [component, sign](InstrumentDocument& document, double amount) {
        TuningRecord record;
        record.*component = sign * amount;
        applyTuning(document, record);
    };
}

// Calls offsetAll directly; an empty element reaches the split's own attributes, as in the MaxVel
// case.
std::function<void(InstrumentDocument&, double)> offset(const char* element, const char* attribute,
                                                        int subIndex = noIndex) {
    return [=](InstrumentDocument& document, double amount) {
        offsetAll(document, element, attribute, amount, subIndex);
    };
}

TEST(TuningRangeTest, TuningStopsAtTheRangeTheChipAccepts) {
    const RangeCase cases[] = {
        {"volume", "Sample", "Mixer", noIndex, "Volume", "-10", tuning(&TuningRecord::volume), 4, "-6", "0",
         "-96"},
        // With the automatic send off, the send is changed on its own rather than following the volume.
        {"effect send", "Sample", "Mixer", noIndex, "FxSend", "-10", tuning(&TuningRecord::fx), 4, "-6", "0",
         "-96",
         [](InstrumentDocument& document) {
             document.setValue(0, 0, "Mixer", noIndex, "AutoFx", "0");
         }},
        {"pan", "Sample", "Mixer", noIndex, "Pan", "0", tuning(&TuningRecord::pan), 0.25, "0.25", "1", "-1"},
        // A positive decay shortens, lowering the rates; a rate that reaches 1 is stored as 0.99.
        {"decay", "Sample", "Envelope1", 2, "Rate", "0.5", tuning(&TuningRecord::decay, -1), 0.25, "0.75",
         "0.99", "0"},
        {"sample coarse tune", "Sample", "Wave", noIndex, "CoarseTune", "0", tuning(&TuningRecord::coarseTune),
         5, "5", "63", "-63"},
        {"sample fine tune", "Sample", "Wave", noIndex, "FineTune", "50", tuning(&TuningRecord::fineTune), -10,
         "40", "100", "0"},
        {"operator coarse tune", "FM", "FM_Operator3", noIndex, "CoarseTune", "0",
         tuning(&TuningRecord::coarseTune), -5, "-5", "63", "-63"},
        {"operator fine tune", "FM", "FM_Operator1", noIndex, "FineTune", "50", tuning(&TuningRecord::fineTune),
         10, "60", "100", "0"},
    };
    for (const RangeCase& c : cases)
        expectChangesStayInRange(c);
}

TEST(TuningRangeTest, OffsetsOfOtherAttributesStopAtTheirRange) {
    const RangeCase cases[] = {
        {"velocity range of the split", "Sample", "", noIndex, "MaxVel", "64", offset("", "MaxVel"), 10, "74",
         "127", "1"},
        {"operator LFO depth", "FM", "FM_Operator4", noIndex, "LFO1Amount", "0",
         offset("FM_Operator4", "LFO1Amount"), 1, "1", "7.938", "-7.938"},
        {"velocity slope", "Sample", "Amplifier", noIndex, "VelSlope", "0", offset("Amplifier", "VelSlope"), 1,
         "1", "1.75", "-2"},
        {"resonance velocity offset", "Sample", "Filter", noIndex, "ResoVelOffset", "0",
         offset("Filter", "ResoVelOffset"), 100, "100", "240", "-128"},
        {"envelope level", "Sample", "Envelope1", 1, "Level", "0.5", offset("Envelope1", "Level", 1), 0.25,
         "0.75", "1", "0"},
        {"LFO frequency", "Sample", "LFO1", noIndex, "Frequency", "3", offset("LFO1", "Frequency"), 1, "4",
         "25.0825", "0"},
        {"LFO delay", "Sample", "LFO2", noIndex, "Delay", "0", offset("LFO2", "Delay"), 100, "100", "5014", "0"},
        {"oscillator LFO depth has no limit", "Sample", "OscAmp", noIndex, "LFO2Amount", "0",
         offset("OscAmp", "LFO2Amount"), 1, "1", "10000", "-10000"},
    };
    for (const RangeCase& c : cases)
        expectChangesStayInRange(c);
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
    // Split 1 at -3 has only 3 dB of room below 0, so all three splits rise by 3, not by 6: -10 to
    // -7 and -20 to -17.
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
    // Split 1 already sits at 2, past the bound, so there is no room. offsetAll returns 0, split 0
    // keeps -6, and split 1 is not pulled back to the bound.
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
    // Each envelope stage is limited on its own: stage 2 drops by the full 0.25, while stage 3
    // only drops by 0.2, because split 1 is at 0.2.
    applyTuning(document, TuningRecord{.decay = 0.25});
    EXPECT_EQ(value(0, "Envelope1", 1, "Rate"), "0.99"); // the attack is left alone
    EXPECT_EQ(value(0, "Envelope1", 2, "Rate"), "0.25");
    // 0.3 - 0.25 in double precision, written out in full rather than rounded.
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
    // The FM split has no Wave element, so getValue gives an empty string.
    EXPECT_EQ(value(2, "Wave", -3, "FineTune"), "");
}

TEST_F(TuningTest, PanAndSendStayInRange) {
    document.setValue(0, 0, "Mixer", -3, "AutoFx", "0");
    document.setValue(0, 0, "Mixer", -3, "FxSend", "-1");
    document.setValue(0, 1, "Mixer", -3, "Pan", "0.5");
    // Split 0's pan at 0 can only go down by 1, so every pan moves by -1: split 1 goes from 0.5 to
    // -0.5.
    applyTuning(document, TuningRecord{.pan = -2, .fx = 3});
    EXPECT_EQ(value(0, "Mixer", -3, "Pan"), "-1");
    EXPECT_EQ(value(1, "Mixer", -3, "Pan"), "-0.5");
    // Split 0 sends by hand and has 1 dB of room; the sends of the others follow volume and pan.
    EXPECT_EQ(value(0, "Mixer", -3, "FxSend"), "0");
    EXPECT_EQ(value(1, "Mixer", -3, "FxSend"), "-8.499"); // -6 + 20·log10(0.75)
}

TEST(SampleLocationsTest, CollapsePathFoldsDotSegments) {
    // Both separator styles are folded; a leading ".." with nothing before it stays, a UNC share
    // prefix stays, and a trailing separator is dropped.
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
    // Each new split covers notes split*10+1 to split*10+9, so ranges never overlap, and its index
    // must equal the split count before it was added.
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

    // The stored Path C:\Lib\Piano and the real directory share the tail Lib/Piano, so the found
    // sample's path is mapped below the real directory. gone.wav is not found, so it keeps its old
    // path and the result is false.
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

    // False because hat.wav is not found. kick.wav is found through the relative path despite the
    // different case, and its path keeps being relative but loses the trailing separator.
    // snare.wav is found only in the extra directory, so that directory becomes its path.
    EXPECT_FALSE(resolveSamples(document, file, 0, scratch.path() + "/extra"));
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "SamplePath"), "../samples");
    EXPECT_EQ(document.getValue(0, 1, "Wave", -3, "SamplePath"), scratch.path() + "/extra");
    EXPECT_EQ(document.getValue(0, 2, "Wave", -3, "SamplePath"), "");

    scratch.write("kit/instruments/hat.wav", "RIFF");
    // Once hat.wav exists beside the document, every sample is found and the result is true.
    EXPECT_TRUE(resolveSamples(document, file, 0, ""));

    InstrumentDocument other;
    other.setValue(0, -3, "", -3, "Trigger", "Note on");
    ASSERT_EQ(other.addSplit("Sample", 0, 1, -3), 0);
    other.setValue(0, 0, "Wave", -3, "SamplePath", "C:\\Samples\\..\\Drums\\");
    // The path is still collapsed even though the sample is not found there, so the result is
    // false.
    EXPECT_FALSE(resolveSamples(other, file, 0, ""));
    EXPECT_EQ(other.getValue(0, 0, "Wave", -3, "SamplePath"), "C:\\Drums");
    // Layers before firstLayer are not looked at.
    EXPECT_TRUE(resolveSamples(other, file, 1, ""));
}

} // namespace
} // namespace vtb

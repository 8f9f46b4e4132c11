/*
 * Exercises InstrumentDocument, an XML tree of layers holding splits. It covers the defaults of a
 * new instrument, where addSplit places a new split, the value rules that depend on TargetFormat,
 * the automatic effect send, filter rescaling, selection tracking and the reports to a linked
 * compiler. Reads and writes go through getValue and setValue, addressed by layer, split, element,
 * sub-index and attribute. As the tests show, -3 leaves a level out, -1 means every layer or
 * split, and -2 means the selected splits. RecordingCompiler, linked with linkCompiler, records
 * each write it is passed and can answer with a corrected text.
 */
#include "InstrumentTestSupport.h"
#include "platform/Version.h"

#include "instrument/InstrumentDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vtb {
namespace {

using test::attributeNames;
using test::childTags;

using test::RecordingCompiler;

// The root's children and attributes are compared in order, so the order in which the defaults are
// built is part of what is checked.
TEST(InstrumentDocumentTest, NewInstrumentHasOneEmptyLayerAndTheFixedElements) {
    InstrumentDocument document;
    const pugi::xml_node root = document.root();
    EXPECT_EQ(std::string(root.name()), "instrument");
    EXPECT_EQ(childTags(root),
              (std::vector<std::string>{"Layer", "TuningTable", "AutoSampleVariation", "FXRack"}));
    EXPECT_EQ(
        attributeNames(root),
        (std::vector<std::string>{"Version", "EditorVersion", "Path", "TargetFormat", "TargetSampleRate",
                                  "NoLegato", "LegatoMode", "AcousticLegatoTransitionSmoothness",
                                  "KillSameNote", "KeyOffEnvModulation", "LegacyVelocity", "Size", "Type",
                                  "Style", "Comment", "PublicComment", "CurrentLayer", "CurrentSplit"}));
    const std::vector<std::pair<std::string, std::string>> values{{"Version", "2.03"},
                                                                  {"EditorVersion", vtb::versionText},
                                                                  {"TargetFormat", ""},
                                                                  {"TargetSampleRate", "48000"},
                                                                  {"NoLegato", "0"},
                                                                  {"LegatoMode", "Synthesizer"},
                                                                  {"AcousticLegatoTransitionSmoothness", "6"},
                                                                  {"KillSameNote", "1"},
                                                                  {"KeyOffEnvModulation", "1"},
                                                                  {"LegacyVelocity", "1"},
                                                                  {"Size", "N/A"},
                                                                  {"CurrentLayer", "-3"},
                                                                  {"CurrentSplit", "-3"}};
    // The address (-3, -3, "", -3) reads an attribute of the root itself.
    for (const auto& [name, value] : values)
        EXPECT_EQ(document.getValue(-3, -3, "", -3, name), value) << name;

    EXPECT_EQ(document.layerCount(), 1);
    // The single layer of a new instrument has no splits yet.
    EXPECT_EQ(document.splitCount(0), 0);
    const pugi::xml_node layer = document.layer(0);
    EXPECT_EQ(childTags(layer),
              (std::vector<std::string>{"KbdTable1", "KbdTable2", "KbdTable3", "KbdTable4"}));
    EXPECT_EQ(attributeNames(layer),
              (std::vector<std::string>{"Trigger", "Listen", "KeyOffVolModulation", "KeyOffSplitSelection",
                                        "KeyOffIgnored", "AutoSampleVarGroup"}));
    EXPECT_EQ(document.getValue(0, -3, "", -3, "Trigger"), "Note on");
    EXPECT_EQ(document.getValue(0, -3, "", -3, "KeyOffSplitSelection"), "Note off velocity");
    // Keyboard tables and the tuning table start with two points, at keys 0 and 127.
    EXPECT_EQ(test::tablePoints(layer.child("KbdTable3")), (std::vector<std::string>{"0:0", "127:0"}));
    EXPECT_EQ(test::tablePoints(root.child("TuningTable")), (std::vector<std::string>{"0:0", "127:0"}));
    EXPECT_EQ(
        childTags(root.child("AutoSampleVariation")),
        (std::vector<std::string>{"AutoSampleVarGroup1", "AutoSampleVarGroup2", "AutoSampleVarGroup3"}));
    EXPECT_EQ(
        std::string(root.child("AutoSampleVariation").child("AutoSampleVarGroup2").attribute("Mode").value()),
        "Random");
    EXPECT_EQ(std::string(root.child("FXRack").attribute("Configuration").value()), "Off");
    // Building the defaults does not count as a change.
    EXPECT_FALSE(document.modified());
}

// resetToDefault(true) takes the target from a linked compiler. TargetFormat follows it,
// LegacyVelocity becomes 0 instead of the 1 of a plain new instrument, and the compiler is cleared
// once and compiled once.
TEST(InstrumentDocumentTest, NewInstrumentFollowsTheCompilersTarget) {
    RecordingCompiler compiler;
    compiler.target = "SNDF";
    InstrumentDocument document;
    document.linkCompiler(&compiler);
    document.resetToDefault(true);
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "TargetFormat"), "SNDF");
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "LegacyVelocity"), "0");
    EXPECT_EQ(compiler.cleared, 1);
    EXPECT_EQ(compiler.compiled, 1);

    ASSERT_EQ(document.addSplit("Sample", 0, 1, 60), 0);
    ASSERT_EQ(document.addSplit("Noise", 0, 61, 127), 1);
    // On SNDF a Sample split starts with a 24 dB slope and a Noise split with 12 dB. With no
    // target, a Sample split starts at 12 dB, as the next test shows.
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterSlope"), "24 dB");
    EXPECT_EQ(document.getValue(0, 1, "Filter", -3, "FilterSlope"), "12 dB");
}

TEST(InstrumentDocumentTest, NewSplitsHaveTheElementsOfTheirAlgorithm) {
    InstrumentDocument document;
    // The root's TargetSampleRate is copied into the SampleRate of each new Wave, as checked
    // below.
    document.setValue(-3, -3, "", -3, "TargetSampleRate", "44100");
    ASSERT_EQ(document.addSplit("Sample", 0, 1, 30), 0);
    ASSERT_EQ(document.addSplit("Noise", 0, 31, 60), 1);
    ASSERT_EQ(document.addSplit("FM", 0, 61, 90), 2);
    // Sample and Noise splits put the same chain after their own source elements. FM splits have
    // operators in place of OscAmp, Filter and Amplifier, but end with the same chain.
    const std::vector<std::string> chain{"Mixer", "Envelope1", "Envelope2", "Envelope3", "LFO1", "LFO2"};
    auto withChain = [&](std::vector<std::string> source) {
        source.insert(source.end(), chain.begin(), chain.end());
        return source;
    };
    EXPECT_EQ(childTags(document.split(0, 0)), withChain({"Wave", "OscAmp", "Filter", "Amplifier"}));
    EXPECT_EQ(childTags(document.split(0, 1)), withChain({"Noise", "OscAmp", "Filter", "Amplifier"}));
    EXPECT_EQ(childTags(document.split(0, 2)),
              withChain({"FM_Waveform", "FM_Operator1", "FM_Operator2", "FM_Operator3", "FM_Operator4"}));
    EXPECT_EQ(document.splitCount(0), 3);

    EXPECT_EQ(attributeNames(document.split(0, 0)),
              (std::vector<std::string>{"Algorithm", "StartNote", "EndNote", "MinVel", "MaxVel",
                                        "RealTimeGroup", "Selected"}));
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "SampleRate"), "44100");
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "LoopStart"), "1");
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "Amplitude"), "-5.17");
    EXPECT_EQ(document.getValue(0, 0, "Amplifier", -3, "MinVelModY"), "-96");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterSlope"), "12 dB");
    EXPECT_EQ(document.getValue(0, 2, "FM_Operator3", -3, "Amplitude"), "1");
    EXPECT_EQ(document.getValue(0, 2, "FM_Waveform", -3, "Waveform"), "Sine");
    EXPECT_EQ(document.getValue(0, 1, "LFO2", -3, "Attack"), "320");
    // The Noise element is written with no attributes.
    EXPECT_TRUE(document.split(0, 1).child("Noise").attributes().empty());

    // The default Envelope2 has four segments, a sustain point at segment 2 and no loop end. Its
    // per-segment levels and rates follow.
    EXPECT_EQ(document.getValue(0, 0, "Envelope2", -3, "SegmentNb"), "4");
    EXPECT_EQ(document.getValue(0, 0, "Envelope2", -3, "LoopEnd"), "");
    EXPECT_EQ(document.getValue(0, 0, "Envelope2", -3, "SustainPoint"), "2");
    const std::vector<std::pair<std::string, std::string>> segments{
        {"1", "1"}, {"1", "0.99"}, {"1", "0.99"}, {"0", "0.9"}};
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(document.getValue(0, 0, "Envelope2", index, "Level"), segments[index].first) << index;
        EXPECT_EQ(document.getValue(0, 0, "Envelope2", index, "Rate"), segments[index].second) << index;
    }
    // addSplit marks the document modified, unlike building the defaults.
    EXPECT_TRUE(document.modified());
}

// Layers and splits are reached by index through an index of the tree; every change of the structure
// must show in the next read.
TEST(InstrumentDocumentTest, LayersAndSplitsFollowEveryChangeOfTheStructure) {
    InstrumentDocument document;
    // startNotes reads the StartNote of every split of a layer in index order, so it shows where
    // each insert or removal left the splits.
    const auto startNotes = [&document](int layer) {
        std::vector<std::string> notes;
        for (int split = 0; split < document.splitCount(layer); ++split)
            notes.push_back(document.getValue(layer, split, "", -3, "StartNote"));
        return notes;
    };
    ASSERT_EQ(document.addSplit("Sample", 0, 40, 60), 0);
    ASSERT_EQ(document.addSplit("Sample", 0, 1, 20), 0); // before the first
    // The split at 100..110 lands after both others, at index 2.
    ASSERT_EQ(document.addSplit("Sample", 0, 100, 110), 2);
    EXPECT_EQ(startNotes(0), (std::vector<std::string>{"1", "40", "100"}));
    // Removing index 1 takes out the 40..60 split.
    ASSERT_TRUE(document.removeSplit(0, 1));
    EXPECT_EQ(startNotes(0), (std::vector<std::string>{"1", "100"}));

    // addLayer(0) inserts an empty layer at index 0 and moves the existing layer, with its splits,
    // to index 1.
    ASSERT_EQ(document.addLayer(0), 0);
    EXPECT_EQ(document.layerCount(), 2);
    EXPECT_EQ(document.splitCount(0), 0);
    EXPECT_EQ(startNotes(1), (std::vector<std::string>{"1", "100"}));
    ASSERT_TRUE(document.removeLayer(0));
    EXPECT_EQ(document.layerCount(), 1);
    EXPECT_EQ(startNotes(0), (std::vector<std::string>{"1", "100"}));
    // Reads past the last split or layer give a null node, which tests false.
    EXPECT_FALSE(document.split(0, 2));
    EXPECT_FALSE(document.split(1, 0));

    // resetToDefault(false) brings back the single empty layer.
    document.resetToDefault(false);
    EXPECT_EQ(document.layerCount(), 1);
    EXPECT_EQ(document.splitCount(0), 0);
}

// In a layer triggered by "Note off", a new split's Envelope1 has sustain point -1 and a last
// level of 0, and the Amplifier's velocity slope and offset are 0 and 128. Envelope2 keeps its
// usual sustain point 2.
TEST(InstrumentDocumentTest, SplitOfAKeyOffLayerHasNoSustainAndEndsSilent) {
    InstrumentDocument document;
    document.setValue(0, -3, "", -3, "Trigger", "Note off");
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    EXPECT_EQ(document.getValue(0, 0, "Envelope1", -3, "SustainPoint"), "-1");
    EXPECT_EQ(document.getValue(0, 0, "Envelope1", 3, "Level"), "0");
    EXPECT_EQ(document.getValue(0, 0, "Amplifier", -3, "VelSlope"), "0");
    EXPECT_EQ(document.getValue(0, 0, "Amplifier", -3, "VelOffset"), "128");
    EXPECT_EQ(document.getValue(0, 0, "Envelope2", -3, "SustainPoint"), "2");
}

// One placement case: the requested start and end, and the index and range expected, or -1 when
// the split is refused.
struct PlacementCase {
    int startNote;
    int endNote;
    int expectedIndex;
    int expectedStart;
    int expectedEnd;
};

class SplitPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(SplitPlacementTest, NewSplitFindsItsPlaceAmongSplitsAt10To20And40To50) {
    const PlacementCase& c = GetParam();
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 10, 20), 0);
    ASSERT_EQ(document.addSplit("Sample", 0, 40, 50), 1);
    // Clearing modified lets the test see whether a refused insert left the document untouched.
    document.setModified(false);

    const int index = document.addSplit("Noise", 0, c.startNote, c.endNote);
    EXPECT_EQ(index, c.expectedIndex);
    // A refused insert (-1) must leave both splits and the modified flag as they were.
    if (index < 0) {
        EXPECT_EQ(document.splitCount(0), 2);
        EXPECT_FALSE(document.modified());
        return;
    }
    EXPECT_EQ(document.splitCount(0), 3);
    EXPECT_EQ(document.getValue(0, index, "", -3, "Algorithm"), "Noise");
    EXPECT_EQ(document.getValue(0, index, "", -3, "StartNote"), std::to_string(c.expectedStart));
    EXPECT_EQ(document.getValue(0, index, "", -3, "EndNote"), std::to_string(c.expectedEnd));
    EXPECT_TRUE(document.modified());
}

// The existing splits cover 10..20 and 40..50, leaving the gaps 1..9, 21..39 and 51..127. With end
// -3 the new split fills the whole gap that holds its start: start 30 gives 21..39 and start 5
// gives 1..9. A start below 1 falls in the first gap, and one above 127 in the last. An explicit
// range that fits a gap is kept as given. A range that overlaps a split, ends below its start or
// ends past 127 gives -1.
INSTANTIATE_TEST_SUITE_P(Cases, SplitPlacementTest,
                         ::testing::Values(PlacementCase{30, -3, 1, 21, 39},  // fills the gap
                                           PlacementCase{30, 45, -1, 0, 0},   // reaches into the next split
                                           PlacementCase{15, -3, -1, 0, 0},   // inside the first split
                                           PlacementCase{45, -3, -1, 0, 0},   // inside the last split
                                           PlacementCase{5, -3, 0, 1, 9},     // below the first split
                                           PlacementCase{-7, -3, 0, 1, 9},    // start held to key 1
                                           PlacementCase{3, 8, 0, 3, 8},      // a range inside the gap
                                           PlacementCase{60, -3, 2, 51, 127}, // above the last split
                                           PlacementCase{500, -3, 2, 51, 127},
                                           PlacementCase{21, 39, 1, 21, 39},
                                           PlacementCase{30, 25, -1, 0, 0}, // end below start
                                           PlacementCase{51, 128, -1, 0, 0}));

TEST(InstrumentDocumentTest, SplitInAnEmptyLayerTakesTheWholeKeyboard) {
    InstrumentDocument document;
    // In an empty layer the only gap is 1..127, so start 64 with end -3 takes the whole keyboard.
    // A layer that does not exist gives -1.
    EXPECT_EQ(document.addSplit("FM", 0, 64, -3), 0);
    EXPECT_EQ(document.getValue(0, 0, "", -3, "StartNote"), "1");
    EXPECT_EQ(document.getValue(0, 0, "", -3, "EndNote"), "127");
    EXPECT_EQ(document.addSplit("FM", 3, 64, -3), -1);
}

// One value-rule case: a target format, an address below split 0 of layer 0, the value written and
// the text read back.
struct ValueRuleCase {
    const char* target;
    const char* element;
    int subIndex;
    const char* attribute;
    const char* value;
    const char* expected;
};

class ValueRuleTest : public ::testing::TestWithParam<ValueRuleCase> {};

TEST_P(ValueRuleTest, StoredValueFollowsTheTargetFormat) {
    // With no target ("") the envelope rules still apply. A rate of 1 or more at segment 2 or 3 is
    // stored as 0.99, while segment 1 keeps 1. CurrentSegment 7 is held to 3, the last of the four
    // segments.
    const ValueRuleCase& c = GetParam();
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    // The target is set after the split exists, so the rule acts on the write itself.
    document.setValue(-3, -3, "", -3, "TargetFormat", c.target);
    document.setValue(0, 0, c.element, c.subIndex, c.attribute, c.value);
    EXPECT_EQ(document.getValue(0, 0, c.element, c.subIndex, c.attribute), c.expected);
}

// On SNDF, 24 Bits are stored as 16. SNDD and Universal turn other loop types into Forward. SNDF
// and SNDE round LoopStart to a whole number (10.5 gives 11, 10.49 gives 10), while SNDC keeps the
// fraction. SNDA turns LoopStart 300000.25 into 262111 but keeps 262143.5, Universal turns
// 262143.5 into 262111, and SNDA cuts LoopEnd 262144 to 262143. A filter type a target lacks
// becomes Low pass. On SNDD a 6 dB slope becomes 12 dB and SoftClipping is turned off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueRuleTest,
    ::testing::Values(ValueRuleCase{"SNDF", "Wave", -3, "Bits", "24", "16"},
                      ValueRuleCase{"SNDF", "Wave", -3, "Bits", "8", "8"},
                      ValueRuleCase{"SNDD", "Wave", -3, "LoopType", "Alternate", "Forward"},
                      ValueRuleCase{"Universal", "Wave", -3, "LoopType", "One shot", "Forward"},
                      ValueRuleCase{"SNDF", "Wave", -3, "LoopType", "Alternate", "Alternate"},
                      ValueRuleCase{"SNDF", "Wave", -3, "LoopStart", "10.5", "11"},
                      ValueRuleCase{"SNDE", "Wave", -3, "LoopStart", "10.49", "10"},
                      ValueRuleCase{"SNDC", "Wave", -3, "LoopStart", "10.5", "10.5"},
                      ValueRuleCase{"SNDA", "Wave", -3, "LoopStart", "300000.25", "262111"},
                      ValueRuleCase{"SNDA", "Wave", -3, "LoopStart", "262143.5", "262143.5"},
                      ValueRuleCase{"Universal", "Wave", -3, "LoopStart", "262143.5", "262111"},
                      ValueRuleCase{"SNDA", "Wave", -3, "LoopEnd", "262144", "262143"},
                      ValueRuleCase{"SNDF", "Wave", -3, "LoopEnd", "262144", "262144"},
                      ValueRuleCase{"SNDA", "Filter", -3, "FilterType", "No filter", "Low pass"},
                      ValueRuleCase{"SNDC", "Filter", -3, "FilterType", "High pass", "Low pass"},
                      ValueRuleCase{"SNDB", "Filter", -3, "FilterType", "High pass", "High pass"},
                      ValueRuleCase{"SNDB", "Filter", -3, "FilterType", "Band pass", "Low pass"},
                      ValueRuleCase{"SNDD", "Filter", -3, "FilterType", "Band pass", "Band pass"},
                      ValueRuleCase{"SNDD", "Filter", -3, "FilterType", "No filter", "No filter"},
                      ValueRuleCase{"SNDD", "Filter", -3, "FilterType", "Notch", "Low pass"},
                      ValueRuleCase{"SNDF", "Filter", -3, "FilterType", "Notch x2", "Notch x2"},
                      ValueRuleCase{"SNDD", "Filter", -3, "FilterSlope", "6 dB", "12 dB"},
                      ValueRuleCase{"SNDF", "Filter", -3, "FilterSlope", "6 dB", "6 dB"},
                      ValueRuleCase{"SNDD", "Filter", -3, "SoftClipping", "1", "0"},
                      ValueRuleCase{"SNDF", "Filter", -3, "SoftClipping", "1", "1"},
                      ValueRuleCase{"", "Envelope1", 1, "Rate", "1", "1"},
                      ValueRuleCase{"", "Envelope1", 2, "Rate", "1", "0.99"},
                      ValueRuleCase{"", "Envelope3", 3, "Rate", "1.5", "0.99"},
                      ValueRuleCase{"", "Envelope1", 2, "Rate", "0.5", "0.5"},
                      ValueRuleCase{"", "Envelope2", -3, "CurrentSegment", "7", "3"},
                      ValueRuleCase{"", "Envelope2", -3, "CurrentSegment", "2", "2"},
                      ValueRuleCase{"", "LFO1", -3, "Frequency", "7.5", "7.5"}));

// With AutoFx at 1, each write of Volume or Pan recomputes FxSend as the volume plus a pan term in
// dB, written with three decimals. A direct write of FxSend is replaced by the computed value.
TEST(InstrumentDocumentTest, AutomaticEffectSendFollowsVolumeAndPan) {
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    // A new mixer has "AutoFx" 1.
    document.setValue(0, 0, "Mixer", -3, "Volume", "-10");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "Volume"), "-10");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-10.000");

    document.setValue(0, 0, "Mixer", -3, "Pan", "1");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "Pan"), "1");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-16.021"); // -10 + 20·log10(0.5)

    document.setValue(0, 0, "Mixer", -3, "FxSend", "-3");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-16.021");

    // Pan beyond 2 leaves no level at all: the attenuation term is -96.
    document.setValue(0, 0, "Mixer", -3, "Pan", "-2");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-106.000");

    // With AutoFx at 0, FxSend keeps the text written, and Pan no longer changes it.
    document.setValue(0, 0, "Mixer", -3, "AutoFx", "0");
    document.setValue(0, 0, "Mixer", -3, "FxSend", "-3");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-3");
    document.setValue(0, 0, "Mixer", -3, "Pan", "0");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-3");

    // Turning AutoFx back on recomputes at once from Volume -10 and Pan 0, so FxSend reads
    // -10.000.
    document.setValue(0, 0, "Mixer", -3, "AutoFx", "1");
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-10.000");
}

// On SNDF a change of filter type or slope multiplies Frequency and FreqOffset by the old stage
// factor over the new one. The result is then held to at most 1.
TEST(InstrumentDocumentTest, FilterTypeAndSlopeKeepTheCutOffOnSndf) {
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    document.setValue(-3, -3, "", -3, "TargetFormat", "SNDF");
    document.setValue(0, 0, "Filter", -3, "FilterType", "High pass");
    document.setValue(0, 0, "Filter", -3, "FilterSlope", "6 dB");
    document.setValue(0, 0, "Filter", -3, "Frequency", "0.3");
    document.setValue(0, 0, "Filter", -3, "FreqOffset", "0.5");

    // A band pass has no 6 dB slope: the slope becomes 12 dB and the stage factor falls from 3 to 1.
    document.setValue(0, 0, "Filter", -3, "FilterType", "Band pass");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterType"), "Band pass");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterSlope"), "12 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "0.8999999999999999"); // 0.3·3 in doubles
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FreqOffset"), "1");                 // 1.5 held to 1

    // Back to 6 dB on a band pass: the filter is switched off and the factor goes from 1 to 3.
    document.setValue(0, 0, "Filter", -3, "Frequency", "0.6");
    document.setValue(0, 0, "Filter", -3, "FilterSlope", "6 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterType"), "No filter");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FilterSlope"), "6 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "0.19999999999999998"); // 0.6/3
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FreqOffset"), "0.3333333333333333");

    // Two cascaded stages: factor 2, from 3.
    document.setValue(0, 0, "Filter", -3, "Frequency", "0.5");
    document.setValue(0, 0, "Filter", -3, "FreqOffset", "0");
    document.setValue(0, 0, "Filter", -3, "FilterType", "High pass x2");
    // The frequency is 0.5·3/2 = 0.75; FreqOffset 0 stays 0.
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "0.75");
}

// Before Resonance is set, the first switch to 6 dB leaves the open Frequency at 1. After
// Resonance 0.5, going from 24 dB to 6 dB divides it by 3.
TEST(InstrumentDocumentTest, OpenLowPassFilterStaysOpenWhenItsSlopeChanges) {
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    document.setValue(-3, -3, "", -3, "TargetFormat", "SNDF");
    document.setValue(0, 0, "Filter", -3, "FilterSlope", "6 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "1");
    document.setValue(0, 0, "Filter", -3, "Resonance", "0.5");
    document.setValue(0, 0, "Filter", -3, "FilterSlope", "24 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "1"); // 1·3 held to 1
    document.setValue(0, 0, "Filter", -3, "FilterSlope", "6 dB");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "Frequency"), "0.3333333333333333");
}

// Builds two layers. Layer 0 holds a Sample split and an FM split, and layer 1 holds two Sample
// splits. Clearing Selected on (0,0) and (1,1) leaves (0,1) and (1,0) as the selected splits.
class AddressingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(document.addLayer(1), 1);
        ASSERT_EQ(document.addSplit("Sample", 0, 1, 60), 0);
        ASSERT_EQ(document.addSplit("FM", 0, 61, 127), 1);
        ASSERT_EQ(document.addSplit("Sample", 1, 1, 40), 0);
        ASSERT_EQ(document.addSplit("Sample", 1, 41, 127), 1);
        document.setValue(0, 0, "", -3, "Selected", "0");
        document.setValue(1, 1, "", -3, "Selected", "0");
    }
    // Reads Wave CoarseTune of the splits (0,0), (0,1), (1,0) and (1,1) in that order. The FM
    // split (0,1) has no Wave and reads "".
    std::vector<std::string> coarseTunes() const {
        return {document.getValue(0, 0, "Wave", -3, "CoarseTune"),
                document.getValue(0, 1, "Wave", -3, "CoarseTune"),
                document.getValue(1, 0, "Wave", -3, "CoarseTune"),
                document.getValue(1, 1, "Wave", -3, "CoarseTune")};
    }
    InstrumentDocument document;
};

TEST_F(AddressingTest, EveryLayerAndEverySplit) {
    document.setValue(-1, -1, "Wave", -3, "CoarseTune", "5");
    // The FM split has no "Wave": nothing is written there.
    EXPECT_EQ(coarseTunes(), (std::vector<std::string>{"5", "", "5", "5"}));
}

TEST_F(AddressingTest, EverySplitOfOneLayer) {
    // Layer 1 with split -1 writes both splits of layer 1 and nothing in layer 0.
    document.setValue(1, -1, "Wave", -3, "CoarseTune", "5");
    EXPECT_EQ(coarseTunes(), (std::vector<std::string>{"0", "", "5", "5"}));
}

TEST_F(AddressingTest, SelectedSplitsOfEveryLayer) {
    // With split -2, the selected splits of every layer are written even though layer 0 is passed:
    // (1,0) changes, and the unselected (0,0) does not.
    document.setValue(0, -2, "Wave", -3, "CoarseTune", "5");
    EXPECT_EQ(coarseTunes(), (std::vector<std::string>{"0", "", "5", "0"}));
}

TEST_F(AddressingTest, LayersOwnAttributes) {
    // Split -3 addresses the layer itself. Here -1 writes Listen on both layers, and point 1 of
    // KbdTable2 is written on layer 1 only. An empty attribute name writes nothing, so layer 1
    // keeps six attributes.
    document.setValue(-1, -3, "", -3, "Listen", "0");
    document.setValue(1, -3, "KbdTable2", 1, "Value", "0.5");
    document.setValue(1, -3, "", -3, "", "nameless");
    EXPECT_EQ(document.getValue(0, -3, "", -3, "Listen"), "0");
    EXPECT_EQ(document.getValue(1, -3, "", -3, "Listen"), "0");
    EXPECT_EQ(document.getValue(1, -3, "KbdTable2", 1, "Value"), "0.5");
    EXPECT_EQ(document.getValue(0, -3, "KbdTable2", 1, "Value"), "0");
    EXPECT_EQ(test::attributeNames(document.layer(1)).size(), 6u);
}

TEST_F(AddressingTest, OneSplitAndSplitsOutOfRange) {
    // Split 7, layer 4 and an element the split lacks are each ignored; only the first write
    // lands.
    document.setValue(1, 0, "Wave", -3, "CoarseTune", "5");
    document.setValue(1, 7, "Wave", -3, "CoarseTune", "6");
    document.setValue(4, 0, "Wave", -3, "CoarseTune", "6");
    document.setValue(1, 0, "NoSuchElement", -3, "CoarseTune", "6");
    EXPECT_EQ(coarseTunes(), (std::vector<std::string>{"0", "", "5", "0"}));
}

// The compiler receives each write as "Element|layer|split|sub|Attr=value" after the document's
// own rules. It may answer with a corrected text, which the document stores and returns from
// setValue for the current split.
TEST(InstrumentDocumentTest, CompilerSeesEveryWriteAndMayCorrectIt) {
    RecordingCompiler compiler;
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    document.linkCompiler(&compiler);
    // Selecting (0,0) makes corrections to that split come back from setValue.
    document.selectSplit(0, 0);
    compiler.correctedAttribute = "LFO1Amount";
    compiler.correction = "0.496";

    EXPECT_EQ(document.setValue(0, 0, "Wave", -3, "LFO1Amount", "0.5"), "0.496");
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "LFO1Amount"), "0.496");
    // Without a correction nothing is returned.
    EXPECT_EQ(document.setValue(0, 0, "Wave", -3, "CoarseTune", "2"), "");
    // A value rule's correction is returned too.
    EXPECT_EQ(document.setValue(0, 0, "Envelope1", 2, "Rate", "1"), "0.99");
    // The automatic send is passed on before the volume.
    document.setValue(0, 0, "Mixer", -3, "Volume", "-3");
    // The Rate rule ran before the compiler saw the write, so it received 0.99, not 1.
    EXPECT_EQ(compiler.applied,
              (std::vector<std::string>{"Wave|0|0|-3|LFO1Amount=0.5", "Wave|0|0|-3|CoarseTune=2",
                                        "Envelope1|0|0|2|Rate=0.99", "Mixer|0|0|-3|FxSend=-3.000",
                                        "Mixer|0|0|-3|Volume=-3"}));

    // A correction of a split that is not the current one is stored but not returned.
    document.selectSplit(5, 5);
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentLayer"), "-3");
    EXPECT_EQ(document.setValue(0, 0, "Wave", -3, "LFO1Amount", "0.7"), "");
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "LFO1Amount"), "0.496");
}

// Writing Selected, or writing text equal to the stored text, leaves modified unset; a real change
// sets it.
TEST(InstrumentDocumentTest, ModifiedFollowsChangesButNotSelection) {
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    document.setModified(false);
    document.setValue(0, 0, "", -3, "Selected", "0");
    EXPECT_FALSE(document.modified());
    document.setValue(0, 0, "Wave", -3, "UnityNote", "60"); // unchanged text
    EXPECT_FALSE(document.modified());
    document.setValue(0, 0, "Wave", -3, "UnityNote", "61");
    EXPECT_TRUE(document.modified());
}

TEST(InstrumentDocumentTest, ReadsRootTuningTableAndCounts) {
    InstrumentDocument document;
    // Point 1 of the tuning table is the key-127 point. SegmentNb counts its two points, and
    // CurrentSegment starts at 0.
    document.setValue(-3, -3, "TuningTable", 1, "Value", "-0.25");
    EXPECT_EQ(document.getValue(-3, -3, "TuningTable", 1, "Value"), "-0.25");
    EXPECT_EQ(document.getValue(-3, -3, "TuningTable", 1, "Key"), "127");
    EXPECT_EQ(document.getValue(-3, -3, "TuningTable", -3, "SegmentNb"), "2");
    EXPECT_EQ(document.getValue(-3, -3, "TuningTable", -3, "CurrentSegment"), "0");
    // Any other element below the root reads the root itself.
    EXPECT_EQ(document.getValue(-3, -3, "FXRack", -3, "Version"), "2.03");
    // A layer's keyboard tables are read the same way, with the layer index and split -3.
    EXPECT_EQ(document.getValue(0, -3, "KbdTable2", -3, "SegmentNb"), "2");
    EXPECT_EQ(document.getValue(0, -3, "KbdTable2", 0, "Key"), "0");
    // Missing targets read as empty text: split 0 does not exist yet, layer 3 does not exist, and
    // KbdTable2 has no point 5.
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "SampleName"), "");
    EXPECT_EQ(document.getValue(3, -3, "", -3, "Trigger"), "");
    EXPECT_EQ(document.getValue(0, -3, "KbdTable2", 5, "Key"), "");
}

// CurrentLayer and CurrentSplit are indexes that shift with inserts and removals before them, so
// currentSplit keeps naming the same node.
TEST(InstrumentDocumentTest, SelectionFollowsInsertedAndRemovedLayersAndSplits) {
    InstrumentDocument document;
    ASSERT_EQ(document.addLayer(5), 1); // held to the layer count
    ASSERT_EQ(document.addSplit("Sample", 1, 1, 10), 0);
    ASSERT_EQ(document.addSplit("Sample", 1, 20, 30), 1);
    document.selectSplit(1, 1);
    const pugi::xml_node selected = document.currentSplit();
    ASSERT_TRUE(selected);

    // The range 12..15 lands at index 1, before the selected split, which moves from index 1 to 2.
    ASSERT_EQ(document.addSplit("Sample", 1, 12, 15), 1);
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentSplit"), "2");
    // A layer inserted at 0 moves the selected layer from 1 to 2.
    ASSERT_EQ(document.addLayer(0), 0);
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentLayer"), "2");
    EXPECT_EQ(document.split(2, 2), selected);

    // Removing split 0 of layer 2, then layer 0, moves the selection back to layer 1, split 1.
    EXPECT_TRUE(document.removeSplit(2, 0));
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentSplit"), "1");
    EXPECT_TRUE(document.removeLayer(0));
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentLayer"), "1");
    EXPECT_EQ(document.split(1, 1), selected);
    EXPECT_EQ(document.currentSplit(), selected);

    // Removing the selected split itself clears the selection to -3 and -3.
    EXPECT_TRUE(document.removeSplit(1, 1));
    EXPECT_FALSE(document.currentSplit());
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentLayer"), "-3");
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentSplit"), "-3");
    // One split and two layers remain, so these indexes are out of range and removal fails.
    EXPECT_FALSE(document.removeSplit(1, 1));
    EXPECT_FALSE(document.removeLayer(2));
    EXPECT_EQ(document.layerCount(), 2);
    EXPECT_EQ(document.splitCount(1), 1);
}

} // namespace
} // namespace vtb

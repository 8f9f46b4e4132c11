/*
 * Tests that loading or upgrading an instrument XML document brings older formats up to Version
 * 2.03. InstrumentDocument::upgradeDocument rewrites a parsed root in place and returns false for
 * a version it refuses. loadText and loadDocument run the same upgrade and return 0 or -1. Each
 * test feeds a small document of one format version and reads the result back through getValue,
 * the layer and split accessors or raw pugixml nodes, so the expectations trace the individual
 * upgrade steps: velocity conversion, decibel amplitudes, categories, effect-send and offset
 * corrections, effect defaults, and keyboard tables moving from splits to layers.
 */
#include "InstrumentTestSupport.h"
#include "platform/Version.h"

#include "instrument/InstrumentDocument.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vtb {
namespace {

using test::childTags;
using test::loadText;
using test::parseRoot;
using test::tablePoints;

// Returns the attribute's text. pugixml gives an empty string for a missing attribute, so here
// absence and an empty value compare the same; where presence matters the tests test
// root.attribute() directly.
std::string attribute(pugi::xml_node node, const char* name) {
    return node.attribute(name).value();
}

// Version 1 with no EditorVersion is the earliest format, so every step runs: velocities are
// raised, linear amplitudes become decibels, defaults are added to the root, layer and waves, and
// the three root tables are created.
TEST(InstrumentUpgradeTest, VersionOneWithoutEditorVersionIsTheOldestFormat) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="1">
  <Layer>
    <Split Algorithm="Sample" StartNote="1" EndNote="127" MinVel="0" MaxVel="126">
      <Wave SampleName="a.wav" Delay="5" LoopTuning="2"/>
      <OscAmp Amplitude="0" VelOffset="96"/>
      <Filter FrequencyNote="x"/>
      <Amplifier Volume="0.5"/>
      <Mixer Volume="-6" Pan="0" AutoFx="0" FxSend="-6"/>
    </Split>
    <Split Algorithm="FM" StartNote="1" EndNote="127" MinVel="5" MaxVel="127">
      <FM_Operator2 Amplitude="1"/>
    </Split>
  </Layer>
</instrument>)"),
              0);
    const pugi::xml_node root = document.root();
    // The upgrade appends TuningTable, AutoSampleVariation and FXRack after the existing layer, in
    // that order.
    EXPECT_EQ(childTags(root),
              (std::vector<std::string>{"Layer", "TuningTable", "AutoSampleVariation", "FXRack"}));
    EXPECT_EQ(attribute(root, "Version"), "2.03");
    // The stored EditorVersion is replaced by the running build's versionText.
    EXPECT_EQ(attribute(root, "EditorVersion"), vtb::versionText);
    EXPECT_EQ(attribute(root, "Size"), "N/A");
    EXPECT_EQ(attribute(root, "KillSameNote"), "0");
    EXPECT_EQ(attribute(root, "KeyOffEnvModulation"), "1");
    EXPECT_EQ(attribute(root, "LegacyVelocity"), "1");
    EXPECT_EQ(attribute(root, "LegatoMode"), "Synthesizer");
    EXPECT_EQ(attribute(root, "AcousticLegatoTransitionSmoothness"), "7");
    // These four root attributes must exist after the upgrade, whatever their value, while Repeat
    // is removed.
    for (const char* emptied : {"Comment", "PublicComment", "Type", "Style"})
        EXPECT_TRUE(root.attribute(emptied)) << emptied;
    EXPECT_FALSE(root.attribute("Repeat"));
    // An upgraded document counts as changed; the current-version test below expects the opposite
    // for a document that needed nothing.
    EXPECT_TRUE(document.modified());

    // MinVel 0 and 5 come back as 1 and 6: velocities of this oldest format are raised by one.
    EXPECT_EQ(document.getValue(0, 0, "", -3, "MinVel"), "1");
    EXPECT_EQ(document.getValue(0, 1, "", -3, "MinVel"), "6");
    // Linear amplitudes become decibels, 20·log10(a). A value of 0 has no logarithm and goes to
    // the -96 floor, 0.5 gives -6.0206 and 1 gives 0.
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "Amplitude"), "-96");
    EXPECT_EQ(document.getValue(0, 0, "Amplifier", -3, "Volume"), "-6.020599913279624");
    EXPECT_EQ(document.getValue(0, 1, "FM_Operator2", -3, "Amplitude"), "0");
    // Category is emptied, and RealTimeGroup is set to Off on both the Sample split and the FM
    // split.
    EXPECT_EQ(document.getValue(0, 0, "", -3, "Category"), "");
    EXPECT_EQ(document.getValue(0, 0, "", -3, "RealTimeGroup"), "Off");
    EXPECT_EQ(document.getValue(0, 1, "", -3, "RealTimeGroup"), "Off");
    // Wave Delay and LoopTuning are reset to 0, and a LegatoStartOffset of 120 is added.
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "Delay"), "0");
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "LoopTuning"), "0");
    EXPECT_EQ(document.getValue(0, 0, "Wave", -3, "LegatoStartOffset"), "120");
    // Velocity modulation from offset 96 and no slope: one level over the whole range, 20·log10(96/128).
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "MinVelModX"), "0");
    // The flat line runs from X 0 to 127 at 20·log10(0.75) = -2.4988 dB on both ends.
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "MaxVelModX"), "127");
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "MinVelModY"), "-2.4987747321659985");
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "MaxVelModY"), "-2.4987747321659985");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FreqMinVelModY"), "0"); // offset 0: ((0)/128)²

    // The layer gains its defaults too: Listen, key-off modulation and selection, an Off
    // sample-variation group and a flat KbdTable4.
    const pugi::xml_node layer = document.layer(0);
    EXPECT_EQ(attribute(layer, "Listen"), "1");
    EXPECT_EQ(attribute(layer, "KeyOffVolModulation"), "1");
    EXPECT_EQ(attribute(layer, "KeyOffSplitSelection"), "Note off velocity");
    EXPECT_EQ(attribute(layer, "AutoSampleVarGroup"), "Off");
    EXPECT_EQ(attribute(layer, "KeyOffIgnored"), "0");
    EXPECT_EQ(document.splitCount(0), 2);
    // New tables are flat at 0 from key 0 to key 127.
    EXPECT_EQ(tablePoints(layer.child("KbdTable4")), (std::vector<std::string>{"0:0", "127:0"}));
    EXPECT_EQ(tablePoints(root.child("TuningTable")), (std::vector<std::string>{"0:0", "127:0"}));
    // The created AutoSampleVariation holds an AutoSampleVarGroup3 whose Mode is Random.
    EXPECT_EQ(attribute(root.child("AutoSampleVariation").child("AutoSampleVarGroup3"), "Mode"), "Random");
    EXPECT_EQ(attribute(root.child("FXRack"), "Configuration"), "Off");
}

// With an EditorVersion present, Version 1 velocities stay as stored, but the decibel conversion
// still applies, so amplitude 1 becomes 0 dB.
TEST(InstrumentUpgradeTest, VersionOneWithEditorVersionKeepsVelocities) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="1" EditorVersion="3.1">
  <Layer><Split Algorithm="Noise" StartNote="1" EndNote="127" MinVel="0"><OscAmp Amplitude="1"/></Split></Layer>
</instrument>)"),
              0);
    EXPECT_EQ(document.getValue(0, 0, "", -3, "MinVel"), "0");
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "Amplitude"), "0");
}

// A 2.03 document passes through untouched apart from EditorVersion. Unknown attributes such as
// Odd and Unknown, escaped text and fractional values must survive, which is checked by
// serialising both trees.
TEST(InstrumentUpgradeTest, CurrentVersionIsCopiedUnchangedButForTheEditorVersion) {
    const char* text = R"(<instrument Version="2.03" EditorVersion="4.01" Comment="x &amp; y" Odd="kept">
  <Layer Trigger="Note on" Unknown="1">
    <Split Algorithm="Sample" StartNote="1" EndNote="127" MinVel="0"><Wave SampleName="a.wav" LoopStart="10.25"/></Split>
    <KbdTable1><Segment Key="0" Value="0"/><Segment Key="60" Value="0.5"/><Segment Key="127" Value="1"/></KbdTable1>
    <KbdTable2/><KbdTable3/><KbdTable4/>
  </Layer>
  <TuningTable CurrentSegment="0"/>
  <AutoSampleVariation/>
  <FXRack Configuration="Off"><Slot SourceIndex="0"><Delay Enabled="1" Time="0.5"/></Slot></FXRack>
</instrument>)";
    pugi::xml_document parsed;
    const pugi::xml_node element = parseRoot(parsed, text);
    ASSERT_TRUE(InstrumentDocument::upgradeDocument(element));

    pugi::xml_document expected;
    pugi::xml_node expectedRoot = parseRoot(expected, text);
    // The expectation is the same text with only EditorVersion replaced, so any other rewrite
    // shows up as a text difference.
    expectedRoot.attribute("EditorVersion").set_value(vtb::versionText);
    std::ostringstream upgradedText;
    std::ostringstream expectedText;
    parsed.save(upgradedText);
    expected.save(expectedText);
    EXPECT_EQ(upgradedText.str(), expectedText.str());

    // Loaded without simplification: the straight table keeps its middle point.
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, text), 0);
    EXPECT_EQ(tablePoints(document.layer(0).child("KbdTable1")),
              (std::vector<std::string>{"0:0", "60:0.5", "127:1"}));
    // Loading a current-version document leaves it unmodified.
    EXPECT_FALSE(document.modified());
}

// Versions above 2.03, below 1, empty or non-numeric are refused. A refused upgrade leaves the
// Version attribute as it was, and a failed loadDocument leaves the document's previous content
// unchanged.
TEST(InstrumentUpgradeTest, VersionsOutsideTheKnownRangeAreRefused) {
    for (const char* version : {"2.04", "3", "0.9", "0", "", "abc"}) {
        const std::string text = std::string("<instrument Version=\"") + version + "\"><Layer/></instrument>";
        InstrumentDocument document;
        // A split is added first so that the text comparison at the end would catch a load that
        // cleared the document before failing.
        ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
        const std::string before = document.toXmlText();
        pugi::xml_document parsed;
        const pugi::xml_node element = parseRoot(parsed, text);
        EXPECT_FALSE(InstrumentDocument::upgradeDocument(element)) << version;
        EXPECT_EQ(attribute(element, "Version"), version);
        EXPECT_EQ(document.loadDocument(std::move(parsed), ""), -1) << version;
        EXPECT_EQ(document.toXmlText(), before) << version;
    }
    InstrumentDocument document;
    // A root with no Version attribute is refused too, even when it has a current EditorVersion.
    EXPECT_EQ(loadText(document, std::string(R"(<instrument EditorVersion=")") + vtb::versionText + R"("><Layer/></instrument>)"), -1);
}

// In Version 1.3 each offset/slope pair becomes two points, (MinVelModX, MinVelModY) and
// (MaxVelModX, MaxVelModY), and the root is marked LegacyVelocity.
TEST(InstrumentUpgradeTest, VelocityOffsetAndSlopeBecomePoints) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="1.3" EditorVersion="3.5">
  <Layer>
    <Split Algorithm="Sample" StartNote="1" EndNote="127" MinVel="20" MaxVel="100">
      <OscAmp VelOffset="128"/>
      <Filter FreqVelOffset="64" FreqVelSlope="0.5" ResoVelOffset="0" ResoVelSlope="-1"/>
      <Amplifier VelOffset="0" VelSlope="1"/>
    </Split>
  </Layer>
  <TuningTable CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></TuningTable>
</instrument>)"),
              0);
    const pugi::xml_node oscAmp = document.split(0, 0).child("OscAmp");
    EXPECT_EQ(attribute(oscAmp, "MinVelModX"), "0");
    EXPECT_EQ(attribute(oscAmp, "MaxVelModX"), "127");
    // OscAmp has offset 128 and no slope: 128/128 = 1, so both ends are 0. VelCurve becomes
    // Straight and VelModAutoX becomes 0.
    EXPECT_EQ(attribute(oscAmp, "MinVelModY"), "0");
    EXPECT_EQ(attribute(oscAmp, "MaxVelModY"), "0");
    EXPECT_EQ(attribute(oscAmp, "VelModAutoX"), "0");
    EXPECT_EQ(attribute(oscAmp, "VelCurve"), "Straight");
    EXPECT_FALSE(oscAmp.attribute("VelMode"));

    // Offset 64, slope 0.5: the line crosses 0 at -128 and reaches 127 at 126; Y = ((X·s + o)/128)².
    const pugi::xml_node filter = document.split(0, 0).child("Filter");
    EXPECT_EQ(attribute(filter, "FreqMinVelModX"), "0");
    EXPECT_EQ(attribute(filter, "FreqMaxVelModX"), "126");
    // At X 0, (0·0.5 + 64)/128 = 0.5, and 0.5 squared is 0.25.
    EXPECT_EQ(attribute(filter, "FreqMinVelModY"), "0.25");
    // At X 126, (126·0.5 + 64)/128 = 127/128, and squared that is 0.98443603515625.
    EXPECT_EQ(attribute(filter, "FreqMaxVelModY"), "0.98443603515625");
    EXPECT_FALSE(filter.attribute("FreqVelMode"));
    // Offset 0 with a falling slope: the slope was cleared by the 1.4 step, so the range is the whole.
    EXPECT_EQ(attribute(filter, "ResoVelSlope"), "0");
    EXPECT_EQ(attribute(filter, "ResoMinVelModX"), "0");
    EXPECT_EQ(attribute(filter, "ResoMaxVelModX"), "127");
    // With offset 0 and a slope of 0, (0/128)² = 0 at both ends.
    EXPECT_EQ(attribute(filter, "ResoMaxVelModY"), "0");

    // Amplifier: Y = 20·log10(((X·s + o)/128)²), -96 where the square is 0.
    const pugi::xml_node amplifier = document.split(0, 0).child("Amplifier");
    EXPECT_EQ(attribute(amplifier, "MinVelModX"), "0");
    EXPECT_EQ(attribute(amplifier, "MaxVelModX"), "127");
    EXPECT_EQ(attribute(amplifier, "MinVelModY"), "-96");
    // At X 127, (127/128)² = 0.98444, and 20·log10 of that is -0.13625.
    EXPECT_EQ(attribute(amplifier, "MaxVelModY"), "-0.1362499476764601");
    // A document converted from offsets and slopes gets LegacyVelocity 1. Passing -3 for layer and
    // split reads the root attribute.
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "LegacyVelocity"), "1");
}

// A 1.4 document already stores points, so the upgrade only drops the VelMode flags. Where the
// mode was on, written as 1 or True, the stored points are kept exactly.
TEST(InstrumentUpgradeTest, VelocityModeOnOnlyLosesTheMode) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="1.4" EditorVersion="3.6">
  <Layer>
    <Split Algorithm="Noise" StartNote="1" EndNote="127">
      <OscAmp VelMode="1" VelOffset="10" VelSlope="0.5" MinVelModX="10" MaxVelModX="90" MinVelModY="-3" VelModAutoX="1"/>
      <Filter FreqVelMode="True" FreqMinVelModX="7" ResoVelMode="0" ResoVelOffset="128"/>
    </Split>
  </Layer>
  <TuningTable/><AutoSampleVariation/>
</instrument>)"),
              0);
    const pugi::xml_node oscAmp = document.split(0, 0).child("OscAmp");
    EXPECT_FALSE(oscAmp.attribute("VelMode"));
    EXPECT_EQ(attribute(oscAmp, "MinVelModX"), "10");
    EXPECT_EQ(attribute(oscAmp, "MaxVelModX"), "90");
    EXPECT_EQ(attribute(oscAmp, "MinVelModY"), "-3");
    EXPECT_EQ(attribute(oscAmp, "VelModAutoX"), "1");
    const pugi::xml_node filter = document.split(0, 0).child("Filter");
    EXPECT_FALSE(filter.attribute("FreqVelMode"));
    EXPECT_EQ(attribute(filter, "FreqMinVelModX"), "7");
    EXPECT_FALSE(filter.attribute("ResoVelMode"));
    // ResoVelMode 0 means the offset still applies: offset 128 gives (128/128)² = 1 as
    // ResoMinVelModY, and ResoVelModAutoX is set to 0.
    EXPECT_EQ(attribute(filter, "ResoMinVelModY"), "1");
    EXPECT_EQ(attribute(filter, "ResoVelModAutoX"), "0");
    // A 1.4 document already had second-generation velocity.
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "LegacyVelocity"), "0");
}

// Two routes lead to the same result: a Version 1 root with Repeat=1, and a 1.11 document with
// Split Category attributes and a root Category element. Both must end without Repeat, without
// Category attributes or element, and with RealTimeGroup taken from the Amplifier's MidiMod
// controller number.
TEST(InstrumentUpgradeTest, CategoriesDecideKillSameNoteAndMidiModulationTheRealTimeGroup) {
    struct Case {
        const char* text;
        const char* killSameNote;
    };
    const Case cases[] = {
        {R"(<instrument Version="1" EditorVersion="2" Repeat="1"><Layer/><Layer>
              <Split Algorithm="Sample"><Amplifier MidiMod="Controller #3"/></Split>
              <Split Algorithm="Sample"><Amplifier MidiMod="Off"/></Split>
              <Split Algorithm="FM"/></Layer></instrument>)",
         "1"},
        {R"(<instrument Version="1.11" EditorVersion="2">
              <Layer><Split Algorithm="Sample" Category="Default"><Amplifier MidiMod="Controller #3"/></Split>
              <Split Algorithm="Sample" Category="Repeat"><Amplifier MidiMod="Off"/></Split>
              <Split Algorithm="FM"/></Layer>
              <Category><Order><Default/></Order><KillActiveVoicesSameCategorySameNote/></Category></instrument>)",
         "0"},
    };
    for (const Case& c : cases) {
        InstrumentDocument document;
        ASSERT_EQ(loadText(document, c.text), 0);
        EXPECT_EQ(document.getValue(-3, -3, "", -3, "KillSameNote"), c.killSameNote);
        // The splits sit in the last layer, which is layer 1 in the first case and layer 0 in the
        // second.
        const int layer = document.layerCount() - 1;
        // The root holds the layers plus the three root tables: layerCount + 3, which is layer +
        // 4.
        EXPECT_EQ(childTags(document.root()).size(), static_cast<std::size_t>(layer + 4)); // no "Category"
        // MidiMod "Controller #3" becomes RealTimeGroup 3 and MidiMod is emptied. MidiMod Off
        // gives Off, and so does a split with no Amplifier.
        EXPECT_EQ(document.getValue(layer, 0, "", -3, "RealTimeGroup"), "3");
        EXPECT_EQ(document.getValue(layer, 0, "Amplifier", -3, "MidiMod"), "");
        EXPECT_EQ(document.getValue(layer, 1, "", -3, "RealTimeGroup"), "Off");
        EXPECT_EQ(document.getValue(layer, 2, "", -3, "RealTimeGroup"), "Off");
        EXPECT_EQ(document.getValue(layer, 0, "", -3, "Category"), "");
        EXPECT_FALSE(document.root().attribute("Repeat"));
    }
}

// These are the Version 1.43 corrections. A split with AutoFx 1 and FxSend -10 is recalculated to
// -16.021, while a send of -16.2 or a split with AutoFx 0 is left alone. Velocity offsets of 128
// are negated only where the slope is above 0.
TEST(InstrumentUpgradeTest, EffectSendAndRisingSlopeOffsetsAreCorrected) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="1.43" EditorVersion="4">
  <Layer>
    <Split Algorithm="Sample"><Mixer AutoFx="1" Volume="-10" Pan="1" FxSend="-10"/>
      <OscAmp VelOffset="128" VelSlope="0.5" VelMode="1"/><Amplifier VelOffset="128" VelSlope="0"/>
      <Filter FreqVelOffset="128" FreqVelSlope="1" ResoVelOffset="128" ResoVelSlope="-1"/></Split>
    <Split Algorithm="Sample"><Mixer AutoFx="1" Volume="-10" Pan="1" FxSend="-16.2"/></Split>
    <Split Algorithm="Sample"><Mixer AutoFx="0" Volume="-10" Pan="1" FxSend="-10"/></Split>
  </Layer>
  <TuningTable/><AutoSampleVariation/>
</instrument>)"),
              0);
    EXPECT_EQ(document.getValue(0, 0, "Mixer", -3, "FxSend"), "-16.021");
    EXPECT_EQ(document.getValue(0, 1, "Mixer", -3, "FxSend"), "-16.2");
    EXPECT_EQ(document.getValue(0, 2, "Mixer", -3, "FxSend"), "-10");
    // Slopes 0.5 and 1 turn 128 into -128, while slope 0 and slope -1 keep 128.
    EXPECT_EQ(document.getValue(0, 0, "OscAmp", -3, "VelOffset"), "-128");
    EXPECT_EQ(document.getValue(0, 0, "Amplifier", -3, "VelOffset"), "128");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "FreqVelOffset"), "-128");
    EXPECT_EQ(document.getValue(0, 0, "Filter", -3, "ResoVelOffset"), "128");
    // An Amplifier without MidiMod gives RealTimeGroup Off.
    EXPECT_EQ(document.getValue(0, 0, "", -3, "RealTimeGroup"), "Off");
}

// In Version 2.01 effects, the Modulation in the first slot and the Distortion in the third slot
// gain default parameters, but the Modulation in the fourth slot gains none.
TEST(InstrumentUpgradeTest, EffectParametersAreCompletedInTheFirstTwoMatchingSlots) {
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, R"(<instrument Version="2.01" EditorVersion="4.1">
  <Layer/><TuningTable/><AutoSampleVariation/>
  <FXRack Configuration="Off">
    <Slot Type="Modulation"><Modulation Rate="3"/></Slot>
    <Slot Type="Bypass"><Bypass/></Slot>
    <Slot Type="Distortion"><Distortion/></Slot>
    <Slot Type="Modulation"><Modulation Rate="8"/></Slot>
  </FXRack>
</instrument>)"),
              0);
    const pugi::xml_node rack = document.root().child("FXRack");
    // The rack's first child is the first Slot, and that Slot's first child is the effect element.
    const pugi::xml_node modulation = rack.first_child().first_child();
    EXPECT_EQ(attribute(modulation, "RotaryMode"), "Slow");
    EXPECT_EQ(attribute(modulation, "AccelerationRate"), "1");
    EXPECT_EQ(attribute(modulation, "BrakeRate"), "1");
    EXPECT_EQ(attribute(modulation, "FastRate"), "6");
    EXPECT_EQ(attribute(modulation, "Directivity"), "0.5");
    EXPECT_EQ(attribute(modulation, "MicAngle"), "90");
    // The Distortion in the third slot gets InputBrightness 1.
    EXPECT_EQ(attribute(rack.child("Slot").next_sibling().next_sibling().first_child(), "InputBrightness"),
              "1");
    // The fourth slot, the second Modulation, is left without FastRate.
    EXPECT_FALSE(rack.last_child().first_child().attribute("FastRate"));
    // The acoustic-legato default that a Version 1 root receives is not added from 2.01, so the
    // attribute reads empty.
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "AcousticLegatoTransitionSmoothness"), "");
}

// Version 2.02 kept keyboard tables in splits. The upgrade builds four layer tables, each split
// contributing its table only over its own StartNote..EndNote, with 0 at keys 0 and 127. A split
// without a table adds nothing to it.
TEST(InstrumentUpgradeTest, SplitKeyboardTablesMoveToTheLayer) {
    const char* text = R"(<instrument Version="2.02" EditorVersion="4.1">
  <Layer>
    <Split Algorithm="Sample" StartNote="1" EndNote="39">
      <KbdTable1><Segment Key="0" Value="10"/><Segment Key="127" Value="137"/></KbdTable1>
    </Split>
    <Split Algorithm="Sample" StartNote="40" EndNote="60">
      <KbdTable1><Segment Key="0" Value="10"/><Segment Key="127" Value="137"/></KbdTable1>
      <KbdTable2><Segment Key="0" Value="0"/><Segment Key="127" Value="1"/></KbdTable2>
    </Split>
  </Layer>
  <TuningTable/><AutoSampleVariation/><FXRack/>
</instrument>)";
    pugi::xml_document parsed;
    const pugi::xml_node element = parseRoot(parsed, text);
    // Calling upgradeDocument directly, with no load, keeps every point it writes.
    ASSERT_TRUE(InstrumentDocument::upgradeDocument(element));
    const pugi::xml_node layer = element.child("Layer");
    EXPECT_EQ(childTags(layer), (std::vector<std::string>{"Split", "Split", "KbdTable1", "KbdTable2",
                                                          "KbdTable3", "KbdTable4"}));
    // The first split loses its table children, and the layer tables follow the splits.
    EXPECT_TRUE(childTags(layer.first_child()).empty());
    // KbdTable1 here is key + 10: split one adds 1:11 and 39:49, split two adds 40:50 and 60:70.
    // KbdTable2 is key/127 over keys 40..60: 40/127 = 0.31496 and 60/127 = 0.47244.
    EXPECT_EQ(tablePoints(layer.child("KbdTable1")),
              (std::vector<std::string>{"0:0", "1:11", "39:49", "40:50", "60:70", "127:0"}));
    // The second split's part of the keyboard, 40..60 of the line from (0, 0) to (127, 1).
    EXPECT_EQ(tablePoints(layer.child("KbdTable2")),
              (std::vector<std::string>{"0:0", "40:0.31496062992125984", "60:0.47244094488188976", "127:0"}));
    // A table that no split had is created flat at 0, with CurrentSegment 0.
    EXPECT_EQ(tablePoints(layer.child("KbdTable3")), (std::vector<std::string>{"0:0", "127:0"}));
    EXPECT_EQ(attribute(layer.child("KbdTable3"), "CurrentSegment"), "0");

    // Loading an old document also removes the points that lie on a line with their neighbours.
    InstrumentDocument document;
    ASSERT_EQ(loadText(document, text), 0);
    // 39:49 and 40:50 lie on the line from 1:11 to 60:70, so loading drops them.
    EXPECT_EQ(tablePoints(document.layer(0).child("KbdTable1")),
              (std::vector<std::string>{"0:0", "1:11", "60:70", "127:0"}));
}

// A chain of 100 nested Layer elements under a 2.03 root must be refused by both upgradeDocument
// and loadDocument.
TEST(InstrumentUpgradeTest, TooDeeplyNestedTreeIsRefused) {
    pugi::xml_document parsed;
    pugi::xml_node node = parsed.append_child("instrument");
    node.append_attribute("Version") = "2.03";
    for (int level = 0; level < 100; ++level)
        node = node.append_child("Layer");
    EXPECT_FALSE(InstrumentDocument::upgradeDocument(parsed.document_element()));
    InstrumentDocument document;
    EXPECT_EQ(document.loadDocument(std::move(parsed), ""), -1);
}

} // namespace
} // namespace vtb

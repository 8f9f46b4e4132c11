// Reverse translation: an instrument compiled to words, the words loaded back into the blocks of a
// second compiler, every attribute of the document read back from those blocks into a rebuilt
// document, and the rebuilt document compiled again. The legacy formats' words must come out the same.

#include "BlockTestSupport.h"
#include "XmlInstrument.h"

#include "kernel/EnvelopeBlocks.h"
#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::compileDocument;
using test::forEachAttributeElement;
using test::hexWords;
using test::XmlInstrument;

// Checks that SNDA and SNDB words carry enough to rebuild the document. The base instrument, with
// one case's changes, is compiled; its words are loaded into the blocks of a second compiler;
// every attribute is read back into a copy of the document; and a third compiler must compile that
// copy to the same words. Words are compared, not texts, so a value that reads back as a nearby
// text, such as a quantised level, passes as long as it compiles to the same word. Sample fields
// and layer-table breakpoints are copied from the first compiler, since a legacy file keeps them
// beside the words. kBaseAddress is the base all compiles write with, and it is subtracted from
// split pointers when loading.
constexpr std::uint32_t kBaseAddress = 0x1000;

// Two "Sample" splits in one layer (keys 1..59 and 60..127) with every attribute a new instrument has;
// the cases below change what they test.
constexpr const char* kInstrument = R"(
<instrument Version="2.03" EditorVersion="4.13" Path="" TargetFormat="SNDB" TargetSampleRate="48000"
            NoLegato="1" LegatoMode="Synthesizer" AcousticLegatoTransitionSmoothness="6" KillSameNote="0"
            KeyOffEnvModulation="1" LegacyVelocity="1" Size="N/A" Type="" Style="" Comment="" PublicComment=""
            CurrentLayer="-3" CurrentSplit="-3">
  <Layer Trigger="Note on" Listen="1" KeyOffVolModulation="1" KeyOffSplitSelection="Note off velocity"
         KeyOffIgnored="0" AutoSampleVarGroup="Off">
    <Split Algorithm="Sample" StartNote="1" EndNote="59" MinVel="1" MaxVel="127" RealTimeGroup="Off" Selected="1">
      <Wave SampleName="low.wav" SamplePath="samples" SampleRate="44100" UnityNote="48" Channel="Mono"
            Bits="16" Delay="0" SampleStart="0" LegatoStartOffset="40" LoopType="Forward" LoopStart="1200"
            LoopEnd="2400" LoopTuning="0" CoarseTune="0" FineTune="0" KbdType="Standard" Env3Amount="0"
            LFO1Amount="0"/>
      <OscAmp Amplitude="-5.17" KbdTable="Off" VelOffset="128" VelSlope="0" VelModAutoX="1" MinVelModX="1"
              MaxVelModX="127" MinVelModY="0" MaxVelModY="0" VelCurve="Straight"/>
      <Filter FilterType="Low pass" FilterSlope="12 dB" SoftClipping="0" Frequency="1" Resonance="0"
              KbdTable="Off" Env2Amount="0" LFO2Amount="0" FreqOffset="0" FreqVelOffset="128" FreqVelSlope="0"
              FreqVelModAutoX="1" FreqMinVelModX="1" FreqMaxVelModX="127" FreqMinVelModY="1" FreqMaxVelModY="1"
              FreqVelCurve="Straight" ResoVelOffset="128" ResoVelSlope="0" ResoVelModAutoX="1" ResoMinVelModX="1"
              ResoMaxVelModX="127" ResoMinVelModY="1" ResoMaxVelModY="1" ResoVelCurve="Straight"/>
      <Amplifier Volume="0" KbdTable="Off" LFO2Amount="0" VelOffset="0" VelSlope="1" VelModAutoX="1"
                 MinVelModX="1" MaxVelModX="127" MinVelModY="-96" MaxVelModY="0" VelCurve="Straight"/>
      <Mixer Volume="-6" Pan="0" AutoFx="1" FxSend="-6"/>
      <Envelope1 SustainPoint="2" LoopStart="-3" VelScaling="0" KbdTable="Off" CurrentSegment="0">
        <Segment Level="1" Rate="1"/><Segment Level="1" Rate="0.99"/>
        <Segment Level="0.9" Rate="0.99"/><Segment Level="0" Rate="0.7"/>
      </Envelope1>
      <Envelope2 SustainPoint="2" LoopStart="-3" VelScaling="0" KbdTable="Off" CurrentSegment="0">
        <Segment Level="1" Rate="1"/><Segment Level="1" Rate="0.99"/>
        <Segment Level="1" Rate="0.99"/><Segment Level="0" Rate="0.9"/>
      </Envelope2>
      <Envelope3 SustainPoint="2" LoopStart="-3" VelScaling="0" KbdTable="Off" CurrentSegment="0">
        <Segment Level="1" Rate="1"/><Segment Level="1" Rate="0.99"/>
        <Segment Level="1" Rate="0.99"/><Segment Level="0" Rate="0.9"/>
      </Envelope3>
      <LFO1 Waveform="Sine" Frequency="3" Delay="0" Attack="320"/>
      <LFO2 Waveform="Sine" Frequency="3" Delay="0" Attack="320"/>
    </Split>
    <KbdTable1 CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></KbdTable1>
    <KbdTable2 CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></KbdTable2>
    <KbdTable3 CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></KbdTable3>
    <KbdTable4 CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></KbdTable4>
  </Layer>
  <TuningTable CurrentSegment="0"><Segment Key="0" Value="0"/><Segment Key="127" Value="0"/></TuningTable>
  <AutoSampleVariation>
    <AutoSampleVarGroup1 Mode="Random"/><AutoSampleVarGroup2 Mode="Random"/><AutoSampleVarGroup3 Mode="Random"/>
  </AutoSampleVariation>
  <FXRack Configuration="Off"/>
</instrument>)";

// The elements of an FM split that replaces the second split in the FM case.
constexpr const char* kFmSplit = R"(
<Split Algorithm="FM" StartNote="60" EndNote="127" MinVel="1" MaxVel="127" RealTimeGroup="Off" Selected="1">
  <FM_Waveform Waveform="Rectified triangle"/>
  <FM_Operator1 CoarseTune="12" FineTune="30" KbdType="Standard" Env3Amount="0" LFO1Amount="0" Amplitude="-6"
                KbdTable="Off" Envelope="1" LFO2Amount="0.5" VelOffset="64" VelSlope="0.5"/>
  <FM_Operator2 CoarseTune="7" FineTune="2" KbdType="Fixed" Env3Amount="3" LFO1Amount="1.5" Amplitude="-12"
                KbdTable="Off" Envelope="2" LFO2Amount="0" VelOffset="128" VelSlope="0"/>
  <FM_Operator3 CoarseTune="-5" FineTune="0" KbdType="Standard" Env3Amount="0" LFO1Amount="0" Amplitude="0"
                KbdTable="Off" Envelope="3" LFO2Amount="-0.25" VelOffset="32" VelSlope="-0.5"/>
  <FM_Operator4 CoarseTune="0" FineTune="0" KbdType="Standard" Env3Amount="0" LFO1Amount="0" Amplitude="-20"
                KbdTable="Off" Envelope="Off" LFO2Amount="0" VelOffset="128" VelSlope="0"/>
  <Mixer Volume="-3" Pan="-0.5" AutoFx="1" FxSend="-9"/>
  <Envelope1 SustainPoint="2" LoopStart="-3" VelScaling="0" KbdTable="Off" CurrentSegment="0">
    <Segment Level="1" Rate="1"/><Segment Level="1" Rate="0.99"/>
    <Segment Level="0.5" Rate="0.8"/><Segment Level="0" Rate="0.7"/>
  </Envelope1>
  <Envelope2 SustainPoint="1" LoopStart="-3" VelScaling="0.5" KbdTable="Off" CurrentSegment="0">
    <Segment Level="0" Rate="1"/><Segment Level="1" Rate="0.5"/><Segment Level="0" Rate="0.3"/>
  </Envelope2>
  <Envelope3 SustainPoint="2" LoopStart="-3" VelScaling="0" KbdTable="Off" CurrentSegment="0">
    <Segment Level="1" Rate="1"/><Segment Level="1" Rate="0.99"/>
    <Segment Level="1" Rate="0.99"/><Segment Level="0" Rate="0.9"/>
  </Envelope3>
  <LFO1 Waveform="Saw up" Frequency="6" Delay="80" Attack="160"/>
  <LFO2 Waveform="Positive sine" Frequency="1" Delay="0" Attack="0"/>
</Split>)";

// An element by its path from the root ("Layer/Split", "Layer/Split[2]/Filter").
pugi::xml_node at(pugi::xml_node root, const char* path) {
    // Takes the first node the XPath selects; indices are 1-based, so Segment[3] is the third
    // segment. A missing path fails the test but still returns an empty node, and pugixml's
    // setters do nothing on an empty node, so the case runs on.
    const pugi::xml_node node = root.select_node(path).node();
    EXPECT_TRUE(node) << path;
    return node;
}
void set(pugi::xml_node root, const char* path, const char* attribute, const char* value) {
    at(root, path).attribute(attribute).set_value(value);
}

// Children of an envelope or table: a copy of the last one appended, or the last one removed, until
// there are `count`.
void setChildCount(pugi::xml_node element, int count) {
    // The children are counted afresh on each pass because both loops change them. Growing copies
    // the last child, so a new segment repeats the last one's Level and Rate, and an element needs
    // at least one child before it can grow.
    const auto children = [&element] {
        return static_cast<int>(std::distance(element.children().begin(), element.children().end()));
    };
    while (children() < count)
        element.append_copy(element.last_child());
    while (children() > count)
        element.remove_child(element.last_child());
}

// ---------------------------------------------------------------------------------------------------
// The element kinds, each a change of the base instrument

void useEnvelopes(pugi::xml_node root) {
    // Envelope1 loops back from its sustain segment; Envelope2 (the filter's) has five segments and
    // holds on equal levels; Envelope3 drives the pitch.
    set(root, "Layer/Split/Envelope1", "SustainPoint", "2");
    set(root, "Layer/Split/Envelope1", "LoopStart", "1");
    set(root, "Layer/Split/Envelope1", "VelScaling", "0.5");
    set(root, "Layer/Split/Envelope1/Segment[3]", "Level", "0.5");
    set(root, "Layer/Split/Envelope1/Segment[4]", "Rate", "0.25");
    // Two copies of the last segment (Level 0, Rate 0.9) are appended. The sets below then give
    // levels 1, 0.3, 1, 0, 1, 0, with the sustain on document segment 4.
    setChildCount(at(root, "Layer/Split/Envelope2"), 6);
    set(root, "Layer/Split/Envelope2", "SustainPoint", "4");
    set(root, "Layer/Split/Envelope2/Segment[2]", "Level", "0.3");
    set(root, "Layer/Split/Envelope2/Segment[5]", "Level", "1");
    set(root, "Layer/Split/Envelope2/Segment[6]", "Level", "0");
    set(root, "Layer/Split/Filter", "Env2Amount", "1");
    set(root, "Layer/Split/Envelope3", "SustainPoint", "-1");
    set(root, "Layer/Split/Wave", "Env3Amount", "-5");
}

// LFO1 drives the pitch through Wave LFO1Amount, and LFO2 drives both the amplifier and the
// filter. Both modulators are therefore in use, with non-default waveform, speed, delay and
// attack.
void useLfos(pugi::xml_node root) {
    set(root, "Layer/Split/LFO1", "Waveform", "Square");
    set(root, "Layer/Split/LFO1", "Frequency", "5");
    set(root, "Layer/Split/LFO1", "Delay", "100");
    set(root, "Layer/Split/LFO1", "Attack", "100");
    set(root, "Layer/Split/Wave", "LFO1Amount", "2");
    set(root, "Layer/Split/LFO2", "Waveform", "Random");
    set(root, "Layer/Split/LFO2", "Frequency", "0.5");
    set(root, "Layer/Split/Amplifier", "LFO2Amount", "0.5");
    set(root, "Layer/Split/Filter", "LFO2Amount", "-0.25");
}

void useKeyboardTables(pugi::xml_node root) {
    // Table 1 rises over the first split and falls over the second; table 2 the other way round. The
    // breakpoints sit on the split boundaries, so each split's share of a table is exact.
    pugi::xml_node first = at(root, "Layer/KbdTable1");
    // Five points each. setChildCount grows the two-point default first, so the loops below can
    // overwrite every Key and Value.
    setChildCount(first, 5);
    const char* firstPoints[][2] = {{"0", "0"}, {"1", "0"}, {"59", "1"}, {"60", "1"}, {"127", "0"}};
    pugi::xml_node second = at(root, "Layer/KbdTable2");
    setChildCount(second, 5);
    const char* secondPoints[][2] = {{"0", "1"}, {"1", "1"}, {"59", "0"}, {"60", "0"}, {"127", "1"}};
    int index = 0;
    // The index++ on the Value line moves to the next row only after both attributes of a point
    // are set.
    for (pugi::xml_node point : first.children()) {
        point.attribute("Key").set_value(firstPoints[index][0]);
        point.attribute("Value").set_value(firstPoints[index++][1]);
    }
    index = 0;
    for (pugi::xml_node point : second.children()) {
        point.attribute("Key").set_value(secondPoints[index][0]);
        point.attribute("Value").set_value(secondPoints[index++][1]);
    }
    set(root, "Layer/Split/Wave", "KbdType", "Kbd table 1");
    set(root, "Layer/Split/Amplifier", "KbdTable", "1");
    set(root, "Layer/Split/OscAmp", "KbdTable", "2");
    set(root, "Layer/Split/Envelope1", "KbdTable", "2");
}

// The second split copies the routings set below, so both splits use tables 1 and 2.
void useWaveAndLoop(pugi::xml_node root) {
    // Flip loop with a 24 dB low pass: a filter and loop combination the legacy formats can hold.
    set(root, "Layer/Split/Wave", "LoopType", "Flip");
    set(root, "Layer/Split/Filter", "FilterSlope", "24 dB");
    set(root, "Layer/Split/Wave", "Bits", "8");
    set(root, "Layer/Split/Wave", "SampleStart", "1000");
    set(root, "Layer/Split/Wave", "LoopStart", "2182.25");
    set(root, "Layer/Split/Wave", "LoopEnd", "4363");
    set(root, "Layer/Split/Wave", "LegatoStartOffset", "80");
    set(root, "Layer/Split/Wave", "SampleRate", "22050");
    set(root, "Layer/Split/Wave", "CoarseTune", "3");
    set(root, "Layer/Split/Wave", "FineTune", "20");
    set(root, "Layer/Split/Wave", "UnityNote", "57");
}

// Velocity range, real-time group, and the level, filter and mixer fields all move off the base
// values. A read-back text that fell back to a default would therefore change the words.
void useLevelsAndFilter(pugi::xml_node root) {
    set(root, "Layer/Split", "MinVel", "20");
    set(root, "Layer/Split", "MaxVel", "100");
    set(root, "Layer/Split", "RealTimeGroup", "2");
    set(root, "Layer/Split/OscAmp", "Amplitude", "-3");
    set(root, "Layer/Split/OscAmp", "VelOffset", "64");
    set(root, "Layer/Split/OscAmp", "VelSlope", "0.5");
    // High pass 12 dB: another code the legacy formats hold.
    set(root, "Layer/Split/Filter", "FilterType", "High pass");
    set(root, "Layer/Split/Filter", "Frequency", "0.3");
    set(root, "Layer/Split/Filter", "Resonance", "0.4");
    set(root, "Layer/Split/Filter", "FreqOffset", "0.1");
    set(root, "Layer/Split/Filter", "FreqVelOffset", "32");
    set(root, "Layer/Split/Filter", "FreqVelSlope", "-0.5");
    set(root, "Layer/Split/Filter", "ResoVelSlope", "0.75");
    set(root, "Layer/Split/Amplifier", "Volume", "-10");
    set(root, "Layer/Split/Amplifier", "VelOffset", "96");
    set(root, "Layer/Split/Amplifier", "VelSlope", "-1");
    set(root, "Layer/Split/Mixer", "Volume", "-9");
    set(root, "Layer/Split/Mixer", "Pan", "0.3");
    set(root, "Layer/Split/Mixer", "FxSend", "-12");
}

void useFmOperators(pugi::xml_node root) {
    pugi::xml_document fm;
    // The FM split is parsed from its own document and deep-copied in after the first split, so
    // the copy belongs to root's document and outlives fm. Its keys 60..127 take the second
    // split's place, which is why the test adds no Sample copy in this case.
    ASSERT_TRUE(fm.load_string(kFmSplit));
    pugi::xml_node layer = at(root, "Layer");
    layer.insert_copy_after(fm.document_element(), at(root, "Layer/Split"));
}

// The second split of every case: a copy of the first with its own range and pitch, so that a layer
// table is shared by two splits. The FM case adds its own instead.
void addSecondSampleSplit(pugi::xml_node root) {
    pugi::xml_node layer = at(root, "Layer");
    // The copy is inserted after the first split, so any change the case made to the first split
    // is in the second too. Only the range, sample name and pitch fields are made to differ.
    const pugi::xml_node copy = layer.insert_copy_after(at(root, "Layer/Split"), at(root, "Layer/Split"));
    copy.attribute("StartNote").set_value("60");
    copy.attribute("EndNote").set_value("127");
    copy.child("Wave").attribute("SampleName").set_value("high.wav");
    copy.child("Wave").attribute("KbdType").set_value("Fixed");
    copy.child("Wave").attribute("SampleRate").set_value("48000");
    copy.child("Wave").attribute("CoarseTune").set_value("12");
    copy.child("Wave").attribute("FineTune").set_value("5");
}

// ---------------------------------------------------------------------------------------------------
// Loading words into the blocks, as a legacy import does

// A breakpoint list of a table clipped to a split's keys, with values as the chip's 0..127.
std::vector<std::pair<int, int>> clippedPoints(pugi::xml_node table, int firstKey, int lastKey) {
    std::vector<std::pair<int, double>> points;
    for (pugi::xml_node point : table.children())
        points.emplace_back(point.attribute("Key").as_int(), point.attribute("Value").as_double());
    // Linear interpolation on the first segment whose end key is at or above the key. Keys past
    // the last point take its value, and keys before the first point are extrapolated along the
    // first segment.
    const auto valueAt = [&points](int key) {
        for (std::size_t index = 1; index < points.size(); ++index) {
            const auto [fromKey, fromValue] = points[index - 1];
            const auto [toKey, toValue] = points[index];
            if (key <= toKey)
                return fromValue + (toValue - fromValue) * (key - fromKey) / (toKey - fromKey);
        }
        return points.back().second;
    };
    // The clipped list holds the split's first key, every point strictly inside the range, and its
    // last key, each valued at round(value × 127). Table 1 of useKeyboardTables over keys 60..127
    // gives (60, 127) and (127, 0).
    std::vector<std::pair<int, int>> clipped{{firstKey, 0}};
    for (const auto& [key, value] : points)
        if (key > firstKey && key < lastKey)
            clipped.emplace_back(key, 0);
    clipped.emplace_back(lastKey, 0);
    for (auto& [key, value] : clipped)
        value = static_cast<int>(std::floor(valueAt(key) * 127.0 + 0.5));
    return clipped;
}

// Loads the split definitions and split areas of SNDA/SNDB words into `loaded`, which has the same
// layers and splits as `original`; then gives each split the sample data and keyboard-table breakpoints
// that a legacy file carries beside its words.
void loadInstrument(InstrumentCompiler& loaded, InstrumentCompiler& original, pugi::xml_node root,
                    std::span<const std::int16_t> words, TargetFormat format) {
    const int splits = original.totalSplitCount();
    // The split definitions sit one after another from the start of the words, three words each,
    // and each must consume exactly three.
    for (int global = 0; global < splits; ++global)
        ASSERT_EQ(loaded.splitDefinition(global)->loadWords(words.data() + 3 * global, 3, format), 3);

    for (int global = 0; global < splits; ++global) {
        const SplitDefinition& definition = *loaded.splitDefinition(global);
        SplitParameterSet& set = *loaded.splitSet(global);
        // The definition's StartNote plus one is the first key the split's tables cover; EndNote
        // is the last.
        const int firstKey = definition.getParameter("StartNote") + 1;
        const int lastKey = definition.getParameter("EndNote");
        // The definition's Pointer is an address. Less kBaseAddress and the compiler's pointer
        // offset, it becomes the word index of the split's area.
        int position =
            definition.getParameter("Pointer") - static_cast<int>(kBaseAddress) - loaded.pointerOffset();
        kernelObject& header = *set.block("SplitHeader");
        // loadWords returns how many words it consumed, which advances position. The header is
        // read first because its counts decide which blocks follow.
        position +=
            header.loadWords(words.data() + position, static_cast<int>(words.size()) - position, format);
        // The envelopes, modulators and tables present are the first ones of their kind.
        const auto isAbsent = [&header](std::string_view name) {
            const auto number = [&name] { return name[name.find('(') + 1] - '0'; };
            if (name.starts_with("EG("))
                return number() >= 4 - header.getParameter("EGNb");
            if (name.starts_with("Mod("))
                return number() >= 2 - header.getParameter("ModNb");
            if (name.starts_with("Kbd("))
                return number() >= 4 - header.getParameter("KbdNb");
            return false;
        };
        // The remaining blocks are read in the set's order, from index 1 after the header.
        for (int index = 1; index < set.blockCount(); ++index) {
            if (isAbsent(set.blockName(index)))
                continue;
            // A table block gets the split's key range before its words are read.
            if (auto* table = dynamic_cast<Kbd*>(&set.blockAt(index)))
                table->setKeyRange(firstKey, lastKey);
            position += set.blockAt(index).loadWords(words.data() + position,
                                                     static_cast<int>(words.size()) - position, format);
        }

        const SplitParameterSet& compiled = *original.splitSet(global);
        // The sample fields are not in the words, so they come from the first compile.
        set.sampleName = compiled.sampleName;
        set.samplePath = compiled.samplePath;
        set.channel = compiled.channel;
        set.sampleRate = compiled.sampleRate;
        set.unityNote = compiled.unityNote;
        // The r-th table the split uses is its table r; the others cover its keys with zeros.
        int slot = 0;
        for (int table = 0; table < 4; ++table) {
            if (!compiled.keyboardTableUsed[static_cast<std::size_t>(table)])
                continue;
            const std::string element = "Layer/KbdTable" + std::to_string(table + 1);
            const auto points = clippedPoints(at(root, element.c_str()), firstKey, lastKey);
            kernelObject& block = *set.block("Kbd(" + std::to_string(slot++) + ")");
            // Six breakpoint slots. Slots past the clipped list get key -1 and value 0.
            for (std::size_t index = 0; index < 6; ++index) {
                const bool held = index < points.size();
                EXPECT_TRUE(
                    block.setParameter("KLIS-Key" + std::to_string(index), held ? points[index].first : -1));
                EXPECT_TRUE(block.setParameter("KLIS-Value" + std::to_string(index),
                                               held ? points[index].second : 0));
            }
        }
        // Each table slot past the used tables covers the split's keys, from firstKey to lastKey.
        for (; slot < 4; ++slot) {
            kernelObject& block = *set.block("Kbd(" + std::to_string(slot) + ")");
            EXPECT_TRUE(block.setParameter("KLIS-Key0", firstKey));
            EXPECT_TRUE(block.setParameter("KLIS-Key1", lastKey));
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Rebuilding the document from the blocks

// Gives the document the structure the blocks have, then sets every attribute to its text read back.
void rebuildDocument(InstrumentCompiler& compiler, pugi::xml_node root) {
    // The structure is set before any attribute is read, because the attribute pass can only fill
    // children that already exist.
    const auto layers = layerNodes(root);
    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        const pugi::xml_node layerNode = layers[static_cast<std::size_t>(layer)];
        const auto splits = splitNodes(layerNode);
        // A layer table's point count is the sum of the breakpoints in Kbd(table - 1) over the
        // layer's splits; TextsOfBlockValues reads 2 + 3 as five points.
        for (int table = 1; table <= 4; ++table) {
            int points = 0;
            for (int split = 0; split < static_cast<int>(splits.size()); ++split)
                points += dynamic_cast<Kbd&>(*compiler.splitSet(compiler.globalSplitIndex(layer, split))
                                                  ->block("Kbd(" + std::to_string(table - 1) + ")"))
                              .countBreakpoints();
            setChildCount(layerNode.child(("KbdTable" + std::to_string(table)).c_str()), points);
        }
        // Envelope children follow envelopeSegmentCount, which counts document segments.
        for (int split = 0; split < static_cast<int>(splits.size()); ++split)
            for (int envelope = 1; envelope <= 3; ++envelope)
                setChildCount(splits[static_cast<std::size_t>(split)].child(
                                  ("Envelope" + std::to_string(envelope)).c_str()),
                              compiler.envelopeSegmentCount(layer, split, envelope));
    }

    // Every attribute in the copied document is overwritten with the compiler's text, whether or
    // not a rule translates it. FXRack goes through readFxAttribute with -1.
    forEachAttributeElement(root, [&compiler](pugi::xml_node node, const std::string& element, int layer,
                                              int split, int subIndex) {
        for (pugi::xml_attribute attribute : node.attributes()) {
            const std::string text =
                element == "FXRack"
                    ? compiler.readFxAttribute(-1, element, subIndex, attribute.name())
                    : compiler.readAttribute(layer, split, element, subIndex, attribute.name());
            attribute.set_value(text.c_str());
        }
    });
}

// The instrument's words, compiled the way the loader compiles a document.
std::vector<std::int16_t> compileWords(InstrumentCompiler& compiler, pugi::xml_node root,
                                       const char* format) {
    // compileDocument applies the document the way the loader does. The base address is set before
    // writing, so the pointers in the words are derived from kBaseAddress.
    const XmlInstrument document(root);
    EXPECT_TRUE(compiler.setTargetFormat(format));
    compileDocument(compiler, document, root);
    compiler.setBaseAddress(kBaseAddress);
    (void)compiler.writeInstrument(true);
    // A write with true comes first; the write with false then returns the word count checked
    // below.
    const int total = compiler.writeInstrument(false);
    // The compiler's document pointer is cleared before the local XmlInstrument is destroyed at
    // return.
    compiler.setDocument(nullptr);
    const auto words = compiler.instrumentWords();
    EXPECT_EQ(static_cast<int>(words.size()), total);
    // The words are copied into a vector the caller owns.
    return {words.begin(), words.end()};
}

// ---------------------------------------------------------------------------------------------------
// The round trip

struct RoundTripCase {
    const char* format;
    // A label printed for the case. "FM operators" also skips adding the second Sample split.
    const char* kind;
    void (*change)(pugi::xml_node root);
};

// gtest prints parameters through PrintTo, so failures name the format and kind.
void PrintTo(const RoundTripCase& item, std::ostream* out) {
    *out << item.format << " " << item.kind;
}

class ReverseTranslation : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ReverseTranslation, RebuiltDocumentCompilesToTheSameWords) {
    const RoundTripCase& item = GetParam();
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(kInstrument));
    const pugi::xml_node root = xml.document_element();
    root.attribute("TargetFormat").set_value(item.format);
    item.change(root);
    // The case's change is applied first, so the copied second split carries it.
    if (std::string(item.kind) != "FM operators")
        addSecondSampleSplit(root);

    InstrumentCompiler original;
    const std::vector<std::int16_t> words = compileWords(original, root, item.format);

    // The same layers and splits, then the words.
    InstrumentCompiler loaded;
    ASSERT_TRUE(loaded.setTargetFormat(item.format));
    loaded.reset();
    const auto layers = layerNodes(root);
    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        loaded.addLayer(layer);
        const auto splits = splitNodes(layers[static_cast<std::size_t>(layer)]);
        // The splits are added with keys 0..127; the real ranges arrive in the split definition
        // words.
        for (int split = 0; split < static_cast<int>(splits.size()); ++split)
            loaded.addSplit(layer, split,
                            splits[static_cast<std::size_t>(split)].attribute("Algorithm").value(), 0, 127);
    }
    loadInstrument(loaded, original, root, words, *parseTargetFormat(item.format));

    pugi::xml_document rebuilt;
    // The rebuilt document starts as a copy of the changed one, so it has the same elements and
    // attributes for readAttribute to fill.
    rebuilt.reset(xml);
    rebuildDocument(loaded, rebuilt.document_element());

    InstrumentCompiler again;
    const std::vector<std::int16_t> wordsAgain = compileWords(again, rebuilt.document_element(), item.format);
    // The words are compared as hex text so that a mismatch prints readable words.
    EXPECT_EQ(hexWords(wordsAgain), hexWords(words));
}

// Each change runs in both legacy formats.
const RoundTripCase kCases[] = {
    {"SNDA", "envelopes", useEnvelopes},
    {"SNDB", "envelopes", useEnvelopes},
    {"SNDA", "LFOs", useLfos},
    {"SNDB", "LFOs", useLfos},
    {"SNDA", "keyboard tables", useKeyboardTables},
    {"SNDB", "keyboard tables", useKeyboardTables},
    {"SNDA", "wave and loop", useWaveAndLoop},
    {"SNDB", "wave and loop", useWaveAndLoop},
    {"SNDA", "levels and filter", useLevelsAndFilter},
    {"SNDB", "levels and filter", useLevelsAndFilter},
    {"SNDA", "FM operators", useFmOperators},
    {"SNDB", "FM operators", useFmOperators},
};

INSTANTIATE_TEST_SUITE_P(LegacyFormats, ReverseTranslation, ::testing::ValuesIn(kCases));

// Texts read straight from block values that the round trip above does not reach: layer fields
// that only SNDF words carry, algorithm codes, loop codes and a layer table shared by two splits.
TEST(ReadAttribute, TextsOfBlockValues) {
    InstrumentCompiler compiler;
    ASSERT_TRUE(compiler.setTargetFormat("SNDA"));
    compiler.reset();
    compiler.addLayer(0);
    compiler.addSplit(0, 0, "Sample", 0, 63);
    compiler.addSplit(0, 1, "Sample", 64, 127);
    EXPECT_TRUE(compiler.layerDefinition(0)->setParameter("KofSplit", 3));
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "", noIndex, "KeyOffSplitSelection"),
              "Note on envelope + velocity");

    SplitParameterSet& first = *compiler.splitSet(0);
    SplitParameterSet& second = *compiler.splitSet(1);
    // Alg values are set directly in each split's header and read back as algorithm names.
    EXPECT_TRUE(first.setBlockParameter("SplitHeader", "Alg", 2048));
    EXPECT_TRUE(second.setBlockParameter("SplitHeader", "Alg", 1026));
    EXPECT_EQ(compiler.readAttribute(0, 0, "", noIndex, "Algorithm"), "FM");
    EXPECT_EQ(compiler.readAttribute(0, 1, "", noIndex, "Algorithm"), "Noise");

    // Sustain code 1 on chip segment 1, jumping back 2 segments.
    EXPECT_TRUE(first.setBlockParameter("EG(0)", "Code1", 1));
    // This is the inverse of SustainCodes: code 1 on chip segment 1 with a jump of 2 reads back as
    // SustainPoint 2 and LoopStart 1.
    EXPECT_TRUE(first.setBlockParameter("EG(0)", "JumpBack1", 2));
    EXPECT_EQ(compiler.readAttribute(0, 0, "Envelope1", noIndex, "SustainPoint"), "2");
    EXPECT_EQ(compiler.readAttribute(0, 0, "Envelope1", noIndex, "LoopStart"), "1");

    // Kbd(0) with 2 breakpoints in the first split and 3 in the second: "KbdTable1" has five points.
    EXPECT_TRUE(second.setBlockParameter("Kbd(0)", "KLIS-Key1", 100));
    // Value 127 on the chip's 0..127 scale reads back as 1.
    EXPECT_TRUE(second.setBlockParameter("Kbd(0)", "KLIS-Value1", 127));
    EXPECT_TRUE(second.setBlockParameter("Kbd(0)", "KLIS-Key2", 127));
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "KbdTable1", 1, "Key"), "127");
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "KbdTable1", 3, "Key"), "100");
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "KbdTable1", 3, "Value"), "1");
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "KbdTable1", 4, "Key"), "127");
    // An index past the layer table's five points reads back as empty text.
    EXPECT_EQ(compiler.readAttribute(0, noIndex, "KbdTable1", 5, "Key"), "");

    EXPECT_EQ(compiler.readFxAttribute(-1, "FXRack", noIndex, "Configuration"), "Off");
    // A rack-0 effect attribute and an unknown split attribute are both expected to read back as
    // empty text.
    EXPECT_EQ(compiler.readFxAttribute(0, "Delay", noIndex, "Time"), "");
    EXPECT_EQ(compiler.readAttribute(0, 0, "Wave", noIndex, "NoSuchAttribute"), "");
}

} // namespace
} // namespace vtb

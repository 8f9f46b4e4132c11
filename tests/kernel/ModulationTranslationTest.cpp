// Envelopes, LFOs, keyboard tables and the routings that choose the blocks a split carries. Expected
// words are worked out by hand from the rules and the block layouts.

#include "BlockTestSupport.h"
#include "FakeInstrument.h"

#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vtb {
namespace {

using test::emittedHex;
using test::FakeDocument;

// Drives the compiler through one-split instruments and checks where envelope, LFO, keyboard-table
// and FM operator attributes land in block parameters and SNDF words. The fixture's build selects
// a format, attaches the fake document, resets, and adds layer 0 with one split over keys 0..127.
// apply then writes each attribute into the document before the compiler translates it, because
// several rules read sibling attributes such as FineTune, KbdType, VelSlope and SegmentNb from the
// document. In the cases below, applyAttribute returns the text of the value the chip realises, or
// empty text when the given value is held as is. Within a test, every step edits the same split,
// so its state builds up from step to step.
class ModulationTranslation : public ::testing::Test {
  protected:
    void build(const char* format, const char* algorithm = "Sample") {
        ASSERT_TRUE(compiler.setTargetFormat(format));
        compiler.setDocument(&document);
        compiler.reset();
        compiler.addLayer(0);
        document.setSplit(0, 0, "Algorithm", algorithm);
        compiler.addSplit(0, 0, algorithm, 0, 127);
    }
    // subIndex picks a segment of an envelope or table; noIndex addresses the element itself. The
    // text returned is applyAttribute's, not the one stored in the document.
    std::string apply(const std::string& element, const char* attribute, const std::string& value,
                      int subIndex = noIndex) {
        document.set(0, 0, element, subIndex, attribute, value);
        return compiler.applyAttribute(element, 0, 0, subIndex, attribute, value);
    }
    // An envelope element with (Level, Rate) segments, replayed the way the loader does: the
    // segment count matched first, then the element's attributes, then the segments'.
    void envelope(const std::string& element, const std::vector<std::pair<double, double>>& segments,
                  int sustainPoint, int loopStart) {
        // The segment count goes in first, and matchEnvelopeSegments runs before any attribute is
        // applied. This way the EG block already has one chip segment for each document segment
        // after the first when the levels and rates arrive.
        document.set(0, 0, element, noIndex, "SegmentNb", std::to_string(segments.size()));
        for (std::size_t index = 0; index < segments.size(); ++index) {
            document.set(0, 0, element, static_cast<int>(index), "Level",
                         std::to_string(segments[index].first));
            document.set(0, 0, element, static_cast<int>(index), "Rate",
                         std::to_string(segments[index].second));
        }
        document.set(0, 0, element, noIndex, "SustainPoint", std::to_string(sustainPoint));
        document.set(0, 0, element, noIndex, "LoopStart", std::to_string(loopStart));
        compiler.matchEnvelopeSegments(0, 0);
        apply(element, "SustainPoint", std::to_string(sustainPoint));
        apply(element, "LoopStart", std::to_string(loopStart));
        // VelScaling is pinned to 0 so the expected EG words carry no velocity scaling.
        apply(element, "VelScaling", "0");
        for (std::size_t index = 0; index < segments.size(); ++index) {
            apply(element, "Level", std::to_string(segments[index].first), static_cast<int>(index));
            apply(element, "Rate", std::to_string(segments[index].second), static_cast<int>(index));
        }
    }
    // Split 0 is the only split build adds. words renders a block as SNDF hex, whatever format
    // build chose.
    SplitParameterSet& set() { return *compiler.splitSet(0); }
    std::string words(const char* block) { return emittedHex(*set().block(block), TargetFormat::SNDF); }

    InstrumentCompiler compiler;
    FakeDocument document;
};

const std::vector<std::pair<double, double>> kDefaultSegments{
    {1.0, 1.0}, {1.0, 0.99}, {1.0, 0.99}, {0.0, 0.9}};

TEST_F(ModulationTranslation, DefaultEnvelope) {
    build("SNDF");
    // SustainPoint 2 with LoopStart -3 (no loop) puts code 2 on chip segment 1 and end code 3 on
    // the last. Each segment word is Code<<13 | Level<<7 | Rate, so 0x5FE3 = 2<<13 | 63<<7 | 99
    // and 0x605A = 3<<13 | 0<<7 | 90.
    envelope("Envelope1", kDefaultSegments, 2, -3);
    // InitAmplitude 127; segments (Level 63, Rate 99, Code 0), (63, 99, 2), (0, 90, 3).
    EXPECT_EQ(words("EG(0)"), "7F00 1FE3 5FE3 605A");
}

TEST_F(ModulationTranslation, SustainCodes) {
    build("SNDF");
    // A loop from document segment 1: the sustain segment jumps back two segments (code 1).
    envelope("Envelope1", kDefaultSegments, 2, 1);
    // 0x3FE3 is 1<<13 | 63<<7 | 99, and code 1 is followed by an extra word holding the jump,
    // 0x0002, which makes this EG five words long.
    EXPECT_EQ(words("EG(0)"), "7F00 1FE3 3FE3 0002 605A");

    // The last level equals the sustain level and there is no loop: the sustain segment holds (4).
    envelope("Envelope2", {{1.0, 1.0}, {1.0, 0.99}, {1.0, 0.99}, {1.0, 0.9}}, 2, -3);
    // 0x9FE3 is 4<<13 | 63<<7 | 99, and the last segment keeps level 63: 0x7FDA = 3<<13 | 63<<7 |
    // 90.
    EXPECT_EQ(words("EG(1)"), "7F00 1FE3 9FE3 7FDA");
    // Lowering the last level makes it an ordinary sustain (2) again.
    EXPECT_EQ(apply("Envelope2", "Level", "0.5", 3), "0.507937"); // floor(31.5 + 0.5) = 32, 32/63
    // Editing one level reruns the sustain rule. Once the last level no longer equals the sustain
    // level, Code1 drops from 4 back to 2.
    EXPECT_EQ(set().getBlockParameter("EG(1)", "Code1"), 2);

    // No sustain point: 0, 0, 3.
    envelope("Envelope3", kDefaultSegments, -1, -3);
    // With SustainPoint -1 no segment holds, so only the last segment's end code 3 remains.
    EXPECT_EQ(words("EG(2)"), "7F00 1FE3 1FE3 605A");

    // VelScaling is held in 31 steps. Rate is held in hundredths, so 0.555 becomes 56 and reads
    // back as 0.56. Level of document segment 0 sets InitAmplitude on a 0..127 scale: floor(63.5 +
    // 0.5) = 64, and 64/127 = 0.503937.
    EXPECT_EQ(apply("Envelope1", "VelScaling", "0.5"), "0.516129"); // floor(15.5 + 0.5) = 16, 16/31
    EXPECT_EQ(apply("Envelope1", "Rate", "0.555", 1), "0.56");
    EXPECT_EQ(apply("Envelope1", "Level", "0.5", 0), "0.503937"); // InitAmplitude 64
}

TEST_F(ModulationTranslation, EnvelopeSegmentEditing) {
    build("SNDF");
    // Six document segments give five chip segments, with the last one (Code4) carrying end code
    // 3. Removing document segment 5 drops chip segment 4 and moves the end code onto Code3.
    // envelopeSegmentCount counts document segments, so it reports 6 and then 5.
    document.set(0, 0, "Envelope1", noIndex, "SegmentNb", "6");
    compiler.matchEnvelopeSegments(0, 0);
    EXPECT_EQ(compiler.envelopeSegmentCount(0, 0, 1), 6);
    EXPECT_EQ(set().getBlockParameter("EG(0)", "Code4"), 3);
    // Insert and remove take the envelope number (1 here, which is EG(0)) and a document segment
    // index, the same numbering envelopeSegmentCount uses.
    compiler.removeEnvelopeSegment(0, 0, 1, 5); // the last chip segment (4)
    EXPECT_EQ(compiler.envelopeSegmentCount(0, 0, 1), 5);
    EXPECT_EQ(set().getBlockParameter("EG(0)", "Code3"), 3);
    compiler.insertEnvelopeSegment(0, 0, 1, 1);
    EXPECT_EQ(set().getBlockParameter("EG(0)", "Code0"), 3);
    EXPECT_EQ(set().getBlockParameter("EG(0)", "Level1"), 63);
}

TEST_F(ModulationTranslation, LfoAttributes) {
    build("SNDF");
    // Frequency 3 is realised as speed step 15, the high byte of Mod(0)'s second word, which reads
    // back as 2.9625.
    EXPECT_EQ(apply("LFO1", "Frequency", "3"), "2.9625");
    // Delay 0 and Attack 320 are held exactly, so the returned text is empty.
    EXPECT_EQ(apply("LFO1", "Delay", "0"), "");
    EXPECT_EQ(apply("LFO1", "Attack", "320"), "");
    EXPECT_EQ(apply("LFO1", "Waveform", "Square"), "");
    // Mod(0): Attack 4<<8 | Wave 3<<1 | Busy 1; Speed 15<<8 | Delay 0.
    EXPECT_EQ(words("Mod(0)"), "0407 0F00");
    // Attack 300 rounds to attack step 4, the same step as 320, hence the text 320. Attack 0 is
    // step 0 and is exact.
    EXPECT_EQ(apply("LFO2", "Attack", "300"), "320");
    EXPECT_EQ(set().getBlockParameter("Mod(1)", "LFOAttack"), 4);
    EXPECT_EQ(apply("LFO2", "Attack", "0"), "");
    EXPECT_EQ(set().getBlockParameter("Mod(1)", "LFOAttack"), 0);
    EXPECT_EQ(apply("LFO2", "Delay", "100"), "118.44"); // floor(2.533 + 0.5) = 3, 3 * 39.48
    apply("LFO2", "Waveform", "Triangle");              // unknown: unchanged
    // Mod(1) never had a waveform applied, so after the unknown text Wave is still its initial 0.
    EXPECT_EQ(set().getBlockParameter("Mod(1)", "Wave"), 0);
}

TEST_F(ModulationTranslation, KeyboardTableClippedToTheSplit) {
    build("SNDF");
    const std::vector<std::pair<const char*, const char*>> points{{"0", "0"}, {"64", "1"}, {"127", "0"}};
    // The table belongs to the layer (split noIndex) and has points (0,0), (64,1) and (127,0).
    // Because the split is narrowed to keys 60..68, only the rise to the peak and the start of the
    // fall lie inside it.
    document.set(0, noIndex, "KbdTable1", noIndex, "SegmentNb", "3");
    for (int index = 0; index < 3; ++index) {
        document.set(0, noIndex, "KbdTable1", index, "Key", points[static_cast<std::size_t>(index)].first);
        document.set(0, noIndex, "KbdTable1", index, "Value",
                     points[static_cast<std::size_t>(index)].second);
    }
    document.setSplit(0, 0, "StartNote", "60");
    document.setSplit(0, 0, "EndNote", "68");
    // The key range is applied as split attributes (empty element name) before the table point and
    // the OscAmp routing are applied.
    compiler.applyAttribute("", 0, 0, noIndex, "StartNote", "60");
    compiler.applyAttribute("", 0, 0, noIndex, "EndNote", "68");
    // A layer-table point is applied with layer 0 and split noIndex.
    compiler.applyAttribute("KbdTable1", 0, noIndex, 1, "Value", "1");
    apply("OscAmp", "KbdTable", "1");
    ASSERT_TRUE(set().keyboardTableUsed[0]);

    ASSERT_GT(compiler.writeInstrument(false), 0);
    // The values are read after a write. Each is the table interpolated at the key, scaled to
    // 0..127 and rounded: key 60 gives 60/64 × 127 = 119.06, so 119; key 65 gives 62/63 × 127 =
    // 124.98, so 125.
    const std::vector<int> expected{119, 121, 123, 125, 127, 125, 123, 121, 119};
    for (int key = 60; key <= 68; ++key)
        EXPECT_EQ(set().getBlockParameter("Kbd(0)", std::to_string(key).c_str()), expected[key - 60]) << key;
    EXPECT_EQ(words("Kbd(0)"), "7B77 7B7F 0077");
}

TEST_F(ModulationTranslation, KeyboardTableRouting) {
    build("SNDF");
    document.set(0, 0, "Wave", noIndex, "KbdType", "Kbd table 1");
    // The amplifier uses table 3 and the wave's pitch tracking uses table 1. keyboardTableUsed is
    // indexed by table number less one.
    apply("Amplifier", "KbdTable", "3");
    apply("Wave", "KbdType", "Kbd table 1");
    EXPECT_EQ(set().keyboardTableUsed, (std::array<bool, 4>{true, false, true, false}));
    // The amplifier's KbdNb is 1; table 3 is the second table this split uses.
    EXPECT_EQ(set().getBlockParameter("MA1(Vol)", "KbdNb"), 1);
    EXPECT_EQ(set().getBlockParameter("MA2(Freq)", "KbdType"), 2);
    std::vector<std::int16_t> area(200);
    (void)compiler.layoutSplit(set(), 0, 0, area.data(), 0, TargetFormat::SNDF, 1);
    EXPECT_EQ(set().getBlockParameter("SplitHeader", "KbdNb"), 2);

    // "Off" takes the amplifier off its table.
    apply("Amplifier", "KbdTable", "Off");
    EXPECT_EQ(set().keyboardTableUsed, (std::array<bool, 4>{true, false, false, false}));
}

TEST_F(ModulationTranslation, FmEnvelopeRouting) {
    build("SNDF", "FM");
    document.set(0, 0, "FM_Operator1", noIndex, "Envelope", "3");
    document.set(0, 0, "FM_Operator2", noIndex, "Envelope", "3");
    document.set(0, 0, "FM_Operator3", noIndex, "Envelope", "Off");
    document.set(0, 0, "FM_Operator4", noIndex, "Envelope", "Off");
    // In an FM split, the operators' Envelope attributes decide which envelopes are used. Two
    // operators on envelope 3 and two set to Off leave only the third flag set. Envelope1 is not
    // kept on here, unlike the default Sample split, which has {true, false, false}.
    compiler.routeEnvelopes(0, 0);
    EXPECT_EQ(set().envelopeUsed, (std::array<bool, 3>{false, false, true}));
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "EgNb"), 0);
    EXPECT_EQ(set().getBlockParameter("MA1(Amp1)", "EgNb"), 0);
    EXPECT_EQ(set().getBlockParameter("MA2(Freq3)", "EgNb"), 0);
}

TEST_F(ModulationTranslation, KeyOffEnvelopeRouting) {
    build("SNDF");
    // Two layers with one Sample split each; layer 1 is given the note-off trigger.
    compiler.addLayer(1);
    document.setSplit(1, 0, "Algorithm", "Sample");
    compiler.addSplit(1, 0, "Sample", 0, 127);
    document.setLayer(0, "Trigger", "Note on");
    document.setLayer(1, "Trigger", "Note off");

    // KeyOffEnvModulation is an instrument attribute (layer and split noIndex). Set to Off, it
    // leaves the note-on split with only Envelope1.
    compiler.applyAttribute("", noIndex, noIndex, noIndex, "KeyOffEnvModulation", "Off");
    compiler.applyAttribute("", 1, noIndex, noIndex, "Trigger", "Note off");
    EXPECT_EQ(set().envelopeUsed, (std::array<bool, 3>{true, false, false}));
    // A non-zero Env2Amount brings Envelope2 into use. It is set back to 0 afterwards, so the
    // key-off step starts from the Envelope1-only routing.
    apply("Filter", "Env2Amount", "1");
    EXPECT_EQ(set().envelopeUsed, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(set().getBlockParameter("MA2(Freq)", "EgNb"), 2);
    apply("Filter", "Env2Amount", "0");

    // Key-off envelope modulation 3: the note-on layer's splits carry the key-off envelopes.
    compiler.applyAttribute("", noIndex, noIndex, noIndex, "KeyOffEnvModulation", "3");
    EXPECT_EQ(set().envelopeUsed, (std::array<bool, 3>{true, true, true}));
    // The note-off layer's own split does not.
    EXPECT_EQ(compiler.splitSet(1)->envelopeUsed, (std::array<bool, 3>{true, false, false}));
}

TEST_F(ModulationTranslation, ModulatorRouting) {
    build("SNDF");
    // A zero LFO2Amount leaves the second modulator unused with its Busy bit clear; a non-zero
    // amount sets both. The first modulator is in use either way.
    apply("Amplifier", "LFO2Amount", "0");
    EXPECT_EQ(set().modulatorUsed, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(set().getBlockParameter("Mod(1)", "Busy"), 0);
    apply("Amplifier", "LFO2Amount", "0.5");
    EXPECT_EQ(set().modulatorUsed, (std::array<bool, 2>{true, true}));
    EXPECT_EQ(set().getBlockParameter("Mod(1)", "Busy"), 1);
}

// ---------------------------------------------------------------------------------------------------
// FM operators

TEST_F(ModulationTranslation, FmWaveformTable) {
    build("SNDF", "FM");
    // The texts are applied to the same split one after another. "SINE" and "Square" both expect
    // 0x216000.
    const std::vector<std::pair<const char*, int>> waveforms{{"Rectified triangle", 0x207000},
                                                             {"SINE", 0x216000},
                                                             {"Rectified sine", 0x217000},
                                                             {"Triangle", 0x206000},
                                                             {"Square", 0x216000}};
    for (const auto& [text, address] : waveforms) {
        apply("FM_Waveform", "Waveform", text);
        EXPECT_EQ(set().getBlockParameter("MA2(WFpg)", "Par"), address) << text;
    }
}

TEST_F(ModulationTranslation, FmOperatorPitch) {
    build("SNDF", "FM");
    // FineTune and KbdType go into the document first because the CoarseTune rule reads them from
    // there when it builds the pitch.
    document.set(0, 0, "FM_Operator2", noIndex, "KbdType", "Standard");
    document.set(0, 0, "FM_Operator2", noIndex, "FineTune", "0");
    EXPECT_EQ(apply("FM_Operator2", "CoarseTune", "12"), "");
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Detone"), 12);
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Detune"), 0);
    // Phi is the frequency ratio × 512, so 12 semitones (ratio 2) gives 1024.
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Phi"), 1024);
    apply("FM_Operator2", "CoarseTune", "24");
    EXPECT_EQ(apply("FM_Operator2", "FineTune", "50"), "");
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Phi"), 2108); // floor(2^(24.5/12) * 512 + 0.5)
    // FineTune 50 goes to Detune as 64, while Phi takes the combined 24.5 semitones.
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Detune"), 64);
    document.set(0, 0, "FM_Operator2", noIndex, "FineTune", "0");
    apply("FM_Operator2", "CoarseTune", "60");
    // 60 semitones would be 2^5 × 512 = 16384, one past the largest Phi, so the value clamps to
    // 16383.
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "Phi"), 16383);

    // A fixed pitch that clamps realises 12 log2(16383/512) = 59.9989 semitones, shown as 60.
    document.set(0, 0, "FM_Operator2", noIndex, "KbdType", "Fixed");
    EXPECT_EQ(apply("FM_Operator2", "CoarseTune", "70"), "60");
    apply("FM_Operator2", "KbdType", "Fixed");
    // Applying KbdType itself sets the block's KbdType code, which is 3 for Fixed.
    EXPECT_EQ(set().getBlockParameter("MA2(Freq1)", "KbdType"), 3);
}

TEST_F(ModulationTranslation, FmOperatorLevel) {
    build("SNDF", "FM");
    // sqrt(10^(-6/20)) * 255 = 180.5, truncated to 180.
    EXPECT_EQ(apply("FM_Operator1", "Amplitude", "-6"), "-6.05071");
    apply("FM_Operator1", "Envelope", "1");
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "EG"), 1);
    // MA1(Amp0): EG 0x20 | LNb 0x10 | Amplitude 180<<8.
    EXPECT_EQ(words("MA1(Amp0)"), "0030 B400");
    // SNDB words hold the level squared and scaled: 32400/512 = 63.28, which rounds to 0x3F. The
    // flag byte 0x30 is the same.
    EXPECT_EQ(emittedHex(*set().block("MA1(Amp0)"), TargetFormat::SNDB),
              "0030 3F00"); // floor(180^2/512 + .5)
    apply("FM_Operator1", "Envelope", "Off");
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "EG"), 0);

    // VelSlope goes into the document first. With slope 0 and VelOffset 128 the operator has no
    // velocity response (Dyn 0); a slope of 0.5 turns it on with DynSlope 2.
    document.set(0, 0, "FM_Operator1", noIndex, "VelSlope", "0");
    apply("FM_Operator1", "VelOffset", "128");
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "Dyn"), 0);
    apply("FM_Operator1", "VelSlope", "0.5");
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "Dyn"), 1);
    EXPECT_EQ(set().getBlockParameter("MA1(Amp0)", "DynSlope"), 2);

    apply("FM_Operator3", "LFO2Amount", "0.25"); // floor(31.75 + 0.5) = 32
    EXPECT_EQ(set().getBlockParameter("MA1(Amp2)", "LFOAmount"), 32);
    // A non-zero LFO2Amount on an operator brings the second modulator into use, as the
    // amplifier's does in ModulatorRouting.
    EXPECT_EQ(set().modulatorUsed, (std::array<bool, 2>{true, true}));
}

} // namespace
} // namespace vtb

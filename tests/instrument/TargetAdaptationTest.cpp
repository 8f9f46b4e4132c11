/*
 * Tests TargetAdaptation, which rewrites an InstrumentDocument for a chosen target, sets its
 * TargetFormat, appends one text line per problem to report().details and returns a flag. Each
 * Case builds the same one-split document, applies its own setUp and runs adaptToTarget with
 * FakeLoops, which records the loop-file operations asked for and names the files they would
 * produce. The case then compares the result, the exact report text and optional checks of the
 * adapted document. The last tests cover splitTransposition, and reportConversion, which sorts a
 * report's flags and lines into Diagnostics lists.
 */
#include "instrument/TargetAdaptation.h"

#include "bank/Diagnostics.h"
#include "instrument/DocumentValues.h"
#include "instrument/InstrumentDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Derived files beside the source, named as the loop processing names them; `making` off: none can be made.
class FakeLoops final : public InstrumentLoopLink {
  public:
    // This is the frame count wavLength reports for every sample. The default of 48000 keeps the
    // base loop 1000..2000 inside the sample, and cases lower or raise it to test the length
    // rules.
    std::int64_t length = 48000;
    bool making = true;
    // One entry per loop operation requested, in call order, holding the points passed, so cases
    // can check which operation ran with which loop.
    std::vector<std::string> calls;

    // Every sample gets the same length, whatever its path or name.
    std::int64_t wavLength(std::string_view, std::string_view) override { return length; }
    // Records "flip" or "unwrap" with the points; both give the same derived name.
    std::string unwrapLoop(std::string_view path, std::string_view name, bool flip, std::int64_t start,
                           std::int64_t end) override {
        calls.push_back((flip ? "flip " : "unwrap ") + std::to_string(start) + " " + std::to_string(end));
        return derived(path, name, "unwrapped.wav");
    }
    std::string extendLoop(std::string_view path, std::string_view name, std::int64_t start,
                           std::int64_t end) override {
        calls.push_back("extend " + std::to_string(start) + " " + std::to_string(end));
        return derived(path, name, "extended.wav");
    }
    // Records only the end point, which is the single position the padding receives.
    std::string zeroPad(std::string_view path, std::string_view name, std::int64_t end) override {
        calls.push_back("pad " + std::to_string(end));
        return derived(path, name, "zeropadded.wav");
    }

  private:
    // Builds path/stem.ending, where the stem is the name up to its last dot: /samples and
    // tone.wav give /samples/tone.unwrapped.wav. A name with no dot keeps its whole text as the
    // stem. With making off it returns an empty string, meaning no file was produced.
    std::string derived(std::string_view path, std::string_view name, std::string_view ending) const {
        if (!making)
            return {};
        const std::string file(name);
        return std::string(path) + "/" + file.substr(0, file.rfind('.')) + "." + std::string(ending);
    }
};

// This remedy text ends every unsupported-stereo line.
constexpr const char* stereoFix = " => set to left channel only (you can duplicate split, hard pan splits left/right "
                                  "and assign duplicated split to right channel to restore stereo)\n";

// One row of the table. result is the flag adaptToTarget must return, details is the exact report
// text, and check runs only when it is set.
struct Case {
    const char* name;
    // The target the instrument was made for and the one it is adapted to.
    const char* design;
    const char* target;
    std::function<void(InstrumentDocument&, FakeLoops&)> setUp;
    std::string details;
    bool result;
    // Checks of the adapted document.
    std::function<void(const InstrumentDocument&, const FakeLoops&)> check = {};
};

// Reads a Wave attribute of layer 0, split 0 unless another split is given.
std::string wave(const InstrumentDocument& document, std::string_view attribute, int split = 0) {
    return document.getValue(0, split, "Wave", noIndex, attribute);
}

void setWave(InstrumentDocument& document, std::string_view attribute, std::string_view value, int split = 0) {
    document.setValue(0, split, "Wave", noIndex, attribute, value);
}

class TargetAdaptationTest : public ::testing::TestWithParam<Case> {};

// One layer with one sample split on keys 0..60 of "tone.wav" with a forward loop 1000..2000, made for
// the case's design target. For the older chips the split has the soft-clipping 12 dB low-pass filter they
// play, so that only what a case sets up is reported.
TEST_P(TargetAdaptationTest, DetailsAndDocument) {
    const Case& c = GetParam();
    InstrumentDocument document;
    document.resetToDefault(false);
    document.setValue(noIndex, noIndex, "", noIndex, "TargetFormat", c.design);
    ASSERT_EQ(document.addSplit("Sample", 0, 0, 60), 0);
    setWave(document, "SamplePath", "/samples");
    setWave(document, "SampleName", "tone.wav");
    setWave(document, "LoopStart", "1000");
    setWave(document, "LoopEnd", "2000");
    const std::string target = c.target;
    if (target == "SNDA" || target == "SNDB" || target == "SNDC")
        document.setValue(0, 0, "Filter", noIndex, "SoftClipping", "1");
    FakeLoops loops;
    c.setUp(document, loops);

    // The adaptation gets the fake loop link, so the rules that create derived sample files can
    // run.
    TargetAdaptation adaptation(&loops);
    EXPECT_EQ(adaptation.adaptToTarget(document, c.target), c.result);
    // The details must match exactly, including the newline after each line and the order of the
    // lines.
    EXPECT_EQ(adaptation.report().details, c.details);
    // Whatever the outcome, TargetFormat ends up as the target.
    EXPECT_EQ(document.getValue(noIndex, noIndex, "", noIndex, "TargetFormat"), c.target);
    if (c.check)
        c.check(document, loops);
}

const Case cases[] = {
    {"TuningTableOnSndb", "SNDB", "SNDB",
     [](InstrumentDocument& d, FakeLoops&) {
         // The first tuning point is raised to 5 and duplicated. On SNDB this is reported, and the
         // table comes back as two points with the first at 0 and the second at key 127.
         d.setValue(noIndex, noIndex, "TuningTable", 0, "Value", "5");
         d.root().child("TuningTable").append_copy(d.root().child("TuningTable").first_child());
     },
     "Unsupported tuning table => Ignored\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         EXPECT_EQ(elementChildCount(d.root().child("TuningTable")), 2);
         EXPECT_EQ(d.getValue(noIndex, noIndex, "TuningTable", 1, "Key"), "127");
         EXPECT_EQ(d.getValue(noIndex, noIndex, "TuningTable", 0, "Value"), "0");
     }},
    {"TuningTableKeptOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(noIndex, noIndex, "TuningTable", 0, "Value", "5"); }, "",
     true},
    {"AcousticLegatoOnSnda", "SNDA", "SNDA",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(noIndex, noIndex, "", noIndex, "LegatoMode", "Acoustic"); },
     "Unsupported Acoustic legato mode => changed to Synthesizer mode\n", false},
    {"VelocityCurveOnSnddIsOnlyANote", "SNDD", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(noIndex, noIndex, "", noIndex, "LegacyVelocity", "0"); },
     "Unsupported velocity curve mode => velocity curve approximated using legacy mode\n", true},
    {"InsertEffectsOnSndd", "SNDF", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) {
         // A full insert chain with two slots. SNDD empties the rack and sets Configuration to
         // Off.
         pugi::xml_node rack = d.root().child("FXRack");
         rack.attribute("Configuration").set_value("EQ + Dynamics/Nonlinear + Modulation/Wah/Tremolo + Delay");
         rack.append_child("Slot").append_child("Delay");
         rack.append_child("Slot").append_child("Compressor");
     },
     "Unsupported insert FX: ignored\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         EXPECT_EQ(elementChildCount(d.root().child("FXRack")), 0);
         EXPECT_EQ(d.root().child("FXRack").attribute("Configuration").value(), std::string("Off"));
     }},
    {"OnlyLayerTriggeredByKeyOffOnSnda", "SNDA", "SNDA",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, noIndex, "", noIndex, "Trigger", "Note off"); },
     "Layer 1: Unsupported key off layer\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // The only layer can't be removed, so its trigger is switched to Note on instead.
         EXPECT_EQ(d.getValue(0, noIndex, "", noIndex, "Trigger"), "Note on");
     }},
    {"FirstOfTwoLayersTriggeredByKeyOffOnSnda", "SNDA", "SNDA",
     [](InstrumentDocument& d, FakeLoops&) {
         // With a second layer present the key-off layer is deleted, and the other layer becomes
         // Layer 1, which is why its sample-variation line is also numbered 1.
         d.setValue(0, noIndex, "", noIndex, "Trigger", "Note off");
         ASSERT_EQ(d.addLayer(1), 1);
         d.setValue(1, noIndex, "", noIndex, "AutoSampleVarGroup", "Group 2");
     },
     "Layer 1: Unsupported key off layer => layer deleted (next layers renumbered from 1)\n"
     "Layer 1: Unsupported auto sample variation feature => disabled\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(d.layerCount(), 1); }},
    {"KeyOffLayerModulationOnSndd", "SNDD", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) {
         // SNDD keeps the key-off trigger but clears its volume modulation.
         d.setValue(0, noIndex, "", noIndex, "Trigger", "Note off");
         d.setValue(0, noIndex, "", noIndex, "KeyOffVolModulation", "1");
     },
     "Layer 1: Unsupported key off layer modulation/selection => disabled\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         EXPECT_EQ(d.getValue(0, noIndex, "", noIndex, "Trigger"), "Note off");
         EXPECT_EQ(d.getValue(0, noIndex, "", noIndex, "KeyOffVolModulation"), "0");
     }},
    {"AutoSampleVariationOnSnde", "SNDE", "SNDE",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, noIndex, "", noIndex, "AutoSampleVarGroup", "Group 1"); },
     "Layer 1: Unsupported auto sample variation feature => disabled\n", false},
    {"StereoOnSndd", "SNDD", "SNDD", [](InstrumentDocument& d, FakeLoops&) { setWave(d, "Channel", "Stereo"); },
     std::string("Layer 1 - Split 1 - Wave: unsupported stereo split") + stereoFix, false,
     [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(wave(d, "Channel"), "Left"); }},
    {"StereoStaysOnSndf", "SNDF", "SNDF", [](InstrumentDocument& d, FakeLoops&) { setWave(d, "Channel", "Stereo"); },
     "", true, [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(wave(d, "Channel"), "Stereo"); }},
    {"EightBitOnSndf", "SNDF", "SNDF", [](InstrumentDocument& d, FakeLoops&) { setWave(d, "Bits", "8"); },
     "Layer 1 - Split 1 - Wave: unsupported 8 bit mode => set to 16 bit\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(wave(d, "Bits"), "16"); }},
    {"StartDelayOnSndb", "SNDB", "SNDB", [](InstrumentDocument& d, FakeLoops&) { setWave(d, "Delay", "0.5"); },
     "Layer 1 - Split 1 - Wave: unsupported start delay: ignored\n", false},
    {"AlternateLoopUnwrappedOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopType", "Alternate"); },
     "Layer 1 - Split 1 - Wave: unsupported alternate/flip loop => unwrapped sample created\n", false,
     [](const InstrumentDocument& d, const FakeLoops& loops) {
         // Unwrapping the 1000-frame loop 1000..2000 on the new file gives 1000..3000, twice as
         // long, played forward.
         EXPECT_EQ(loops.calls, std::vector<std::string>{"unwrap 1000 2000"});
         EXPECT_EQ(wave(d, "SampleName"), "tone.unwrapped.wav");
         EXPECT_EQ(wave(d, "LoopEnd"), "3000");
         EXPECT_EQ(wave(d, "LoopType"), "Forward");
     }},
    {"FlipLoopWithoutDerivedFileOnSndd", "SNDB", "SNDD",
     [](InstrumentDocument& d, FakeLoops& loops) {
         setWave(d, "LoopType", "Flip");
         loops.making = false;
     },
     "Layer 1 - Split 1 - Wave: unsupported alternate/flip loop => ERROR: loop couldn't be adapted and will not "
     "sound adequately\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops& loops) {
         // The flip is still requested with the original points; with no file produced, the name
         // stays tone.wav, but the loop type is still set to Forward and the line carries ERROR.
         EXPECT_EQ(loops.calls, std::vector<std::string>{"flip 1000 2000"});
         EXPECT_EQ(wave(d, "SampleName"), "tone.wav");
         EXPECT_EQ(wave(d, "LoopType"), "Forward");
     }},
    // F = 1000 * 48000 / 999.5 = 48024.01; F * 1000.5 / 48000 = 1001.0005; F * 2000 / 48000 = 2001.0005.
    {"FractionalLoopRoundedOnSndd", "SNDB", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopStart", "1000.5"); },
     "Layer 1 - Split 1 - Wave: unsupported fractional loop => rounded to closest integer. If audible, can be "
     "compensated for by resampling tone.wav at 48024Hz and setting loop start/end points to 1001 and 2001\n",
     false, [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(wave(d, "LoopStart"), "1001"); }},
    {"FractionalLoopTunedOnSndf", "SNDB", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopStart", "1000.5"); },
     "Layer 1 - Split 1 - Wave: unsupported fractional loop => converted to integer loop size + loop tuning: loop "
     "pitch will be preserved, timbre might be slightly altered\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // A start of 1000.5 rounds to 1001, shrinking the loop from 999.5 to 999 frames, and
         // 12·log2(999/999.5) semitones of loop tuning keep its pitch.
         EXPECT_EQ(wave(d, "LoopStart"), "1001");
         EXPECT_DOUBLE_EQ(std::stod(wave(d, "LoopTuning")), 12.0 * std::log2(999.0 / 999.5));
     }},
    // 2000 - 1000 / 2^(1/12) = 1056.126.
    {"LoopTuningToFractionalLoopOnSndb", "SNDB", "SNDB",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopTuning", "1.0"); },
     "Layer 1 - Split 1 - Wave: unsupported loop tuning => converted to fractional loop size: loop pitch will be "
     "preserved, timbre might be slightly altered\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // One semitone of tuning divides the 1000-frame loop by 2^(1/12), giving 943.874 frames
         // ending at 2000.
         EXPECT_EQ(wave(d, "LoopStart"), "1056.126");
         EXPECT_EQ(wave(d, "LoopTuning"), "0");
     }},
    {"LoopTuningIgnoredOnSndd", "SNDB", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopTuning", "1.0"); },
     "Layer 1 - Split 1 - Wave: unsupported loop tuning => ignored. Loop pitch may be altered\n", false},
    {"ShortLoopExtendedOnUniversal", "Universal", "Universal",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopEnd", "1010"); },
     "Layer 1 - Split 1 - Wave: unsupported short loop (<32 samples) => sample with extended loop created\n", false,
     [](const InstrumentDocument& d, const FakeLoops& loops) {
         // A 10-frame loop is under 32 frames. The extended file's loop ends at 1040, 40 frames,
         // four times the original loop.
         EXPECT_EQ(loops.calls, std::vector<std::string>{"extend 1000 1010"});
         EXPECT_EQ(wave(d, "SampleName"), "tone.extended.wav");
         EXPECT_EQ(wave(d, "LoopEnd"), "1040");
     }},
    {"ShortLoopWithoutDerivedFileOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops& loops) {
         setWave(d, "LoopEnd", "1010");
         loops.making = false;
     },
     "Layer 1 - Split 1 - Wave: unsupported short loop (<32 samples) => ERROR: loop couldn't be adapted and may not "
     "sound adequately\n",
     false, [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(wave(d, "LoopStart"), "970"); }},
    {"LoopOfAFewFramesBecomesAOneShotOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopEnd", "1006"); }, "", true,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // A 6-frame loop on SNDF becomes a one shot with no report line and the result true: the
         // end goes back to 1000, and the start to 968, 32 frames before it.
         EXPECT_EQ(wave(d, "LoopType"), "One shot");
         EXPECT_EQ(wave(d, "LoopEnd"), "1000");
         EXPECT_EQ(wave(d, "LoopStart"), "968");
     }},
    {"EndPointBeyondTheSample", "SNDF", "SNDF", [](InstrumentDocument&, FakeLoops& loops) { loops.length = 2000; },
     "Layer 1 - Split 1 - Wave: End point goes beyond end of sample\n", false},
    {"OneShotPaddedOnSndd", "SNDB", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) { setWave(d, "LoopType", "One shot"); },
     "Layer 1 - Split 1 - Wave: unsupported one shot mode => sample padded with zeros\n", false,
     [](const InstrumentDocument& d, const FakeLoops& loops) {
         // For SNDD the one shot is padded after its end at 2000 and given an 8-frame forward
         // loop, 2000..2008, on the padded file.
         EXPECT_EQ(loops.calls, std::vector<std::string>{"pad 2000"});
         EXPECT_EQ(wave(d, "SampleName"), "tone.zeropadded.wav");
         EXPECT_EQ(wave(d, "LoopType"), "Forward");
         EXPECT_EQ(wave(d, "LoopStart"), "2000");
         EXPECT_EQ(wave(d, "LoopEnd"), "2008");
     }},
    // 40 semitones from the unity note to key 100, 0.5 of fine tune: 43.5 with the headroom.
    {"TranspositionBeyondTheLimitOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) {
         // The same end note without fine tune passes in the next case, so the 0.5 semitone from
         // FineTune 50 is what crosses the limit.
         d.setValue(0, 0, "", noIndex, "EndNote", "100");
         setWave(d, "FineTune", "50");
     },
     "Layer 1 - Split 1 - Wave: sample transposition exceeds maximum on a 48000Hz target, pitch may wrap down one "
     "octave. Split end note should not exceed 99.\n",
     false},
    {"TranspositionAtTheLimitOnSndf", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, 0, "", noIndex, "EndNote", "100"); }, "", true},
    {"PlainLowPassGetsSoftClippingOnSnda", "SNDB", "SNDA",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, 0, "Filter", noIndex, "SoftClipping", "0"); },
     "Layer 1 - Split 1 - Filter: unsupported type/slope/clipping combination => changed to closest available "
     "mode\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // SNDA needs soft clipping on this 12 dB low-pass, so turning it off is undone and
         // reported.
         EXPECT_EQ(d.getValue(0, 0, "Filter", noIndex, "SoftClipping"), "1");
     }},
    {"UniversalInstrumentsAreAdaptedSilently", "Universal", "SNDA",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, 0, "Filter", noIndex, "SoftClipping", "0"); }, "", true,
     [](const InstrumentDocument& d, const FakeLoops&) {
         // A Universal design gets the same fix, but no report line and a true result.
         EXPECT_EQ(d.getValue(0, 0, "Filter", noIndex, "SoftClipping"), "1");
     }},
    {"StageSuffixDroppedOnSndd", "SNDF", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) {
         // The x3 stage suffix is dropped, and Frequency goes from 0.6 to 1.
         d.setValue(0, 0, "Filter", noIndex, "FilterType", "Low pass x3");
         d.setValue(0, 0, "Filter", noIndex, "Frequency", "0.6");
     },
     "Layer 1 - Split 1 - Filter: unsupported type/slope/clipping combination => changed to closest available "
     "mode\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         EXPECT_EQ(d.getValue(0, 0, "Filter", noIndex, "FilterType"), "Low pass");
         EXPECT_EQ(d.getValue(0, 0, "Filter", noIndex, "Frequency"), "1");
     }},
    {"SoftClippingOnSnde", "SNDB", "SNDE",
     [](InstrumentDocument& d, FakeLoops&) { d.setValue(0, 0, "Filter", noIndex, "SoftClipping", "1"); },
     "Layer 1 - Split 1 - Filter: unsupported soft clipping => disabled\n", false},
    {"SampleTooLongForSnda", "SNDB", "SNDA",
     [](InstrumentDocument& d, FakeLoops& loops) {
         // 262144 is 256 × 1024, the first LoopEnd that is not below 256K, while the next case's
         // 262143 passes. The 300000-frame sample keeps the end inside the file.
         setWave(d, "LoopStart", "100");
         setWave(d, "LoopEnd", "262144");
         loops.length = 300000;
     },
     "Layer 1 - Split 1 - Wave: sample is too long for this target. Loop End position should be reduced below 256K, "
     "otherwise the instrument will sound corrupted.\n",
     false},
    {"SampleJustShortEnoughForSnda", "SNDB", "SNDA",
     [](InstrumentDocument& d, FakeLoops& loops) {
         setWave(d, "LoopStart", "100");
         setWave(d, "LoopEnd", "262143");
         loops.length = 300000;
     },
     "", true},
    {"FmSplitDeletedOnSndd", "SNDB", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) { ASSERT_EQ(d.addSplit("FM", 0, 61, 127), 1); },
     "Layer 1 - Split 2(originaly) - unsupported FM algorithm => split deleted\n", false,
     [](const InstrumentDocument& d, const FakeLoops&) { EXPECT_EQ(d.splitCount(0), 1); }},
    {"FmSplitKeptOnSndb", "SNDB", "SNDB",
     [](InstrumentDocument& d, FakeLoops&) { ASSERT_EQ(d.addSplit("FM", 0, 61, 127), 1); }, "", true},
    {"NoiseFilterForcedOnSndb", "SNDB", "SNDB",
     [](InstrumentDocument& d, FakeLoops&) {
         // Noise splits on SNDB must use the 12 dB low-pass, so High pass becomes Low pass.
         ASSERT_EQ(d.addSplit("Noise", 0, 61, 127), 1);
         d.setValue(0, 1, "Filter", noIndex, "FilterType", "High pass");
     },
     "Layer 1 - Split 2 - Filter: unsupported type/slope/clipping combination for Noise algorithm => forced to 12dB "
     "low-pass filter\n",
     false,
     [](const InstrumentDocument& d, const FakeLoops&) {
         EXPECT_EQ(d.getValue(0, 1, "Filter", noIndex, "FilterType"), "Low pass");
     }},
    {"EnvelopeAttackIsOnlyANote", "SNDF", "SNDF",
     [](InstrumentDocument& d, FakeLoops&) {
         // Level and rate 0.5 at index 1 of Envelope2 only add a note, so the result stays true.
         d.setValue(0, 0, "Envelope2", 1, "Level", "0.5");
         d.setValue(0, 0, "Envelope2", 1, "Rate", "0.5");
     },
     "Layer 1 - Split 1 - Envelope 2: initial level = 1 and attack level < 1 and attack rate < 0.99\n", true},
    // With more than four splits in the layer, each split is named with its key range.
    {"SplitsOfABigLayerAreNamedWithTheirKeys", "SNDD", "SNDD",
     [](InstrumentDocument& d, FakeLoops&) {
         // Six splits cover keys 0..80. Splits 2 and 4 are stereo, and the single-key split 4 is
         // named with only its key, [60].
         d.setValue(0, 0, "", noIndex, "EndNote", "35");
         ASSERT_EQ(d.addSplit("Sample", 0, 36, 47), 1);
         ASSERT_EQ(d.addSplit("Sample", 0, 48, 59), 2);
         ASSERT_EQ(d.addSplit("Sample", 0, 60, 60), 3);
         ASSERT_EQ(d.addSplit("Sample", 0, 61, 70), 4);
         ASSERT_EQ(d.addSplit("Sample", 0, 71, 80), 5);
         setWave(d, "Channel", "Stereo", 1);
         setWave(d, "Channel", "Stereo", 3);
     },
     std::string("Layer 1 - Split 2 [36:47]  - Wave: unsupported stereo split") + stereoFix +
         "Layer 1 - Split 4 [60]  - Wave: unsupported stereo split" + stereoFix,
     false},
};

// Each instantiated test takes its case's name as its parameter name.
INSTANTIATE_TEST_SUITE_P(Rules, TargetAdaptationTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no loop link, the one-shot padding and short-loop rules that need files are skipped, so
// going from SNDB to SNDD reports nothing and returns true.
TEST(TargetAdaptation, WithoutLoopProcessingTheLoopRulesThatNeedFilesDoNotRun) {
    InstrumentDocument document;
    document.resetToDefault(false);
    document.setValue(noIndex, noIndex, "", noIndex, "TargetFormat", "SNDB");
    ASSERT_EQ(document.addSplit("Sample", 0, 0, 60), 0);
    setWave(document, "LoopType", "One shot");
    setWave(document, "LoopStart", "1000");
    setWave(document, "LoopEnd", "1010");
    TargetAdaptation adaptation;
    EXPECT_TRUE(adaptation.adaptToTarget(document, "SNDD"));
    EXPECT_EQ(adaptation.report().details, "");
    EXPECT_TRUE(adaptation.report().empty());
}

// The terms of the sum below follow the test name's order: rate, tune, modulation, keys.
// CoarseTune 2 and FineTune -50 give 2 and -0.5, and UnityNote 100 is subtracted in the last term.
TEST(TargetAdaptation, SplitTranspositionCountsRateTuneModulationAndKeys) {
    InstrumentDocument document;
    document.resetToDefault(false);
    ASSERT_EQ(document.addSplit("Sample", 0, 0, 120), 0);
    setWave(document, "SampleRate", "96000");
    setWave(document, "CoarseTune", "2");
    setWave(document, "FineTune", "-50");
    setWave(document, "LFO1Amount", "-3");
    setWave(document, "Env3Amount", "-5");
    setWave(document, "UnityNote", "100");
    // 12 + 2 - 0.5 + 1.5 + 0 + (114 - 100).
    EXPECT_DOUBLE_EQ(splitTransposition(document, 0, 0), 29.0);
}

// On SNDD, end-beyond-sample and sample-too-long become compatibility issues and the fractional
// loop becomes a format note. The name is padded to a fixed column on the first line of a list and
// left blank on later lines. Detail lines, one per report line, carry the name padded one column
// narrower.
TEST(ReportConversion, NotesGoToTheirListsUnderThePaddedName) {
    ConversionReport report;
    report.endBeyondSample = true;
    report.sampleTooLong = true;
    report.fractionalLoopChanged = true;
    report.details = "Layer 1 - first\nLayer 1 - second\n";
    Diagnostics diagnostics;
    reportConversion(report, diagnostics, "SNDD", "Piano", false, false);
    EXPECT_EQ(diagnostics.compatibilityIssues.texts(),
              (std::vector<std::string>{"Piano                uses End point beyond end of sample data.",
                                        "                     has crosspage sample."}));
    EXPECT_EQ(diagnostics.formatNotes.texts(),
              std::vector<std::string>{"Piano                has fractional loop value. Rounded."});
    // Issues and notes are counted per line, formatNoteInstruments and conversionDetailInstruments
    // per instrument.
    EXPECT_EQ(diagnostics.compatibilityIssueCount, 2);
    EXPECT_EQ(diagnostics.formatNoteCount, 1);
    EXPECT_EQ(diagnostics.formatNoteInstruments, 1);
    EXPECT_EQ(diagnostics.conversionDetailInstruments, 1);
    EXPECT_EQ(diagnostics.conversionDetails.texts(),
              (std::vector<std::string>{"Piano               Layer 1 - first", "Piano               Layer 1 - second"}));
}

// A name longer than the column is kept whole, followed by one space. Format notes alone add
// details only when the fifth argument is true, and formatNoteInstruments grows on each call.
TEST(ReportConversion, FormatNotesAloneGiveNoDetailsUnlessDetailed) {
    ConversionReport report;
    report.fractionalLoopChanged = true;
    report.details = "a line\n";
    Diagnostics diagnostics;
    reportConversion(report, diagnostics, "SNDE", "A very long instrument name", false, false);
    EXPECT_EQ(diagnostics.formatNotes.texts(),
              std::vector<std::string>{"A very long instrument name has fractional loop value. Rounded."});
    EXPECT_TRUE(diagnostics.conversionDetails.empty());
    reportConversion(report, diagnostics, "SNDE", "Other", true, false);
    EXPECT_EQ(diagnostics.conversionDetails.texts(), std::vector<std::string>{"Other               a line"});
    EXPECT_EQ(diagnostics.formatNoteInstruments, 2);
}

// Details with no flag set add nothing, even with the fifth argument true, and with the last
// argument true a report flagging endBeyondSample adds nothing either.
TEST(ReportConversion, PackagesAndEmptyReportsAddNothing) {
    ConversionReport report;
    report.details = "only an envelope line\n";
    Diagnostics diagnostics;
    reportConversion(report, diagnostics, "SNDF", "Piano", true, false);
    report.endBeyondSample = true;
    reportConversion(report, diagnostics, "SNDF", "Piano", true, true);
    EXPECT_TRUE(diagnostics.compatibilityIssues.empty());
    EXPECT_TRUE(diagnostics.conversionDetails.empty());
    EXPECT_EQ(diagnostics.compatibilityIssueCount, 0);
}

} // namespace
} // namespace vtb

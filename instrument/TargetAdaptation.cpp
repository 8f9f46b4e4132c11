/*
 * Adapts an instrument document to a target format by rewriting or removing what the target cannot
 * play, and writes each change into a ConversionReport. adaptToTarget resets the report, merges in
 * the findings left earlier by keepLegacyFindings (used once, then cleared) and resolves the
 * target. It then hands the document to an AdaptationRun, which applies the instrument rules and
 * then, for each layer, the key-off layer rule, the layer rules and the split rules. Rules that
 * touch sample files work through the optional InstrumentLoopLink. The run returns false once any
 * finding asks for the designer's attention, and it records whether layers or splits were removed.
 */
#include "instrument/TargetAdaptation.h"

#include "instrument/DocumentValues.h"
#include "instrument/FilterCombination.h"
#include "instrument/InstrumentDocument.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vtb {
namespace {

// The highest key counted in a split's transposition.
constexpr int highestTransposedKey = 114;
// The largest transposition (in semitones, with 3 of headroom) SNDF plays without wrapping.
constexpr double transpositionLimit = 43.0;
// Loops shorter than this many frames are extended on SNDF and "Universal".
constexpr int shortestLoop = 32;

// Only the key-off layer rule checks this list. A target outside it still passes notSndf, so it
// meets most of the other rules.
const std::initializer_list<std::string_view> knownTargets = {"SNDA", "SNDB", "SNDC", "SNDD",
                                                              "SNDE", "SNDF", "Universal"};

// The comparison is exact and case-sensitive.
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), text) != options.end();
}

// True for "Note off" and "KEY OFF" alike, since any three-letter run reading "off" counts,
// wherever it sits in the text.
bool containsOffIgnoringCase(std::string_view text) {
    for (std::size_t at = 0; at + 3 <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, 3), "off"))
            return true;
    return false;
}

// Keeps what follows the last slash or backslash; a path with neither is returned whole.
std::string fileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// One adaptation of one document.
class AdaptationRun {
  public:
    // loops may be null. The alternate-loop rule then reports an error, and the short-loop,
    // end-point and one-shot rules are skipped.
    AdaptationRun(InstrumentDocument& document, ConversionReport& report, InstrumentLoopLink* loops,
                  std::string target, std::string designTarget)
        : document_(document), report_(report), loops_(loops), target_(std::move(target)),
          designTarget_(std::move(designTarget)) {}

    bool run() {
        instrumentRules();
        // The index advances only when the layer stays, because a removal shifts the next layer
        // into this index. number is therefore the layer's current position, not its original one.
        for (int layer = 0; layer < document_.layerCount();) {
            const int number = layer + 1;
            if (keyOffLayerRule(layer, number))
                continue;
            layerRules(layer, number);
            splitRules(layer, number);
            ++layer;
        }
        return result_;
    }

    [[nodiscard]] bool removedStructure() const { return removedStructure_; }

  private:
    // --- targets -----------------------------------------------------------------------------------
    [[nodiscard]] bool is(std::initializer_list<std::string_view> targets) const { return isOneOf(target_, targets); }
    // Unknown targets and "Universal" also count as not SNDF.
    [[nodiscard]] bool notSndf() const { return target_ != "SNDF"; }
    [[nodiscard]] bool known() const { return isOneOf(target_, knownTargets); }

    // --- document access ---------------------------------------------------------------------------
    [[nodiscard]] std::string rootValue(std::string_view attribute) const {
        return document_.getValue(noIndex, noIndex, "", noIndex, attribute);
    }
    [[nodiscard]] std::string layerValue(int layer, std::string_view attribute) const {
        return document_.getValue(layer, noIndex, "", noIndex, attribute);
    }
    void setLayerValue(int layer, std::string_view attribute, std::string_view value) {
        document_.setValue(layer, noIndex, "", noIndex, attribute, value);
    }
    [[nodiscard]] std::string value(int layer, int split, std::string_view element, std::string_view attribute) const {
        return document_.getValue(layer, split, element, noIndex, attribute);
    }
    void setValue(int layer, int split, std::string_view element, std::string_view attribute, std::string_view text) {
        document_.setValue(layer, split, element, noIndex, attribute, text);
    }
    void setInteger(int layer, int split, std::string_view element, std::string_view attribute, std::int64_t number) {
        setValue(layer, split, element, attribute, std::to_string(number));
    }

    // A finding that asks for the designer's attention: the adaptation no longer counts as clean.
    void detail(std::string_view text) {
        // The text is appended without a newline. Each rule ends its own message, often after a
        // second detail call.
        report_.details += text;
        result_ = false;
    }
    // A finding that only informs.
    void note(std::string_view text) { report_.details += text; }

    // "Layer n - Split m", with the split's key range when the layer has more than four splits.
    [[nodiscard]] std::string keyRangeTag(int layer, int split) const {
        // Example: a layer with five splits and a split covering notes 60 to 72 gets " [60:72] ";
        // a split covering one note gets " [60] ".
        if (document_.splitCount(layer) <= 4)
            return {};
        const std::string start = value(layer, split, "", "StartNote");
        const std::string end = value(layer, split, "", "EndNote");
        return start == end ? " [" + start + "] " : " [" + start + ":" + end + "] ";
    }
    [[nodiscard]] std::string label(int layer, int split) const {
        return fmt::format("Layer {} - Split {}{}", layer + 1, split + 1, keyRangeTag(layer, split));
    }

    // --- instrument rules --------------------------------------------------------------------------
    void instrumentRules() {
        if (!notSndf())
            return;
        // This is only a note, so switching the curve mode leaves the result clean.
        if (rootValue("LegacyVelocity") == "0") {
            report_.velocityCurveApproximated = true;
            note("Unsupported velocity curve mode => velocity curve approximated using legacy mode\n");
            document_.setValue(noIndex, noIndex, "", noIndex, "LegacyVelocity", "1");
        }
        tuningTableRule();
        // The message is built from two detail calls around the change.
        if (rootValue("LegatoMode") == "Acoustic") {
            report_.acousticLegatoChanged = 1;
            detail("Unsupported Acoustic legato mode");
            document_.setValue(noIndex, noIndex, "", noIndex, "LegatoMode", "Synthesizer");
            detail(" => changed to Synthesizer mode\n");
        }
        insertEffectRule();
    }

    void tuningTableRule() {
        // A table in which every point has value 0 is left alone. Any other table is cut down to
        // its first and last points by removing the second point repeatedly, and those two are
        // rekeyed to 0 and 127 with value 0. A table with one point keeps that point, rekeyed to
        // 0.
        pugi::xml_node table = document_.root().child("TuningTable");
        const int points = elementChildCount(table);
        bool tuned = false;
        for (int point = 0; point < points; ++point)
            tuned = tuned || attributeReal(elementChild(table, point), "Value") != 0.0;
        if (!tuned)
            return;
        report_.tuningTableIgnored = 1;
        detail("Unsupported tuning table");
        document_.settleCompiler();
        while (elementChildCount(table) > 2)
            table.remove_child(elementChild(table, 1));
        const auto setPoint = [this](int point, std::string_view key) {
            document_.setValue(noIndex, noIndex, "TuningTable", point, "Key", key);
            document_.setValue(noIndex, noIndex, "TuningTable", point, "Value", "0");
        };
        setPoint(0, "0");
        if (elementChildCount(table) > 1)
            setPoint(1, "127");
        detail(" => Ignored\n");
    }

    void insertEffectRule() {
        // Any slot in the rack triggers the rule. The configuration is set to "Off" before every
        // slot is removed.
        pugi::xml_node rack = document_.root().child("FXRack");
        if (elementChildCount(rack) == 0)
            return;
        report_.insertEffectsIgnored = 1;
        detail("Unsupported insert FX: ignored\n");
        document_.setValue(noIndex, noIndex, "FXRack", noIndex, "Configuration", "Off");
        document_.settleCompiler();
        while (pugi::xml_node slot = elementChild(rack, 0))
            rack.remove_child(slot);
    }

    // --- layer rules -------------------------------------------------------------------------------
    // True when the layer was deleted (the next layer then takes its index).
    bool keyOffLayerRule(int layer, int number) {
        // Applies to known targets other than SNDD and SNDF. The only layer of an instrument is
        // never removed; it becomes a "Note on" layer instead, and returning false keeps the
        // caller on it.
        if (!known() || is({"SNDD", "SNDF"}) || !containsOffIgnoringCase(layerValue(layer, "Trigger")))
            return false;
        report_.keyOffLayerConverted = true;
        detail(fmt::format("Layer {}: Unsupported key off layer", number));
        if (document_.layerCount() > 1) {
            (void)document_.removeLayer(layer);
            removedStructure_ = true;
            detail(fmt::format(" => layer deleted (next layers renumbered from {})\n", number));
            return true;
        }
        setLayerValue(layer, "Trigger", "Note on");
        detail("\n");
        return false;
    }

    void layerRules(int layer, int number) {
        if (!notSndf())
            return;
        // A layer can only reach this check with "off" still in its trigger on SNDD or on a target
        // outside the known list, since the key-off rule has already removed or retriggered such
        // layers on the other targets.
        if (containsOffIgnoringCase(layerValue(layer, "Trigger")) &&
            (readInteger(layerValue(layer, "KeyOffVolModulation")) != 0 ||
             layerValue(layer, "KeyOffSplitSelection") != "Note off velocity")) {
            report_.keyOffModulationDisabled = true;
            detail(fmt::format("Layer {}: Unsupported key off layer modulation/selection", number));
            setLayerValue(layer, "KeyOffVolModulation", "0");
            setLayerValue(layer, "KeyOffSplitSelection", "Note off velocity");
            detail(" => disabled\n");
        }
        // Any value other than exactly "Off" counts as enabled.
        if (layerValue(layer, "AutoSampleVarGroup") != "Off") {
            report_.sampleVariationDisabled = true;
            detail(fmt::format("Layer {}: Unsupported auto sample variation feature", number));
            setLayerValue(layer, "AutoSampleVarGroup", "Off");
            detail(" => disabled\n");
        }
    }

    // --- split rules -------------------------------------------------------------------------------
    void splitRules(int layer, int number) {
        // deleted keeps split numbers in the messages as they were before any removal. If splits 2
        // and 3 are both FM, the second one is reported as split 1 + 1 + 1 = 3, although it sits
        // at index 1 by then.
        int deleted = 0;
        for (int split = 0; split < document_.splitCount(layer);) {
            // Envelope notes are written before the algorithm is checked, so a split that is about
            // to be deleted is still reported.
            envelopeNotes(layer, split);
            const std::string algorithm = value(layer, split, "", "Algorithm");
            if (algorithm == "Sample") {
                sampleRules(layer, split);
            } else if (algorithm == "Noise" && is({"SNDA", "SNDB", "SNDC"})) {
                // On SNDA, SNDB and SNDC a Noise split keeps its voice; only a filter change
                // reported by adaptFilterCombination is written up. On the remaining targets not
                // named below, non-sample splits are left untouched.
                if (adaptFilterCombination(document_, layer, split)) {
                    report_.filterModeChanged = true;
                    detail(label(layer, split) +
                           " - Filter: unsupported type/slope/clipping combination for Noise algorithm => forced "
                           "to 12dB low-pass filter\n");
                }
            } else if (is({"SNDD", "SNDE", "SNDF", "Universal"})) {
                // Noise and FM (and any other algorithm) have no voice on these targets.
                report_.splitsDeleted = true;
                // Any algorithm other than Sample ends up here on these targets, including Noise.
                // The message names every non-Noise algorithm "FM".
                detail(fmt::format("Layer {} - Split {}{}(originaly) - unsupported {} algorithm => split deleted\n",
                                   number, split + 1 + deleted, keyRangeTag(layer, split),
                                   algorithm == "Noise" ? "Noise" : "FM"));
                (void)document_.removeSplit(layer, split);
                removedStructure_ = true;
                ++deleted;
                continue;
            }
            ++split;
        }
    }

    // Informs when an envelope of two or more segments starts at level exactly 1 and its next
    // segment either has a level below 1 or a rate below 0.99.
    void envelopeNotes(int layer, int split) {
        for (const char* envelope : {"Envelope1", "Envelope2"}) {
            if (readInteger(value(layer, split, envelope, "SegmentNb")) < 2)
                continue;
            const auto segment = [&](int index, std::string_view attribute) {
                return readDouble(document_.getValue(layer, split, envelope, index, attribute));
            };
            if (segment(0, "Level") != 1.0)
                continue;
            const bool lowLevel = segment(1, "Level") < 1.0;
            const bool slowRate = segment(1, "Rate") < 0.99;
            if (!lowLevel && !slowRate)
                continue;
            report_.envelopeAttackNote = true;
            // envelope[8] is the digit after "Envelope", so the message reads "Envelope 1" or
            // "Envelope 2".
            note(fmt::format("{} - Envelope {}: initial level = 1{}{}\n", label(layer, split), envelope[8],
                             lowLevel ? " and attack level < 1" : "", slowRate ? " and attack rate < 0.99" : ""));
        }
    }

    // Order matters here. Loop points are made plain integers before the loop rules read them, and
    // the short-loop and end-point rules read the loop end after any unwrapping. On SNDF the
    // fractional rule writes a loop tuning that stays in place, because the tuning rule is skipped
    // there.
    void sampleRules(int layer, int split) {
        const std::string tag = label(layer, split);
        // Stereo, a start delay and loop tuning are changed on every target except SNDF.
        if (notSndf() && value(layer, split, "Wave", "Channel") == "Stereo") {
            report_.stereoSplitReduced = true;
            detail(tag + " - Wave: unsupported stereo split");
            setValue(layer, split, "Wave", "Channel", "Left");
            detail(" => set to left channel only (you can duplicate split, hard pan splits left/right and assign "
                   "duplicated split to right channel to restore stereo)\n");
        }
        // Only SNDF rejects 8-bit samples.
        if (target_ == "SNDF" && value(layer, split, "Wave", "Bits") == "8") {
            report_.eightBitConverted = true;
            detail(tag + " - Wave: unsupported 8 bit mode");
            setValue(layer, split, "Wave", "Bits", "16");
            detail(" => set to 16 bit\n");
        }
        if (is({"SNDF", "Universal"}))
            transpositionNote(layer, split, tag);
        if (notSndf() && readDouble(value(layer, split, "Wave", "Delay")) != 0.0) {
            report_.startDelayIgnored = true;
            detail(tag + " - Wave: unsupported start delay: ignored\n");
            setValue(layer, split, "Wave", "Delay", "0");
        }
        // A loop point written in exponent form, such as "1.5e+06", is read as a number and
        // written back as an integer, so the later rules read plain values.
        for (const char* attribute : {"LoopStart", "LoopEnd"}) {
            const std::string text = value(layer, split, "Wave", attribute);
            if (text.find("e+") != std::string::npos)
                setInteger(layer, split, "Wave", attribute, truncateToInt(readDouble(text)));
        }
        const bool newerLoops = is({"SNDD", "SNDE", "SNDF", "Universal"});
        if (newerLoops)
            alternatingLoopRule(layer, split, tag);
        if (newerLoops)
            fractionalLoopRule(layer, split, tag);
        if (notSndf())
            loopTuningRule(layer, split, tag);
        // These rules read or write sample files, so they run only when a loop link is present.
        if (loops_ != nullptr) {
            if (is({"SNDF", "Universal"}))
                shortLoopRule(layer, split, tag);
            endPointNote(layer, split, tag);
            if (notSndf())
                oneShotRule(layer, split, tag);
        }
        softClippingRule(layer, split, tag);
        // adaptFilterCombination runs for every design target, but a change is reported only when
        // the design target is not "Universal".
        if (adaptFilterCombination(document_, layer, split) && designTarget_ != "Universal") {
            report_.filterModeChanged = true;
            detail(tag + " - Filter: unsupported type/slope/clipping combination => changed to closest available mode\n");
        }
        longSampleNote(layer, split, tag);
    }

    void transpositionNote(int layer, int split, const std::string& tag) {
        // The added 3 semitones are the headroom the limit includes. Example: an end note of 96
        // and a transposition of 45 give a shift of 48, five above 43, so the message advises an
        // end note of at most 96 + 43 - 48 = 91.
        const double shift = splitTransposition(document_, layer, split) + 3.0;
        // Written as a negation, so a NaN shift also returns here.
        if (!(shift > transpositionLimit))
            return;
        report_.transpositionExceeded = true;
        const int endNote = std::min(readInteger(value(layer, split, "", "EndNote")), highestTransposedKey);
        const auto highest = static_cast<std::int64_t>(std::floor(endNote + transpositionLimit - shift));
        detail(fmt::format("{} - Wave: sample transposition exceeds maximum on a {}Hz target, pitch may wrap down "
                           "one octave. Split end note should not exceed {}.\n",
                           tag, rootValue("TargetSampleRate"), highest));
    }

    // The split's sample as the loop processing names it.
    [[nodiscard]] std::pair<std::string, std::string> sampleOf(int layer, int split) const {
        return {value(layer, split, "Wave", "SamplePath"), value(layer, split, "Wave", "SampleName")};
    }

    [[nodiscard]] std::int64_t loopEnd(int layer, int split) const {
        return readInteger(value(layer, split, "Wave", "LoopEnd"));
    }
    [[nodiscard]] double loopStart(int layer, int split) const {
        return readDouble(value(layer, split, "Wave", "LoopStart"));
    }

    void alternatingLoopRule(int layer, int split, const std::string& tag) {
        const std::string loopType = value(layer, split, "Wave", "LoopType");
        if (loopType != "Alternate" && loopType != "Flip")
            return;
        report_.loopUnwrapped = true;
        detail(tag + " - Wave: unsupported alternate/flip loop");
        std::string derived;
        // The start is rounded to the nearest frame before unwrapping.
        const std::int64_t start = static_cast<std::int64_t>(std::floor(loopStart(layer, split) + 0.5));
        const std::int64_t end = loopEnd(layer, split);
        if (loops_ != nullptr) {
            const auto [path, name] = sampleOf(layer, split);
            derived = loops_->unwrapLoop(path, name, loopType == "Flip", start, end);
        }
        if (!derived.empty()) {
            setValue(layer, split, "Wave", "SampleName", fileNameOf(derived));
            // The loop length doubles while the start stays: start 1000 and end 1500 give a new
            // end of 2000.
            setInteger(layer, split, "Wave", "LoopEnd", 2 * end - start);
            detail(" => unwrapped sample created");
        } else {
            detail(" => ERROR: loop couldn't be adapted and will not sound adequately");
        }
        // The type becomes Forward even when unwrapping failed.
        setValue(layer, split, "Wave", "LoopType", "Forward");
        detail("\n");
    }

    void fractionalLoopRule(int layer, int split, const std::string& tag) {
        const double start = loopStart(layer, split);
        // A start counts as fractional when it differs from its nearest integer, for example
        // 100.25.
        if (start == std::floor(start + 0.5))
            return;
        report_.fractionalLoopChanged = true;
        detail(tag + " - Wave: unsupported fractional loop");
        const auto end = static_cast<double>(loopEnd(layer, split));
        const double length = end - start;
        // Example: start 100.25 and end 500 give a new start of 101 and a loop of 399 frames
        // instead of 399.75. The tuning 12 * log2(399 / 399.75), about -0.0325 semitone, keeps the
        // loop's pitch. Since the end is an integer, end - ceil(start) always equals
        // floor(length).
        if (target_ == "SNDF") {
            setInteger(layer, split, "Wave", "LoopStart", static_cast<std::int64_t>(std::ceil(start)));
            setValue(layer, split, "Wave", "LoopTuning", formatReal(12.0 * std::log2(std::floor(length) / length)));
            detail(" => converted to integer loop size + loop tuning: loop pitch will be preserved, timbre might be "
                   "slightly altered");
        } else {
            // Other targets only round the start and advise a resampling; nothing is resampled
            // here. Example: rate 44100, start 100.5 and end 500 give 400 frames, a rate of 44155
            // Hz and loop points 101 and 501.
            setInteger(layer, split, "Wave", "LoopStart", static_cast<std::int64_t>(std::floor(start + 0.5)));
            const double rate = readDouble(value(layer, split, "Wave", "SampleRate"));
            const double frames = std::floor(length + 0.5);
            const double resampled = frames * rate / length;
            detail(fmt::format(" => rounded to closest integer. If audible, can be compensated for by resampling {} "
                               "at {}Hz and setting loop start/end points to {} and {}",
                               value(layer, split, "Wave", "SampleName"), formatReal(std::floor(resampled + 0.5)),
                               formatReal(std::floor(resampled * start / rate + 0.5)),
                               formatReal(std::floor(resampled * end / rate + 0.5))));
        }
        detail("\n");
    }

    void loopTuningRule(int layer, int split, const std::string& tag) {
        const double tuning = readDouble(value(layer, split, "Wave", "LoopTuning"));
        if (tuning == 0.0)
            return;
        report_.loopTuningChanged = true;
        detail(tag + " - Wave: unsupported loop tuning");
        setValue(layer, split, "Wave", "LoopTuning", "0");
        // SNDA, SNDB and SNDC fold the pitch into the loop length instead. Example: end 1000,
        // start 600 and tuning 12 give a new start of 1000 - 400 / 2 = 800, which halves the loop
        // and raises it an octave.
        if (is({"SNDA", "SNDB", "SNDC"})) {
            const double start = loopStart(layer, split);
            const auto end = static_cast<double>(loopEnd(layer, split));
            setValue(layer, split, "Wave", "LoopStart",
                     formatRealThreeDecimals(end - (end - start) / std::pow(2.0, tuning / 12.0)));
            detail(" => converted to fractional loop size: loop pitch will be preserved, timbre might be slightly "
                   "altered");
        } else {
            detail(" => ignored. Loop pitch may be altered");
        }
        detail("\n");
    }

    void shortLoopRule(int layer, int split, const std::string& tag) {
        const std::int64_t end = loopEnd(layer, split);
        const double start = loopStart(layer, split);
        // The length is truncated to whole frames, so a loop of 31.5 frames counts as 31 and is
        // short.
        const auto length = static_cast<std::int64_t>(static_cast<double>(end) - start);
        // On SNDF a loop of 8 frames or fewer, ending at least 32 frames into the sample, becomes
        // a one-shot with no finding. Example: start 1000 and end 1004 give a loop end of 1000 and
        // a loop start of 968.
        if (target_ == "SNDF" && length <= 8 && end >= shortestLoop) {
            // So short a loop plays best as a one-shot ending where the loop began.
            setValue(layer, split, "Wave", "LoopType", "One shot");
            setInteger(layer, split, "Wave", "LoopEnd", static_cast<std::int64_t>(std::floor(start)));
            setInteger(layer, split, "Wave", "LoopStart", static_cast<std::int64_t>(std::floor(start - shortestLoop)));
            return;
        }
        if (length >= shortestLoop)
            return;
        report_.shortLoopExtended = true;
        detail(fmt::format("{} - Wave: unsupported short loop (<{} samples)", tag, shortestLoop));
        // A loop of no length cannot be repeated into a longer one.
        const std::int64_t repeats = length > 0 ? shortestLoop / length : 0;
        std::string derived;
        if (length > 0) {
            const auto [path, name] = sampleOf(layer, split);
            derived = loops_->extendLoop(path, name, static_cast<std::int64_t>(start), end);
        }
        if (!derived.empty()) {
            setValue(layer, split, "Wave", "SampleName", fileNameOf(derived));
            // Example: a loop of 10 frames repeats 32 / 10 = 3 times, so the end moves 30 frames
            // later and the loop becomes 40 frames long.
            setInteger(layer, split, "Wave", "LoopEnd", end + repeats * length);
            detail(" => sample with extended loop created");
        } else {
            // Without a new sample, the loop is lengthened backwards by the same repeats times
            // length, never below frame 0. A loop of no length is left unchanged apart from the
            // error.
            if (length > 0)
                setInteger(layer, split, "Wave", "LoopStart",
                           static_cast<std::int64_t>(
                               std::floor(std::max(0.0, start - static_cast<double>(repeats * length)))));
            detail(" => ERROR: loop couldn't be adapted and may not sound adequately");
        }
        detail("\n");
    }

    void endPointNote(int layer, int split, const std::string& tag) {
        const auto [path, name] = sampleOf(layer, split);
        const std::int64_t frames = loops_->wavLength(path, name);
        // A negative length means the sample's length is unknown, and nothing is reported. A loop
        // end equal to the sample length already counts as beyond it.
        if (frames < 0 || loopEnd(layer, split) < frames)
            return;
        report_.endBeyondSample = true;
        detail(tag + " - Wave: End point goes beyond end of sample\n");
    }

    // On targets other than SNDF, a one-shot becomes a forward loop of 8 frames starting at the
    // old loop end, with the sample passed to zeroPad at that end. The loop points are set even
    // when padding fails.
    void oneShotRule(int layer, int split, const std::string& tag) {
        if (value(layer, split, "Wave", "LoopType") != "One shot")
            return;
        report_.oneShotPadded = true;
        detail(tag + " - Wave: unsupported one shot mode");
        const std::int64_t end = loopEnd(layer, split);
        const auto [path, name] = sampleOf(layer, split);
        const std::string padded = loops_->zeroPad(path, name, end);
        if (!padded.empty()) {
            detail(" => sample padded with zeros");
            setValue(layer, split, "Wave", "SampleName", fileNameOf(padded));
        } else {
            detail(" => ERROR: sample zero-padding operation failed: may not sound adequately");
        }
        setValue(layer, split, "Wave", "LoopType", "Forward");
        setInteger(layer, split, "Wave", "LoopStart", end);
        setInteger(layer, split, "Wave", "LoopEnd", end + 8);
        detail("\n");
    }

    void softClippingRule(int layer, int split, const std::string& tag) {
        if (readInteger(value(layer, split, "Filter", "SoftClipping")) == 0)
            return;
        // Soft clipping is cleared on SNDD, SNDE and SNDF, and on Universal. It is reported in
        // every case except Universal with a slope that does not name 24, where it is cleared
        // without a finding. Other targets keep it.
        const bool slope24 = value(layer, split, "Filter", "FilterSlope").find("24") != std::string::npos;
        if (is({"SNDD", "SNDE", "SNDF"}) || (target_ == "Universal" && slope24)) {
            report_.softClippingDisabled = true;
            detail(tag + " - Filter: unsupported soft clipping");
            setValue(layer, split, "Filter", "SoftClipping", "0");
            detail(" => disabled\n");
        } else if (target_ == "Universal") {
            setValue(layer, split, "Filter", "SoftClipping", "0");
        }
    }

    void longSampleNote(int layer, int split, const std::string& tag) {
        struct Limit {
            std::string_view target;
            double frames;
            std::string_view text;
        };
        // Targets not listed here, such as SNDD and SNDE, have no length check.
        static constexpr Limit limits[] = {{"SNDA", 262144, "256K"},  {"SNDC", 262144, "256K"},
                                           {"Universal", 262144, "256K"}, {"SNDB", 4194304, "4M"},
                                           {"SNDF", 8388608, "8M"}};
        const auto limit = std::find_if(std::begin(limits), std::end(limits),
                                        [this](const Limit& candidate) { return candidate.target == target_; });
        if (limit == std::end(limits))
            return;
        // The span counts from the earlier of loop start and sample start. Example: on SNDA a
        // sample start of 0 and a loop end of 300000 give a span of 300000, which is not below
        // 262144, so it is reported.
        const double start = std::min(loopStart(layer, split), readDouble(value(layer, split, "Wave", "SampleStart")));
        if (readDouble(value(layer, split, "Wave", "LoopEnd")) - start < limit->frames)
            return;
        report_.sampleTooLong = true;
        detail(fmt::format("{} - Wave: sample is too long for this target. Loop End position should be reduced below "
                           "{}, otherwise the instrument will sound corrupted.\n",
                           tag, limit->text));
    }

    InstrumentDocument& document_;
    ConversionReport& report_;
    InstrumentLoopLink* loops_;
    const std::string target_;
    const std::string designTarget_;
    // Cleared by detail and never set back during a run.
    bool result_ = true;
    bool removedStructure_ = false;
};

} // namespace

// Sums the semitones a split is shifted up: 12 * log2 of sample rate over target rate, the coarse
// tune, the fine tune in hundredths, half the size of the LFO1 amount, any positive Env3 amount
// and, for a standard keyboard, how far the end note (capped at 114) lies above the unity note.
// Example: equal rates, coarse 2, fine 50, LFO1 -4, Env3 -1, end note 120 and unity note 60 give 2
// + 0.5 + 2 + 0 + 54 = 58.5.
double splitTransposition(const InstrumentDocument& document, int layer, int split) {
    const auto wave = [&](std::string_view attribute) {
        return document.getValue(layer, split, "Wave", noIndex, attribute);
    };
    const double sampleRate = readDouble(wave("SampleRate"));
    const double targetRate = readDouble(document.getValue(noIndex, noIndex, "", noIndex, "TargetSampleRate"));
    double shift = 0.0;
    // A rate that is missing or not positive has no pitch shift of its own.
    if (sampleRate > 0.0 && targetRate > 0.0)
        shift = 12.0 * std::log2(sampleRate / targetRate);
    shift += readDouble(wave("CoarseTune"));
    shift += readDouble(wave("FineTune")) / 100.0;
    shift += 0.5 * std::fabs(readDouble(wave("LFO1Amount")));
    shift += std::max(0.0, readDouble(wave("Env3Amount")));
    if (wave("KbdType") == "Standard") {
        const int endNote = readInteger(document.getValue(layer, split, "", noIndex, "EndNote"));
        shift += std::min(endNote, highestTransposedKey) - readInteger(wave("UnityNote"));
    }
    return shift;
}

// The findings wait here until the next adaptToTarget, which copies them into its report and
// clears them, so each set applies to one adaptation only.
void TargetAdaptation::keepLegacyFindings(bool differentFxSends, bool fmWaveformReplaced, bool smpConverted) {
    legacyFindings_.differentFxSends = differentFxSends;
    legacyFindings_.fmWaveformReplaced = fmWaveformReplaced;
    legacyFindings_.smpConverted = smpConverted;
}

bool TargetAdaptation::adaptToTarget(InstrumentDocument& document, std::string_view targetFormat) {
    // The design target must be read here, before TargetFormat is overwritten below.
    const std::string designTarget = document.getValue(noIndex, noIndex, "", noIndex, "TargetFormat");
    report_ = ConversionReport{};
    report_.differentFxSends = legacyFindings_.differentFxSends;
    report_.fmWaveformReplaced = legacyFindings_.fmWaveformReplaced;
    report_.smpConverted = legacyFindings_.smpConverted;
    // Cleared after copying, so a later adaptation does not repeat these findings unless
    // keepLegacyFindings is called again.
    legacyFindings_ = ConversionReport{};
    removedStructure_ = false;

    std::string target(targetFormat);
    // "BoardFormat" stands for the compiler's own target. Without a compiler nothing is stored,
    // and the empty target falls back to "Universal".
    if (target == "BoardFormat") {
        const InstrumentCompilerLink* compiler = document.compiler();
        target = compiler != nullptr ? compiler->targetFormat() : std::string();
        if (compiler != nullptr)
            document.setValue(noIndex, noIndex, "", noIndex, "TargetFormat", target);
    } else {
        // Any other name, even an empty one, is stored as given, although an empty one is adapted
        // as "Universal".
        document.setValue(noIndex, noIndex, "", noIndex, "TargetFormat", target);
    }
    if (target.empty())
        target = "Universal";
    report_.target = target;

    // An empty design target also counts as "Universal". The design target only decides whether
    // filter changes on sample splits are reported.
    AdaptationRun run(document, report_, loops_, target, designTarget.empty() ? "Universal" : designTarget);
    const bool result = run.run();
    removedStructure_ = run.removedStructure();

    // The legacy paragraphs follow the rule findings and do not change the result.
    if (report_.fmWaveformReplaced)
        report_.details += "This instrument contains FM splits using waveforms that aren't supported by the VTI file "
                           "format. They have been replaced by sine waves.\n\n";
    if (report_.smpConverted)
        report_.details += "This instrument contains sample splits with .SMP files, which aren't supported by the VTI "
                           "file format. SMP files have therefore been converted to WAV files. After having checked "
                           "your VTI instrument, you may delete the SMP files, which are no longer needed.\n\n";
    if (report_.differentFxSends)
        report_.details += "The imported legacy instrument has different internal Fx send levels for Reverb and "
                           "Chorus/Delay, which is no longer supported by the VTI file format. Reverb send level will "
                           "be used for all effects.\n\n";
    return result;
}

} // namespace vtb

// Bringing instrument documents of older versions (0.91 up to 2.02) to the current shape, one version
// step after the other. Each step sees the document as it stood at its version: the number of fixed
// elements that follow the layers grows as the steps append them.

#include "instrument/DocumentValues.h"
#include "instrument/InstrumentDefaults.h"
#include "instrument/InstrumentDocument.h"
#include "instrument/InstrumentLayout.h"
#include "instrument/KeyboardTables.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Calls `visit` for every child of the first (root children - trailing) children of the root: the
// splits of the layers when `trailing` fixed elements follow the layers.
template <typename Visit> void forEachSplit(pugi::xml_node root, int trailing, Visit visit) {
    // A negative or zero count visits nothing. Example: three layers followed by one fixed
    // element, with trailing 1, visit the three layers. Elements past the layers are never seen.
    int layers = elementChildCount(root) - trailing;
    for (pugi::xml_node layer = elementChild(root, 0); layer && layers > 0;
         layer = nextElement(layer), --layers)
        for (pugi::xml_node split = elementChild(layer, 0); split; split = nextElement(split))
            visit(split);
}

// Counts layers the same way as forEachSplit but hands each layer itself to `visit`.
template <typename Visit> void forEachLayer(pugi::xml_node root, int trailing, Visit visit) {
    int layers = elementChildCount(root) - trailing;
    for (pugi::xml_node layer = elementChild(root, 0); layer && layers > 0;
         layer = nextElement(layer), --layers)
        visit(layer);
}

bool playsSampleOrNoise(pugi::xml_node split) {
    const std::string algorithm = attributeText(split, "Algorithm");
    // Only the exact texts "Sample" and "Noise" match. FM and any other algorithm give false.
    return algorithm == "Sample" || algorithm == "Noise";
}

void appendNewTable(pugi::xml_node parent, const char* tag) {
    // The new table covers the whole keyboard with two flat points, key 0 and key 127, both with
    // value "0".
    pugi::xml_node table = parent.append_child(tag);
    setAttributeText(table, "CurrentSegment", "0");
    appendTablePoint(table, 0, "0");
    appendTablePoint(table, 127, "0");
}

void setCategory(pugi::xml_node split, int repeat) {
    // Any non-zero root "Repeat" gives the "Repeat" category; zero gives "Default".
    setAttributeText(split, "Category", repeat != 0 ? "Repeat" : "Default");
}

// Levels become decibels.
void levelsToDecibels(pugi::xml_node root) {
    // Before 1.01 no fixed elements follow the layers, hence trailing 0. Splits lacking the named
    // child elements are skipped one element at a time.
    forEachSplit(root, 0, [](pugi::xml_node split) {
        const std::string algorithm = attributeText(split, "Algorithm");
        if (algorithm == "Sample" || algorithm == "Noise") {
            if (pugi::xml_node oscAmp = firstChildNamed(split, "OscAmp"))
                setAttributeReal(oscAmp, "Amplitude", decibelsOrFloor(attributeReal(oscAmp, "Amplitude")));
            if (pugi::xml_node amplifier = firstChildNamed(split, "Amplifier"))
                setAttributeReal(amplifier, "Volume", decibelsOrFloor(attributeReal(amplifier, "Volume")));
        } else if (algorithm == "FM") {
            for (const char* tag : {"FM_Operator1", "FM_Operator2", "FM_Operator3", "FM_Operator4"})
                if (pugi::xml_node fmOperator = firstChildNamed(split, tag))
                    setAttributeReal(fmOperator, "Amplitude",
                                     decibelsOrFloor(attributeReal(fmOperator, "Amplitude")));
        }
    });
}

void introduceCategories(pugi::xml_node root) {
    // Repeat must be read before it is removed at the end. The appended "Category" element becomes
    // the first fixed element after the layers, which is why the next steps pass trailing 1.
    const int repeat = attributeInteger(root, "Repeat");
    forEachSplit(root, 0, [repeat](pugi::xml_node split) { setCategory(split, repeat); });
    pugi::xml_node category = root.append_child("Category");
    pugi::xml_node order = category.append_child("Order");
    order.append_child("Default");
    // The order lists "Repeat" after "Default" only when the old document repeated.
    if (repeat != 0)
        order.append_child("Repeat");
    category.append_child("KillActiveVoicesSameCategorySameNote").append_child("Default");
    removeAttribute(root, "Repeat");
}

void repairCategories(pugi::xml_node root) {
    // This block runs only for documents that still carry "Repeat". A document just brought
    // through introduceCategories has lost it and skips straight to the "Size" check.
    if (root.attribute("Repeat")) {
        const int repeat = attributeInteger(root, "Repeat");
        forEachSplit(root, 1, [repeat](pugi::xml_node split) { setCategory(split, repeat); });
        // The last element of the root is taken to be the "Category" element, and its first child
        // to be "Order".
        pugi::xml_node order = elementChild(lastElementChild(root), 0);
        if (order && !firstChildNamed(order, "Repeat"))
            order.append_child("Repeat");
        pugi::xml_node kill =
            firstChildNamed(firstChildNamed(root, "Category"), "KillActiveVoicesSameCategorySameNote");
        // The kill list ends up holding "Default" and never "Repeat".
        if (kill) {
            if (!firstChildNamed(kill, "Default"))
                kill.append_child("Default");
            if (pugi::xml_node repeatChild = firstChildNamed(kill, "Repeat"))
                kill.remove_child(repeatChild);
        }
        removeAttribute(root, "Repeat");
    }
    // "Size" is added whether or not "Repeat" was present.
    if (!root.attribute("Size"))
        setAttributeText(root, "Size", "N/A");
}

void dropCategories(pugi::xml_node root) {
    setAttributeText(root, "Type", "");
    setAttributeText(root, "Style", "");

    // Voices of the same note were killed when the first split used a category of its own.
    const pugi::xml_node category = firstChildNamed(root, "Category");
    pugi::xml_node firstSplit;
    // Skips the "Category" element and stops at the first layer that has an element child. With no
    // split at all, the null node yields a null attribute and KillSameNote becomes "0".
    for (pugi::xml_node layer = elementChild(root, 0); layer && !firstSplit; layer = nextElement(layer))
        if (layer != category)
            firstSplit = elementChild(layer, 0);
    const pugi::xml_attribute splitCategory = firstSplit.attribute("Category");
    setAttributeText(root, "KillSameNote",
                     splitCategory && std::string_view(splitCategory.value()) != "Default" ? "1" : "0");
    if (category)
        root.remove_child(category);

    // FM splits only lose their category. For the others, a missing Amplifier or MidiMod reads as
    // "Off", which gives group "0".
    forEachSplit(root, 0, [](pugi::xml_node split) {
        removeAttribute(split, "Category");
        if (attributeText(split, "Algorithm") == "FM")
            return;
        pugi::xml_node amplifier = firstChildNamed(split, "Amplifier");
        const pugi::xml_attribute midiModulation = amplifier.attribute("MidiMod");
        const std::string modulation = midiModulation ? midiModulation.value() : "Off";
        std::string group = "0";
        if (modulation != "Off") {
            // The group number is the character after the first "#" ("MIDI #2" is group 2).
            const std::size_t hash = modulation.find('#');
            // Only one character is taken, and a missing "#" or a "#" at the end gives an empty
            // group.
            group = hash == std::string::npos ? "" : modulation.substr(hash + 1, 1);
        }
        setAttributeText(split, "RealTimeGroup", group);
        if (amplifier)
            removeAttribute(amplifier, "MidiMod");
    });
}

void resetSampleDelays(pugi::xml_node root) {
    // Only "Sample" splits have their Wave delay and loop tuning zeroed; "Noise" splits are not
    // touched. The appended "TuningTable" becomes the single fixed element, so the next steps pass
    // trailing 1.
    setAttributeText(root, "KeyOffEnvModulation", "1");
    forEachSplit(root, 0, [](pugi::xml_node split) {
        if (attributeText(split, "Algorithm") != "Sample")
            return;
        if (pugi::xml_node wave = firstChildNamed(split, "Wave")) {
            setAttributeText(wave, "Delay", "0");
            setAttributeText(wave, "LoopTuning", "0");
        }
    });
    appendNewTable(root, "TuningTable");
}

void setVelocityModulationPoints(pugi::xml_node node, const std::string& prefix, pugi::xml_node split,
                                 const char* minimumY, const char* maximumY) {
    // The X range copies the split's own MinVel and MaxVel. Y is fixed by the caller, with
    // automatic X and a straight curve. The prefix is "" for OscAmp and Amplifier and "Freq" or
    // "Reso" on the filter.
    setAttributeText(node, prefix + "VelMode", "0");
    setAttributeText(node, prefix + "VelModAutoX", "1");
    setAttributeText(node, prefix + "MinVelModX", attributeText(split, "MinVel"));
    setAttributeText(node, prefix + "MaxVelModX", attributeText(split, "MaxVel"));
    setAttributeText(node, prefix + "MinVelModY", minimumY);
    setAttributeText(node, prefix + "MaxVelModY", maximumY);
    setAttributeText(node, prefix + "VelCurve", "Straight");
}

void clearNegativeSlopeWithoutOffset(pugi::xml_node filter, const std::string& prefix) {
    // Only a zero offset with a negative slope is changed, to slope 0.
    if (attributeInteger(filter, prefix + "VelOffset") == 0 &&
        attributeReal(filter, prefix + "VelSlope") < 0.0)
        setAttributeText(filter, prefix + "VelSlope", "0");
}

void introduceKeyOffLayers(pugi::xml_node root) {
    forEachLayer(root, 1, [](pugi::xml_node layer) {
        setAttributeText(layer, "KeyOffVolModulation", "1");
        setAttributeText(layer, "KeyOffSplitSelection", "Note off velocity");
        setAttributeText(layer, "AutoSampleVarGroup", "Off");
    });
    forEachSplit(root, 1, [](pugi::xml_node split) {
        if (!playsSampleOrNoise(split))
            return;
        // Filter points are fixed at 1..1, OscAmp at 0..0 and Amplifier at -96..0. VelOffset and
        // VelSlope are left in place for the 1.41 step.
        if (pugi::xml_node filter = firstChildNamed(split, "Filter")) {
            for (const std::string prefix : {"Freq", "Reso"}) {
                setVelocityModulationPoints(filter, prefix, split, "1", "1");
                clearNegativeSlopeWithoutOffset(filter, prefix);
            }
        }
        if (pugi::xml_node oscAmp = firstChildNamed(split, "OscAmp"))
            setVelocityModulationPoints(oscAmp, "", split, "0", "0");
        if (pugi::xml_node amplifier = firstChildNamed(split, "Amplifier"))
            setVelocityModulationPoints(amplifier, "", split, "-96", "0");
    });
    // Appended as the second fixed element after "TuningTable", so the steps from 1.41 on pass
    // trailing 2.
    pugi::xml_node variation = root.append_child("AutoSampleVariation");
    for (const char* tag : {"AutoSampleVarGroup1", "AutoSampleVarGroup2", "AutoSampleVarGroup3"})
        setAttributeText(variation.append_child(tag), "Mode", "Random");
}

// Selects how the line's ratio becomes a level: Squared gives ratio², Decibels gives
// decibelsOrFloor(ratio) and SquaredDecibels gives decibelsOrFloor(ratio²).
enum class VelocityScale { Squared, Decibels, SquaredDecibels };

// Velocity modulation given as offset and slope becomes the two points of its line at the ends of the
// velocity range.
void velocityOffsetToPoints(pugi::xml_node node, const std::string& prefix, VelocityScale scale) {
    const std::string modeName = prefix + "VelMode";
    const pugi::xml_attribute mode = node.attribute(modeName.c_str());
    // A mode reading as true means the node already holds points, so only the mode attribute is
    // dropped.
    if (mode && readBoolean(mode.value())) {
        node.remove_attribute(mode);
        return;
    }
    const int offset = attributeInteger(node, prefix + "VelOffset");
    const double slope = attributeReal(node, prefix + "VelSlope");
    int x1 = 0;
    int x2 = 127;
    // The line value is x·slope + offset. `first` and `second` are the velocities where it reaches
    // 0 and 127, truncated toward zero, ordered and clamped to 0..127. Example: offset 0 and slope
    // 2 give x 0..63, where 63 comes from 63.5; the Squared levels are 0 and (126/128)² ≈ 0.969. A
    // zero slope keeps 0..127 with the constant ratio offset/128.
    if (slope != 0.0) {
        double first = std::trunc(-static_cast<double>(offset) / slope);
        double second = std::trunc((127.0 - static_cast<double>(offset)) / slope);
        if (first > second)
            std::swap(first, second);
        x1 = truncateToInt(std::max(first, 0.0));
        x2 = truncateToInt(std::min(second, 127.0));
    }
    const auto level = [&](int x) {
        const double ratio = (static_cast<double>(x) * slope + offset) / 128.0;
        switch (scale) {
        case VelocityScale::Squared:
            return ratio * ratio;
        case VelocityScale::Decibels:
            return decibelsOrFloor(ratio);
        case VelocityScale::SquaredDecibels:
            return decibelsOrFloor(ratio * ratio);
        }
        return 0.0;
    };
    // Automatic X is turned off because the X points now come from the line, not from the split's
    // velocities.
    setAttributeText(node, prefix + "VelModAutoX", "0");
    setAttributeInteger(node, prefix + "MinVelModX", x1);
    setAttributeInteger(node, prefix + "MaxVelModX", x2);
    setAttributeReal(node, prefix + "MinVelModY", level(x1));
    setAttributeReal(node, prefix + "MaxVelModY", level(x2));
    setAttributeText(node, prefix + "VelCurve", "Straight");
    removeAttribute(node, modeName);
}

void velocityModulationToPoints(pugi::xml_node root) {
    // Trailing 2 skips "TuningTable" and "AutoSampleVariation". Children not named "Split" are
    // passed over.
    forEachSplit(root, 2, [](pugi::xml_node split) {
        if (std::string_view(split.name()) != "Split" || !playsSampleOrNoise(split))
            return;
        if (pugi::xml_node filter = firstChildNamed(split, "Filter")) {
            velocityOffsetToPoints(filter, "Freq", VelocityScale::Squared);
            velocityOffsetToPoints(filter, "Reso", VelocityScale::Squared);
        }
        if (pugi::xml_node oscAmp = firstChildNamed(split, "OscAmp"))
            velocityOffsetToPoints(oscAmp, "", VelocityScale::Decibels);
        if (pugi::xml_node amplifier = firstChildNamed(split, "Amplifier"))
            velocityOffsetToPoints(amplifier, "", VelocityScale::SquaredDecibels);
    });
}

void invertFullOffsetForRisingSlope(pugi::xml_node node, const std::string& prefix) {
    // Only the exact offset 128 with a positive slope is rewritten, to -128.
    if (attributeReal(node, prefix + "VelSlope") > 0.0 && attributeInteger(node, prefix + "VelOffset") == 128)
        setAttributeText(node, prefix + "VelOffset", "-128");
}

void correctSendsAndOffsets(pugi::xml_node root) {
    forEachSplit(root, 2, [](pugi::xml_node split) {
        // With AutoFx on, the expected send is Volume plus decibelsOrFloor(1 - 0.5·|Pan|), so Pan
        // 0 uses the factor 1.0 and Pan ±1 uses 0.5. FxSend is rewritten, with three decimals,
        // only when it differs from that by more than 0.5.
        if (pugi::xml_node mixer = firstChildNamed(split, "Mixer");
            mixer && readBoolean(attributeText(mixer, "AutoFx"))) {
            const double send = attributeReal(mixer, "Volume") +
                                decibelsOrFloor(1.0 - 0.5 * std::fabs(attributeReal(mixer, "Pan")));
            if (std::fabs(send - attributeReal(mixer, "FxSend")) > 0.5)
                setAttributeText(mixer, "FxSend", formatRealThreeDecimals(send));
        }
        if (pugi::xml_node oscAmp = firstChildNamed(split, "OscAmp"))
            invertFullOffsetForRisingSlope(oscAmp, "");
        if (pugi::xml_node amplifier = firstChildNamed(split, "Amplifier"))
            invertFullOffsetForRisingSlope(amplifier, "");
        if (pugi::xml_node filter = firstChildNamed(split, "Filter")) {
            invertFullOffsetForRisingSlope(filter, "Freq");
            invertFullOffsetForRisingSlope(filter, "Reso");
        }
    });
}

void introduceEffectRack(pugi::xml_node root) {
    // "FXRack" is appended before the walk, making three fixed elements, which is why the walk
    // passes trailing 3.
    setAttributeText(root.append_child("FXRack"), "Configuration", "Off");
    forEachSplit(root, 3, [](pugi::xml_node split) {
        const int group = attributeInteger(split, "RealTimeGroup");
        // Groups 1..4 are kept; 0 and anything above 4 become "Off".
        if (group == 0 || group > 4)
            setAttributeText(split, "RealTimeGroup", "Off");
    });
}

void introduceAcousticLegato(pugi::xml_node root) {
    // The walk passes trailing 0, so any node with a "Wave" child gets the legato offset.
    setAttributeText(root, "LegatoMode", "Synthesizer");
    setAttributeText(root, "AcousticLegatoTransitionSmoothness", "7");
    forEachSplit(root, 0, [](pugi::xml_node split) {
        if (pugi::xml_node wave = firstChildNamed(split, "Wave"))
            setAttributeText(wave, "LegatoStartOffset", "120");
    });
}

void completeEffectParameters(pugi::xml_node root) {
    // At most two slots are updated. Slots without an effect child, or of another type, do not
    // count toward the two.
    int updated = 0;
    for (pugi::xml_node slot = elementChild(firstChildNamed(root, "FXRack"), 0); slot && updated < 2;
         slot = nextElement(slot)) {
        pugi::xml_node effect = elementChild(slot, 0);
        if (!effect)
            continue;
        const std::string type = attributeText(slot, "Type");
        if (type == "Modulation") {
            setAttributeText(effect, "RotaryMode", "Slow");
            setAttributeText(effect, "AccelerationRate", "1");
            setAttributeText(effect, "BrakeRate", "1");
            // The fast rate is twice the old rate, capped at 10: Rate 3 gives 6 and Rate 7 gives
            // 10.
            setAttributeReal(effect, "FastRate", std::min(2.0 * attributeReal(effect, "Rate"), 10.0));
            setAttributeText(effect, "Directivity", "0.5");
            setAttributeText(effect, "MicAngle", "90");
        } else if (type == "Distortion") {
            setAttributeText(effect, "InputBrightness", "1");
        } else if (type == "BitCrusher") {
            setAttributeText(effect, "OutputLevel", "1");
        } else {
            continue;
        }
        ++updated;
    }
}

// Keyboard tables move from the splits to their layer: each split's part of the keyboard goes into the
// layer's table.
void moveKeyboardTablesToLayers(pugi::xml_node root) {
    // Trailing 3 skips "TuningTable", "AutoSampleVariation" and "FXRack". The splits are collected
    // once because every table tag walks them again.
    forEachLayer(root, 3, [](pugi::xml_node layer) {
        std::vector<pugi::xml_node> splits;
        for (pugi::xml_node split = elementChild(layer, 0); split; split = nextElement(split))
            splits.push_back(split);
        // Each split's tables are cut to its own note range before they are merged, so the merged
        // table holds each split's part only where that split plays. Keys ascend when the splits
        // lie in ascending, non-overlapping ranges.
        for (pugi::xml_node split : splits) {
            const int startNote = attributeInteger(split, "StartNote");
            const int endNote = attributeInteger(split, "EndNote");
            for (const char* tag : layerTableElements)
                clipTableToRange(firstChildNamed(split, tag), startNote, endNote);
        }
        for (const char* tag : layerTableElements) {
            pugi::xml_node layerTable = layer.append_child(tag);
            setAttributeText(layerTable, "CurrentSegment", "0");
            for (pugi::xml_node split : splits) {
                pugi::xml_node splitTable = firstChildNamed(split, tag);
                if (!splitTable)
                    continue;
                // Each append_move takes the first point out of the split's table, so the loop
                // ends once that table is empty.
                while (pugi::xml_node point = elementChild(splitTable, 0))
                    layerTable.append_move(point);
                split.remove_child(splitTable);
            }
            pugi::xml_node first = elementChild(layerTable, 0);
            // A table that is empty or starts above key 0 gets a point at key 0 with value 0. The
            // key-127 check below then always finds a last point.
            if (!first || attributeInteger(first, "Key") != 0) {
                pugi::xml_node point = first ? layerTable.insert_child_before("Segment", first)
                                             : layerTable.append_child("Segment");
                setAttributeText(point, "Key", "0");
                setAttributeText(point, "Value", "0");
            }
            if (attributeInteger(lastElementChild(layerTable), "Key") != 127)
                appendTablePoint(layerTable, 127, "0");
        }
    });
}

} // namespace

bool InstrumentDocument::upgradeDocument(pugi::xml_node element) {
    // A null element or one nested too deeply is refused before any attribute is read.
    if (!element || nestedDeeperThan(element, maximumNesting))
        return false;
    double version = attributeReal(element, "Version");
    // Version 1.0 without an EditorVersion is handled as 0.91, so the MinVel step below also
    // applies to it.
    if (version == 1.0 && attributeText(element, "EditorVersion").empty())
        version = 0.91;
    // The negated range test also refuses a version that fails every comparison, such as NaN.
    if (!(version >= 0.91 && version <= currentVersion))
        return false;

    if (version < currentVersion) {
        // The steps run in ascending order, each guarded by "version < step", so a 1.2 document
        // starts at the 1.21 step. MinVel is widened to long long so adding 1 cannot overflow int.
        if (version < 1.0)
            forEachSplit(element, 0, [](pugi::xml_node split) {
                setAttributeInteger(split, "MinVel",
                                    static_cast<long long>(attributeInteger(split, "MinVel")) + 1);
            });
        if (version < 1.01)
            levelsToDecibels(element);
        if (version < 1.1)
            introduceCategories(element);
        if (version < 1.11)
            repairCategories(element);
        if (version < 1.12)
            setAttributeText(element, "Comment", "");
        if (version < 1.2)
            dropCategories(element);
        if (version < 1.21)
            setAttributeText(element, "PublicComment", "");
        if (version < 1.3)
            resetSampleDelays(element);
        if (version < 1.31)
            forEachLayer(element, 1, [](pugi::xml_node layer) { setAttributeText(layer, "Listen", "1"); });
        if (version < 1.4)
            introduceKeyOffLayers(element);
        if (version < 1.41)
            velocityModulationToPoints(element);
        if (version < 1.42) {
            if (attributeText(element, "KeyOffEnvModulation") == "Off")
                setAttributeText(element, "KeyOffEnvModulation", "1");
            forEachLayer(element, 2,
                         [](pugi::xml_node layer) { setAttributeText(layer, "KeyOffIgnored", "0"); });
        }
        if (version < 1.43)
            setAttributeText(element, "LegacyVelocity", version >= 1.4 ? "0" : "1");
        if (version < 1.44)
            correctSendsAndOffsets(element);
        if (version < 2.0)
            introduceEffectRack(element);
        if (version < 2.01)
            introduceAcousticLegato(element);
        if (version < 2.02)
            completeEffectParameters(element);
        // Runs for every older version, after FXRack exists, so three fixed elements follow the
        // layers.
        moveKeyboardTablesToLayers(element);
    }
    // Reached by current documents too, which are stamped again with the same text.
    setAttributeText(element, "EditorVersion", versionText);
    setAttributeText(element, "Version", "2.03");
    return true;
}

} // namespace vtb

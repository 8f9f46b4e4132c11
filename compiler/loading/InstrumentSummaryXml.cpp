/*
 * Turns an instrument element tree into an InstrumentSummary holding one list of splits per layer,
 * with each value kept as the attribute text written. summariseInstrument walks layerNodes and
 * splitNodes in tree order. For each split, summariseSplit reads the note and velocity range, the
 * algorithm and the mixer volume, and reads the wave attributes only for "Sample" splits.
 */
#include "compiler/loading/InstrumentSummaryXml.h"

#include "instrument/InstrumentLayout.h"

namespace vtb {
namespace {

std::string text(pugi::xml_node node, const char* attribute) {
    // A missing attribute or child element gives an empty text rather than an error, since
    // pugixml's as_string defaults to "".
    return node.attribute(attribute).as_string();
}

InstrumentSummarySplit summariseSplit(pugi::xml_node splitNode) {
    InstrumentSummarySplit split;
    split.startNote = text(splitNode, "StartNote");
    split.endNote = text(splitNode, "EndNote");
    split.minVel = text(splitNode, "MinVel");
    split.maxVel = text(splitNode, "MaxVel");
    split.algorithm = text(splitNode, "Algorithm");
    split.mixerVolume = text(splitNode.child("Mixer"), "Volume");
    // Splits of any other algorithm leave every wave field empty.
    if (split.algorithm != "Sample") {
        return split;
    }
    const pugi::xml_node wave = splitNode.child("Wave");
    split.samplePath = text(wave, "SamplePath");
    split.sampleName = text(wave, "SampleName");
    split.channel = text(wave, "Channel");
    split.bits = text(wave, "Bits");
    split.loopType = text(wave, "LoopType");
    split.sampleStart = text(wave, "SampleStart");
    split.loopStart = text(wave, "LoopStart");
    split.loopEnd = text(wave, "LoopEnd");
    return split;
}

} // namespace

InstrumentSummary summariseInstrument(pugi::xml_node root) {
    InstrumentSummary summary;
    for (const pugi::xml_node layerNode : layerNodes(root)) {
        // The layer's list is added before its splits are read, so a layer without splits still
        // takes its place and layer positions match the tree.
        std::vector<InstrumentSummarySplit>& splits = summary.layers.emplace_back();
        for (const pugi::xml_node splitNode : splitNodes(layerNode)) {
            splits.push_back(summariseSplit(splitNode));
        }
    }
    return summary;
}

} // namespace vtb

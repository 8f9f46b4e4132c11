#pragma once
// Reads the texts the report table needs from an instrument element tree: the layers are the element
// children of the root less the three fixed elements at its end, the splits of a layer its element
// children less the four keyboard tables. Header-only so that the report library itself needs no XML
// parser; the caller links pugixml.

#include "report/ReportTable.h"

#include <pugixml.hpp>

#include <vector>

namespace vtb {

namespace summary_detail {

inline std::vector<pugi::xml_node> elementChildren(pugi::xml_node node) {
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            children.push_back(child);
        }
    }
    return children;
}

inline std::string text(pugi::xml_node node, const char* attribute) {
    return node.attribute(attribute).as_string();
}

} // namespace summary_detail

inline InstrumentSummary summariseInstrument(pugi::xml_node root) {
    using summary_detail::elementChildren;
    using summary_detail::text;
    constexpr std::size_t fixedRootElements = 3;
    constexpr std::size_t keyboardTables = 4;

    InstrumentSummary summary;
    const std::vector<pugi::xml_node> rootChildren = elementChildren(root);
    for (std::size_t layerIndex = 0; layerIndex + fixedRootElements < rootChildren.size(); ++layerIndex) {
        const std::vector<pugi::xml_node> layerChildren = elementChildren(rootChildren[layerIndex]);
        std::vector<InstrumentSummarySplit>& splits = summary.layers.emplace_back();
        for (std::size_t splitIndex = 0; splitIndex + keyboardTables < layerChildren.size(); ++splitIndex) {
            const pugi::xml_node splitNode = layerChildren[splitIndex];
            InstrumentSummarySplit& split = splits.emplace_back();
            split.startNote = text(splitNode, "StartNote");
            split.endNote = text(splitNode, "EndNote");
            split.minVel = text(splitNode, "MinVel");
            split.maxVel = text(splitNode, "MaxVel");
            split.algorithm = text(splitNode, "Algorithm");
            split.mixerVolume = text(splitNode.child("Mixer"), "Volume");
            if (split.algorithm != "Sample") {
                continue;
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
        }
    }
    return summary;
}

} // namespace vtb

/*
 * Lets the compiler read a parsed VTI document and replays that document into it. XmlInstrument
 * answers each getValue by turning the layer, split, element and sub-index into a pugixml node,
 * and any step that finds nothing gives empty text. compileDocument hands the compiler this
 * accessor's address, resets it and builds each layer and split from the layer and split nodes. It
 * then sends every attribute of each element that forEachAttributeElement visits through
 * applyAttribute.
 */
#pragma once
// An instrument document over a parsed VTI file, and its replay through the compiler the way the
// loader does it: structure first, then every attribute of the root, the layers, the splits and their
// elements in document order.

#include "instrument/AttributeElements.h"
#include "instrument/InstrumentLayout.h"
#include "kernel/InstrumentCompiler.h"
#include "kernel/InstrumentSource.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace vtb::test {

// The attribute accessor of an instrument document, over a parsed VTI file.
class XmlInstrument : public InstrumentSource {
  public:
    // pugi::xml_node is a non-owning handle, so the parsed xml_document must outlive this object.
    explicit XmlInstrument(pugi::xml_node root) : root_(root) {}

    pugi::xml_node layer(int index) const { return layerAt(root_, index); }
    pugi::xml_node split(int layerIndex, int index) const { return splitAt(layer(layerIndex), index); }

    // A layer of noIndex reads the root, or its TuningTable child when that element is named. A
    // split of noIndex reads within the layer, and an empty element reads the layer or split node
    // itself. For example, (0, 1, "Wave", noIndex, "SampleName") reads SampleName of the Wave
    // child of split 1 in layer 0.
    std::string getValue(int layerIndex, int splitIndex, std::string_view element, int subIndex,
                         std::string_view attribute) const override {
        pugi::xml_node node;
        if (layerIndex == noIndex)
            node = element == "TuningTable" ? root_.child("TuningTable") : root_;
        else if (splitIndex == noIndex)
            node =
                element.empty() ? layer(layerIndex) : layer(layerIndex).child(std::string(element).c_str());
        else
            node = element.empty() ? split(layerIndex, splitIndex)
                                   : split(layerIndex, splitIndex).child(std::string(element).c_str());
        // A sub-index counts element children of any name, skipping comments and text; an index
        // out of range leaves a null node and so gives empty text.
        if (subIndex != noIndex && node)
            node = at(childrenNamed(node, nullptr), subIndex);
        if (!node)
            return {};
        // SegmentNb is counted, not read: every child node of any kind counts, so three children
        // give "3".
        if (attribute == "SegmentNb")
            return std::to_string(std::distance(node.children().begin(), node.children().end()));
        // A missing attribute reads as pugixml's empty value, the same as an empty one.
        return node.attribute(std::string(attribute).c_str()).value();
    }

  private:
    static pugi::xml_node at(const std::vector<pugi::xml_node>& nodes, int index) {
        return index >= 0 && index < static_cast<int>(nodes.size()) ? nodes[static_cast<std::size_t>(index)]
                                                                    : pugi::xml_node();
    }
    // A null name accepts every element child.
    static std::vector<pugi::xml_node> childrenNamed(pugi::xml_node parent, const char* name) {
        std::vector<pugi::xml_node> found;
        for (pugi::xml_node child : parent.children())
            if (child.type() == pugi::node_element && (name == nullptr || std::string(child.name()) == name))
                found.push_back(child);
        return found;
    }

    pugi::xml_node root_;
};

using vtb::forEachAttributeElement;

// Structure, then every attribute of the root, the layers, the splits and their elements in order.
inline void compileDocument(InstrumentCompiler& compiler, const XmlInstrument& document,
                            pugi::xml_node root) {
    compiler.setDocument(&document);
    compiler.reset();
    const auto layers = layerNodes(root);
    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        compiler.addLayer(layer);
        const auto splits = splitNodes(layers[static_cast<std::size_t>(layer)]);
        for (int split = 0; split < static_cast<int>(splits.size()); ++split) {
            const pugi::xml_node node = splits[static_cast<std::size_t>(split)];
            // A missing StartNote or EndNote reads as 0 through as_int; segments are matched for
            // each split right after it is added, before any attribute arrives.
            compiler.addSplit(layer, split, node.attribute("Algorithm").value(),
                              node.attribute("StartNote").as_int(), node.attribute("EndNote").as_int());
            compiler.matchEnvelopeSegments(layer, split);
        }
    }
    forEachAttributeElement(root, [&compiler](pugi::xml_node node, const std::string& element, int layer,
                                              int split, int subIndex) {
        // Attributes are applied in document order, and the value applyAttribute returns is
        // dropped.
        for (pugi::xml_attribute attribute : node.attributes())
            (void)compiler.applyAttribute(element, layer, split, subIndex, attribute.name(),
                                          attribute.value());
    });
}

} // namespace vtb::test

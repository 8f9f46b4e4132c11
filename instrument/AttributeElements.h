#pragma once
// The walk over every element of an instrument tree that holds attributes, each with the address the
// instrument compiler takes for it: the root, the root's fixed elements and their points, the layers,
// their splits with their elements and segments, and the layers' keyboard tables with their points.

#include "instrument/InstrumentLayout.h"
#include "kernel/DocumentIndex.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace vtb {

// Calls visit(node, element, layer, split, subIndex) in document order; element is the tag of the
// element that holds the attribute (its parent's tag for a segment or point), empty for the root, a
// layer or a split.
template <typename Visit> void forEachAttributeElement(pugi::xml_node root, Visit visit) {
    const auto holds = [](const std::vector<pugi::xml_node>& nodes, pugi::xml_node node) {
        return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
    };
    const auto visitWithChildren = [&visit](pugi::xml_node node, int layer, int split) {
        const std::string element(node.name());
        visit(node, element, layer, split, noIndex);
        int index = 0;
        for (pugi::xml_node child : node.children())
            visit(child, element, layer, split, index++);
    };
    const auto layers = layerNodes(root);
    visit(root, std::string(), noIndex, noIndex, noIndex);
    for (pugi::xml_node child : root.children())
        if (!holds(layers, child))
            visitWithChildren(child, noIndex, noIndex);
    for (int layer = 0; layer < static_cast<int>(layers.size()); ++layer) {
        const pugi::xml_node layerNode = layers[static_cast<std::size_t>(layer)];
        visit(layerNode, std::string(), layer, noIndex, noIndex);
        const auto splits = splitNodes(layerNode);
        int split = 0;
        for (pugi::xml_node child : layerNode.children()) {
            if (!holds(splits, child)) {
                visitWithChildren(child, layer, noIndex);
                continue;
            }
            visit(child, std::string(), layer, split, noIndex);
            for (pugi::xml_node element : child.children())
                visitWithChildren(element, layer, split);
            ++split;
        }
    }
}

} // namespace vtb

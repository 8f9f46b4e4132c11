#include "instrument/InstrumentLayout.h"

#include "instrument/DocumentValues.h"

#include <algorithm>

namespace vtb {
namespace {

// The first `count` element children of `node`.
std::vector<pugi::xml_node> leadingElements(pugi::xml_node node, int count) {
    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node child = elementChild(node, 0); child && static_cast<int>(elements.size()) < count;
         child = nextElement(child))
        elements.push_back(child);
    return elements;
}

} // namespace

int layerCount(pugi::xml_node root) {
    return std::max(0, elementChildCount(root) - fixedRootElementCount);
}

int splitCount(pugi::xml_node layer) {
    return std::max(0, elementChildCount(layer) - keyboardTableCount);
}

pugi::xml_node layerAt(pugi::xml_node root, int index) {
    return index < layerCount(root) ? elementChild(root, index) : pugi::xml_node();
}

pugi::xml_node splitAt(pugi::xml_node layer, int index) {
    return index < splitCount(layer) ? elementChild(layer, index) : pugi::xml_node();
}

std::vector<pugi::xml_node> layerNodes(pugi::xml_node root) {
    return leadingElements(root, layerCount(root));
}

std::vector<pugi::xml_node> splitNodes(pugi::xml_node layer) {
    return leadingElements(layer, splitCount(layer));
}

} // namespace vtb

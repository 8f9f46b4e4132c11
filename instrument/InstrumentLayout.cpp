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

// The element child at `index` when at least `following` element children come after it; one walk
// instead of counting every child first.
pugi::xml_node elementChildFollowedBy(pugi::xml_node node, int index, int following) {
    const pugi::xml_node child = elementChild(node, index);
    int after = 0;
    for (pugi::xml_node next = child ? nextElement(child) : pugi::xml_node(); next && after < following;
         next = nextElement(next))
        ++after;
    return after >= following ? child : pugi::xml_node();
}

} // namespace

int layerCount(pugi::xml_node root) {
    return std::max(0, elementChildCount(root) - fixedRootElementCount);
}

int splitCount(pugi::xml_node layer) {
    return std::max(0, elementChildCount(layer) - keyboardTableCount);
}

pugi::xml_node layerAt(pugi::xml_node root, int index) {
    return elementChildFollowedBy(root, index, fixedRootElementCount);
}

pugi::xml_node splitAt(pugi::xml_node layer, int index) {
    return elementChildFollowedBy(layer, index, keyboardTableCount);
}

std::vector<pugi::xml_node> layerNodes(pugi::xml_node root) {
    return leadingElements(root, layerCount(root));
}

std::vector<pugi::xml_node> splitNodes(pugi::xml_node layer) {
    return leadingElements(layer, splitCount(layer));
}

} // namespace vtb

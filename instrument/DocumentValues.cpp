/*
 * Converts between the text values of instrument documents and numbers, and moves over the element
 * children of pugixml nodes. Readers give empty text when an attribute is absent, and writers
 * create a missing attribute at the end. The navigation helpers skip text and other non-element
 * nodes, so an index counts elements only.
 */
#include "instrument/DocumentValues.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vtb {

std::string formatReal(double value) {
    // The == test also catches -0.0, so negative zero is written "0". std::to_chars without a
    // format gives the shortest text that reads back exactly, and 64 bytes hold any such double.
    if (!std::isfinite(value) || value == 0.0)
        return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatRealThreeDecimals(double value) {
    if (!std::isfinite(value))
        return "0.000";
    // %.3f prints every integer digit, so a value near 1e308 needs over 300 characters; a negative
    // snprintf result leaves the text empty.
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, "%.3f", value);
    std::string text(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
    // A value that rounds to zero from below is still zero.
    if (text == "-0.000")
        text = "0.000";
    return text;
}

bool readBoolean(std::string_view text) {
    if (text.empty())
        return false;
    const char first = text.front();
    // Only the first character decides: "true", "Yes" and "1" are true; "0", "false" and "" are
    // false.
    return first == '1' || first == 'T' || first == 'Y' || first == 't' || first == 'y';
}

double decibelsOrFloor(double linear) {
    // Example: 0.5 gives about -6.02; zero or a negative amplitude gives the -96 floor instead of
    // minus infinity.
    return linear > 0.0 ? 20.0 * std::log10(linear) : -96.0;
}

int truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    // Truncates toward zero (-2.7 gives -2) and clamps to the int range: 3e9 gives INT_MAX, and
    // the infinities fall into the clamps too.
    const double truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(truncated);
}

std::string attributeText(pugi::xml_node node, std::string_view name) {
    // The name is copied to get a null-terminated string; pugixml gives "" for a missing attribute
    // or an empty node.
    return node.attribute(std::string(name).c_str()).value();
}

int attributeInteger(pugi::xml_node node, std::string_view name) {
    return readInteger(attributeText(node, name));
}

double attributeReal(pugi::xml_node node, std::string_view name) {
    return readDouble(attributeText(node, name));
}

void setAttributeText(pugi::xml_node node, std::string_view name, std::string_view value) {
    // An empty node is ignored. An existing attribute keeps its place; a new one goes after all
    // the others.
    if (!node)
        return;
    const std::string key(name);
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    if (!attribute)
        attribute = node.append_attribute(key.c_str());
    attribute.set_value(std::string(value).c_str());
}

void setAttributeInteger(pugi::xml_node node, std::string_view name, long long value) {
    setAttributeText(node, name, std::to_string(value));
}

void setAttributeReal(pugi::xml_node node, std::string_view name, double value) {
    setAttributeText(node, name, formatReal(value));
}

void removeAttribute(pugi::xml_node node, std::string_view name) {
    node.remove_attribute(std::string(name).c_str());
}

int elementChildCount(pugi::xml_node node) {
    int count = 0;
    // Text, comments and other non-element children are skipped.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++count;
    return count;
}

pugi::xml_node elementChild(pugi::xml_node node, int index) {
    if (index < 0)
        return {};
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // `index` counts down on each element child, so 0 is the first element: in
        // <a>text<b/><c/></a>, index 1 gives <c/>.
        if (index-- == 0)
            return child;
    }
    return {};
}

pugi::xml_node firstChildNamed(pugi::xml_node node, std::string_view tag) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && tag == child.name())
            return child;
    return {};
}

pugi::xml_node lastElementChild(pugi::xml_node node) {
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
        if (child.type() == pugi::node_element)
            return child;
    return {};
}

pugi::xml_node nextElement(pugi::xml_node node) {
    for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling())
        if (sibling.type() == pugi::node_element)
            return sibling;
    return {};
}

pugi::xml_node previousElement(pugi::xml_node node) {
    for (pugi::xml_node sibling = node.previous_sibling(); sibling; sibling = sibling.previous_sibling())
        if (sibling.type() == pugi::node_element)
            return sibling;
    return {};
}

std::string directoryHoldingFile(const std::string& file) {
    return parentDirectory(absoluteHostPath(file));
}

bool nestedDeeperThan(pugi::xml_node node, int levels) {
    if (!node)
        return false;
    // Depth-first walk by sibling and parent links: no recursion, no stack of our own.
    int depth = 1;
    // `depth` is the level of `current`, with `node` at 1. first_child takes any node type, so a
    // text child also counts as a level. Example: levels 2 and <a><b><c/></b></a>: c is reached at
    // depth 3, so the result is true.
    pugi::xml_node current = node;
    while (true) {
        if (depth > levels)
            return true;
        if (pugi::xml_node child = current.first_child()) {
            current = child;
            ++depth;
            continue;
        }
        // With no child, climbs until it reaches a node with a next sibling, lowering the depth at
        // each step; arriving back at `node` means the whole subtree was seen within `levels`.
        while (current != node && !current.next_sibling()) {
            current = current.parent();
            --depth;
        }
        if (current == node)
            return false;
        current = current.next_sibling();
    }
}

} // namespace vtb

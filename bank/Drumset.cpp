/*
 * Defines the drumset document type. It builds an empty drumset from default root attributes, an
 * empty instrument list and an empty group order, and it gives new drum instruments their default
 * attributes. It also sets bounds for the editable columns and upgrades older documents on load.
 */
#include "bank/Drumset.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <array>
#include <limits>
#include <utility>

namespace vtb {
namespace {

using Attribute = std::pair<std::string_view, std::string_view>;

// reset() writes these onto the root in this order, so a new document starts with a size of N/A.
constexpr std::array<Attribute, 8> defaultAttributes{{
    {"Version", Drumset::documentVersion},
    {"EditorVersion", Drumset::editorVersion},
    {"Path", ""},
    {"Type", ""},
    {"Style", ""},
    {"Size", "N/A"},
    {"Comment", ""},
    {"PublicComment", ""},
}};

// The attributes of a new drum instrument after "Name" and "Path", in document order.
constexpr std::array<Attribute, 11> newEntryAttributes{{
    {"Active", "1"},
    {"Group", ""},
    {"Type", ""},
    {"Style", ""},
    {"CoarseTune", "0"},
    {"FineTune", "0"},
    {"Volume", "0"},
    {"Decay", "0"},
    {"Size", "N/A"},
    {"Comment", ""},
    {"Selected", "0"},
}};

struct ColumnRange {
    std::string_view column;
    double minimum;
    double maximum;
};

// Columns listed here have fixed bounds; any other column gets the full double range from
// columnMinimum and columnMaximum.
constexpr std::array<ColumnRange, 5> columnRanges{{
    {"Key", 1, 127},
    {"CoarseTune", -12, 12},
    {"FineTune", -100, 100},
    {"Volume", -12, 12},
    {"Pan", -1, 1},
}};

constexpr std::string_view refusedMessage =
    "Software update required: this drumset was made with a more recent version of the Velto Drumset Editor "
    "than this one.\n Its format is incompatible with this version of the Velto Drumset Editor. Please update to "
    "the most recent version of this editor.";

} // namespace

Drumset::Drumset() : InstrumentList("drumset") { reset(); }

void Drumset::reset() {
    clearDocument();
    groupMuteModes.clear();
    pugi::xml_node rootNode = root();
    for (const auto& [name, value] : defaultAttributes)
        rootNode.append_attribute(std::string(name).c_str()).set_value(std::string(value).c_str());
    rootNode.append_child("InstrumentList").append_attribute("MultiSelection").set_value("0");
    rootNode.append_child("Group").append_child("Order");
}

double Drumset::columnMinimum(std::string_view column) const {
    for (const ColumnRange& range : columnRanges)
        if (range.column == column)
            return range.minimum;
    return std::numeric_limits<double>::lowest();
}

double Drumset::columnMaximum(std::string_view column) const {
    for (const ColumnRange& range : columnRanges)
        if (range.column == column)
            return range.maximum;
    return std::numeric_limits<double>::max();
}

pugi::xml_node Drumset::createEntry(pugi::xml_node list, const std::string& file) {
    return appendEntry(list, file, newEntryAttributes);
}

bool Drumset::upgrade(pugi::xml_node rootNode) {
    const double version = readDouble(rootNode.attribute("Version").value());
    // Versions are compared as numbers. A document newer than 1.02 is refused with the message
    // kept for the caller, and nothing in it is changed.
    if (version > readDouble(documentVersion)) {
        setLastMessage(std::string(refusedMessage));
        return false;
    }
    // Documents before 1.01 get an empty public comment, and every accepted document is then
    // stamped with the current versions.
    if (version < 1.01)
        setAttribute(rootNode, "PublicComment", "");
    setAttribute(rootNode, "Version", documentVersion);
    setAttribute(rootNode, "EditorVersion", editorVersion);
    return true;
}

int Drumset::groupIndex(std::string_view groupName) const {
    if (groupName.empty())
        return -1;
    int index = 0;
    // Only element children count, so the index is the group's position among the listed groups
    // rather than among all nodes.
    for (pugi::xml_node group : root().child("Group").child("Order").children()) {
        if (group.type() != pugi::node_element)
            continue;
        if (groupName == group.name())
            return index;
        ++index;
    }
    return -1;
}

std::string_view Drumset::entryExtension(std::string_view listName) const {
    // Only the instrument list names files, with the .vti extension; the empty extension makes
    // refreshEntries skip every other list.
    return listName == "InstrumentList" ? ".vti" : "";
}

} // namespace vtb

/*
 * Reads the entry elements of one list of a bank or drumset document into DocumentEntry records.
 * documentEntries walks the list once, and readEntry converts each element by taking its
 * attributes as text and turning them into numbers with the text-number helpers. The path is
 * expanded by the document, and the display name is chosen from the comment.
 */
#include "bank/BankEntries.h"

#include "bank/InstrumentList.h"
#include "platform/TextNumbers.h"

namespace vtb {
namespace {

// An absent attribute gives empty text, so every reader below sees "" rather than a missing value.
[[nodiscard]] std::string attributeText(pugi::xml_node node, const char* name) {
    return node.attribute(name).value();
}

// An attribute read as an integer, -1 when absent or empty.
[[nodiscard]] int optionalInteger(pugi::xml_node node, const char* name) {
    const std::string text = attributeText(node, name);
    return text.empty() ? -1 : readInteger(text);
}

[[nodiscard]] DocumentEntry readEntry(const InstrumentList& document, pugi::xml_node node) {
    DocumentEntry entry;
    // A value of 1 or more counts as active; anything below leaves the entry inactive.
    entry.active = readInteger(attributeText(node, "Active")) >= 1;
    entry.name = attributeText(node, "Name");
    entry.path = document.expandEntryPath(attributeText(node, "Path"));
    entry.displayName = entryDisplayName(attributeText(node, "Comment"), entry.name);
    entry.program = readInteger(attributeText(node, "Program"));
    entry.variation = readInteger(attributeText(node, "Variation"));
    entry.tuning.volume = readDouble(attributeText(node, "Volume"));
    entry.tuning.coarseTune = readDouble(attributeText(node, "CoarseTune"));
    entry.tuning.fineTune = readDouble(attributeText(node, "FineTune"));
    entry.tuning.pan = readDouble(attributeText(node, "Pan"));
    entry.tuning.decay = readDouble(attributeText(node, "Decay"));
    entry.tuning.fx = readDouble(attributeText(node, "Fx"));
    // An absent key means "the key after the previous instrument".
    entry.key = optionalInteger(node, "Key");
    // StartKey and EndKey are read independently, so an entry giving only one of them keeps -1 for
    // the other.
    entry.startKey = optionalInteger(node, "StartKey");
    entry.endKey = optionalInteger(node, "EndKey");
    entry.group = attributeText(node, "Group");
    return entry;
}

} // namespace

std::vector<DocumentEntry> documentEntries(const InstrumentList& document, const char* listName) {
    std::vector<DocumentEntry> entries;
    // Comments and text between entries are skipped, and a missing list has no children, so the
    // result is an empty vector.
    for (pugi::xml_node child : document.list(listName).children())
        if (child.type() == pugi::node_element)
            entries.push_back(readEntry(document, child));
    return entries;
}

} // namespace vtb

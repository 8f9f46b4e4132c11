/*
 * Converts a parsed legacy bank list into XML documents. importLegacyBankList first writes a .vtd
 * for each drumset block that defines a document. It then fills the bank and writes it as .vtb
 * beside the list. Drumset files come before the bank is filled because each bank entry copies
 * display attributes from the file it names when it is created. An existing file is never
 * replaced; a skipped or failed write adds a message instead.
 */
#include "bank/LegacyBankImport.h"

#include "bank/Drumset.h"
#include "bank/SoundBank.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"

#include <fmt/format.h>

#include <algorithm>

namespace vtb {
namespace {

// The "Path" an entry keeps: the directory as the list wrote it, so that the converted documents
// stay usable wherever the list and its instruments are moved together.
[[nodiscard]] std::string writtenDirectory(std::string_view file) {
    const std::string directory = parentDirectory(file);
    // A file named without a directory, such as "kick.vti", gets ".", so the entry path stays
    // relative to the document's own directory.
    return directory.empty() ? "." : directory;
}

// An entry for `file` (as the list names it) with its display attributes read from the file.
pugi::xml_node createListEntry(InstrumentList& document, std::string_view listName, std::string_view file,
                               std::string_view listDirectory) {
    // createEntry gets the path resolved against the list's directory so it can read display
    // attributes from the file. "Path" is then set to the directory as the list wrote it.
    pugi::xml_node entry =
        document.createEntry(document.list(listName), resolveDocumentPath(listDirectory, file));
    InstrumentList::setAttribute(entry, "Path", writtenDirectory(file));
    return entry;
}

// Writes a converted document unless a file of that name is there already, in which case the existing
// file stays as it is and `consequence` says what the bank gets instead.
void writeNewDocument(const InstrumentList& document, const std::string& path, std::string_view consequence,
                      std::vector<std::string>& messages) {
    if (pathKind(findIgnoringCase(path)) != PathKind::Missing) {
        messages.push_back(fmt::format("{} already exists and was not overwritten; {}.", path, consequence));
        return;
    }
    if (!document.save(path))
        messages.push_back(fmt::format("{} could not be written; {}.", path, consequence));
}

} // namespace

void fillDrumsetDocument(Drumset& document, const LegacyDrumset& drumset, std::string_view listDirectory) {
    document.setProperty("Comment", drumset.comment);
    document.setProperty("PublicComment", drumset.comment);
    // Distinct non-empty group names in first-seen order; they become the children of the
    // Group/Order element.
    std::vector<std::string> groups;
    for (const LegacyDrumLine& drum : drumset.drums) {
        pugi::xml_node entry = createListEntry(document, "InstrumentList", drum.file, listDirectory);
        // A key of -1 means the drum line gave none, so no "Key" attribute is written.
        if (drum.key >= 0)
            InstrumentList::setAttribute(entry, "Key", std::to_string(drum.key));
        InstrumentList::setAttribute(entry, "Group", drum.group);
        if (!drum.group.empty() && std::find(groups.begin(), groups.end(), drum.group) == groups.end())
            groups.push_back(drum.group);
    }
    // If the root has no Group element or Group has no Order child, child() yields an empty node
    // and append_child adds nothing.
    pugi::xml_node order = document.root().child("Group").child("Order");
    for (const std::string& group : groups)
        order.append_child(group.c_str());
}

void fillBankDocument(SoundBank& bank, const LegacyBankList& list, std::string_view listDirectory) {
    // Settings are applied in the order they were read, so a later value for the same name, such
    // as a second "$format", replaces the earlier one.
    for (const auto& [name, value] : list.settings)
        bank.setProperty(name, value);
    for (const LegacyInstrumentLine& instrument : list.instruments) {
        pugi::xml_node entry = createListEntry(bank, "InstrumentList", instrument.file, listDirectory);
        InstrumentList::setAttribute(entry, "Program", std::to_string(instrument.program));
        InstrumentList::setAttribute(entry, "Variation", std::to_string(instrument.variation));
        if (!instrument.comment.empty())
            InstrumentList::setAttribute(entry, "Comment", instrument.comment);
    }
    for (const LegacyDrumset& drumset : list.drumsets) {
        // A $ref drumset carries its source's documentName, so its entry points at the source's
        // .vtd with its own program, variation and comment.
        pugi::xml_node entry =
            createListEntry(bank, "DrumsetList", drumset.documentName + ".vtd", listDirectory);
        InstrumentList::setAttribute(entry, "Program", std::to_string(drumset.program));
        InstrumentList::setAttribute(entry, "Variation", std::to_string(drumset.variation));
        InstrumentList::setAttribute(entry, "Comment", drumset.comment);
        InstrumentList::setAttribute(entry, "StartKey", std::to_string(drumset.startKey));
        InstrumentList::setAttribute(entry, "EndKey", std::to_string(drumset.endKey));
    }
}

bool importLegacyBankList(SoundBank& bank, const std::string& listPath, std::vector<std::string>& messages) {
    // Only .sbl, .sal and .vtl paths are lists; the extension also gives the default target
    // format.
    const auto target = legacyListTarget(listPath);
    if (!target)
        return false;
    const auto text = readWholeFile(listPath);
    if (!text)
        return false;
    bank.reset();
    const LegacyBankList list = readLegacyBankList(*text, listPath, *target);
    messages = list.messages;
    const std::string directory = parentDirectory(listPath);

    // The drumsets first: the bank's entries take their display attributes from the written files.
    for (const LegacyDrumset& drumset : list.drumsets) {
        // A $ref drumset writes no file of its own; it reuses its source's document.
        if (!drumset.definesDocument)
            continue;
        Drumset document;
        fillDrumsetDocument(document, drumset, directory);
        writeNewDocument(document, joinPath(directory, drumset.documentName + ".vtd"),
                         "the bank's drumset entries play the drumset it holds", messages);
    }
    fillBankDocument(bank, list, directory);
    writeNewDocument(bank, withExtension(listPath, ".vtb"),
                     "the compilation uses the bank converted from the list", messages);
    // The drumset count includes $ref drumsets, which write no document.
    messages.push_back(fmt::format("Bank list {} converted: {} instrument(s), {} drumset(s).", listPath,
                                   list.instruments.size(), list.drumsets.size()));
    return true;
}

} // namespace vtb

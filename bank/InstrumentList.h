#pragma once
// The document base shared by the bank definition (SoundBank) and the drumset definition (Drumset):
// one XML root element whose attributes hold the settings and whose child lists hold the entries.

#include <pugixml.hpp>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

class CompileJob;

class InstrumentList {
public:
    virtual ~InstrumentList() = default;
    InstrumentList(const InstrumentList&) = delete;
    InstrumentList& operator=(const InstrumentList&) = delete;

    // Brings the document to its default content (attributes in their documented order).
    virtual void reset() = 0;
    [[nodiscard]] virtual double columnMinimum(std::string_view column) const = 0;
    [[nodiscard]] virtual double columnMaximum(std::string_view column) const = 0;
    // Appends a new entry for `file` to `list`, with display attributes taken from the file when it is
    // a readable document of this family.
    virtual pugi::xml_node createEntry(pugi::xml_node list, const std::string& file) = 0;
    // Number of child elements of the root.
    [[nodiscard]] virtual int listCount() const;
    // Converts a legacy line-oriented list into this document; false when `path` is not such a list.
    // The base class reads none.
    [[nodiscard]] virtual bool importLegacy(const std::string& path);
    // Brings a parsed root of an older version up to date; false (with lastMessage set) refuses it.
    [[nodiscard]] virtual bool upgrade(pugi::xml_node root) = 0;
    // Orders two entries by a column (see columnIndex), times `direction` (1 or -1).
    [[nodiscard]] virtual int compareEntries(pugi::xml_node first, pugi::xml_node second, int column,
                                             int direction) const;
    // 0 Name, 1 Path, 2 Type, 3 Style, 4 Program, 5 Variation, 6 Volume, 7 Size, 8 Active, 9 Comment;
    // any other name gives 0.
    [[nodiscard]] virtual int columnIndex(std::string_view column) const;

    // Loads the document from a file; false leaves the default content, with the reason in
    // lastMessage() where there is one.
    [[nodiscard]] bool load(const std::string& path);

    // Writes the document as XML to `path`, replacing the file only once the whole text is written.
    [[nodiscard]] bool save(const std::string& path) const;

    // Root attribute, empty when absent.
    [[nodiscard]] std::string property(std::string_view name) const;
    void setProperty(std::string_view name, std::string_view value);

    [[nodiscard]] pugi::xml_node root() const { return document_.document_element(); }
    // The root's child element with this tag ("InstrumentList", "DrumsetList"), or an empty node.
    [[nodiscard]] pugi::xml_node list(std::string_view listName) const;
    [[nodiscard]] int entryCount(std::string_view listName) const;
    [[nodiscard]] pugi::xml_node entry(std::string_view listName, int index) const;
    [[nodiscard]] std::string entryAttribute(std::string_view listName, int index, std::string_view name) const;
    void setEntryAttribute(std::string_view listName, int index, std::string_view name, std::string_view value);
    // The same for an entry already at hand (an element of one of the document's lists).
    void setEntryAttribute(pugi::xml_node entry, std::string_view name, std::string_view value);

    // An entry's "Path" made usable on this host: relative to the document's directory, separators and
    // "."/".." segments folded. A path under "$databasedirectory" is left as it is: without an
    // interactive host there is no database directory, so such entries are reported missing.
    [[nodiscard]] std::string expandEntryPath(std::string_view entryPath) const;
    // Expanded "Path" + "/" + "Name" + extension of an entry.
    [[nodiscard]] std::string entryFile(pugi::xml_node entry, std::string_view extensionWithDot) const;

    // Sets an attribute of any element of a document, appending it when absent.
    static void setAttribute(pugi::xml_node node, std::string_view name, std::string_view value);

    [[nodiscard]] const std::string& lastMessage() const { return lastMessage_; }
    // What converting a legacy list had to tell (ignored lines, files not overwritten); empty for a
    // document loaded from XML. A compilation logs them as information.
    [[nodiscard]] const std::vector<std::string>& conversionMessages() const { return conversionMessages_; }
    [[nodiscard]] const std::string& file() const { return file_; }
    [[nodiscard]] std::string directory() const;
    [[nodiscard]] bool loaded() const { return loaded_; }
    [[nodiscard]] bool modified() const { return modified_; }

    void setCompileJob(CompileJob* job) { compileJob_ = job; }
    [[nodiscard]] CompileJob* compileJob() const { return compileJob_; }

protected:
    explicit InstrumentList(std::string rootTag);

    // Removes every attribute, child and conversion message and clears the modified flag (what reset
    // starts with).
    void clearDocument();
    void setLastMessage(std::string message) { lastMessage_ = std::move(message); }
    void setConversionMessages(std::vector<std::string> messages) { conversionMessages_ = std::move(messages); }
    // The document extension of the entries of a list (".vti" for instruments, ".vtd" for drumsets).
    [[nodiscard]] virtual std::string_view entryExtension(std::string_view listName) const = 0;
    // Copies "Type", "Style", "Comment" (from "PublicComment") and "Size" from the root of `file`
    // when it is a readable document of this family.
    static void copyDisplayAttributes(pugi::xml_node entry, const std::string& file);
    // Appends an "Instrument" entry for `file` to `list`: "Name" and "Path" from the file, then
    // `attributes` in order, then the display attributes copied from the file.
    using EntryAttribute = std::pair<std::string_view, std::string_view>;
    static pugi::xml_node appendEntry(pugi::xml_node list, const std::string& file,
                                      std::span<const EntryAttribute> attributes);

private:
    void refreshEntries();

    pugi::xml_document document_;
    std::string rootTag_;
    std::string lastMessage_;
    std::vector<std::string> conversionMessages_;
    std::string file_;
    bool loaded_ = false;
    bool modified_ = false;
    CompileJob* compileJob_ = nullptr;
};

// Display name of an entry: the text between the first "[" of the comment and the next "]", or the
// name when there is no such text or it is empty.
[[nodiscard]] std::string entryDisplayName(std::string_view comment, std::string_view name);

} // namespace vtb

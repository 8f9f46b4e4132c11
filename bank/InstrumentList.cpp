/*
 * Holds a bank-family document as one XML tree under a fixed root name and gives access to its
 * lists of entry elements. load parses a file, lets the subclass's upgrade accept and adapt it,
 * adopts it as the tree and then refreshes each entry's display attributes from the file it names.
 * A file that does not parse may still be taken by importLegacy. save writes the tree through a
 * replacing file, and edits made through setProperty and setEntryAttribute mark the document
 * modified.
 */
#include "bank/InstrumentList.h"

#include "compiler/CompileJob.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/TextNumbers.h"
#include "platform/XmlPosition.h"

#include <array>
#include <string>

namespace vtb {
namespace {

// Why a file that is neither a document nor a legacy list could not be read: where the XML went wrong,
// or that the file could not be read at all.
std::string parseFailure(const std::string& path, const pugi::xml_parse_result& result) {
    // Read errors are reported with the parser's own description; for malformed XML the file is
    // read again so the position of the error can be described within its text.
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error ||
        result.status == pugi::status_out_of_memory)
        return std::string("cannot be read: ") + result.description();
    const std::string text = readWholeFile(path).value_or(std::string());
    return "not a valid XML document: " +
           describeParsePosition(text, result.offset > 0 ? static_cast<std::size_t>(result.offset) : 0,
                                 result.description());
}

// compareEntries and columnIndex use column numbers that are positions in this array.
constexpr std::array<std::string_view, 10> columnNames{"Name",   "Path", "Type", "Style",  "Program",
                                                       "Variation", "Volume", "Size", "Active", "Comment"};

constexpr std::array<std::string_view, 4> familyExtensions{".vti", ".vtd", ".vtb", ".vtl"};

constexpr std::string_view databaseDirectoryMarker = "$databasedirectory";

int sign(int value) { return (value > 0) - (value < 0); }

int compareDoubles(double a, double b) { return (a > b) - (a < b); }

std::string attributeText(pugi::xml_node node, std::string_view name) {
    return node.attribute(std::string(name).c_str()).value();
}

bool isFamilyDocument(const std::string& file) {
    for (std::string_view extension : familyExtensions)
        if (hasExtension(file, extension))
            return true;
    return false;
}

// Hands pugixml's output to a replacing file and remembers a failed write.
class ReplacingFileWriter : public pugi::xml_writer {
  public:
    explicit ReplacingFileWriter(ReplacingFile& file) : file_(file) {}
    // Once a write fails, failed_ stays true, and the short-circuit means later data is not
    // written at all.
    void write(const void* data, std::size_t size) override { failed_ = failed_ || !file_.write(data, size); }
    [[nodiscard]] bool failed() const { return failed_; }

  private:
    ReplacingFile& file_;
    bool failed_ = false;
};

} // namespace

InstrumentList::InstrumentList(std::string rootTag) : rootTag_(std::move(rootTag)) {
    document_.append_child(rootTag_.c_str());
}

int InstrumentList::listCount() const {
    int count = 0;
    for (pugi::xml_node child = root().first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            ++count;
    return count;
}

bool InstrumentList::importLegacy(const std::string& /*path*/) { return false; }

// An out-of-range column sorts by Name. Program and Variation compare as integers, so "9" comes
// before "10", unlike text order. Volume, Size and Active compare as doubles, and the other
// columns compare as text. The result is -1, 0 or 1 multiplied by direction, so a negative
// direction reverses the order.
int InstrumentList::compareEntries(pugi::xml_node first, pugi::xml_node second, int column, int direction) const {
    if (column < 0 || column >= static_cast<int>(columnNames.size()))
        column = 0;
    const std::string_view name = columnNames[static_cast<std::size_t>(column)];
    const std::string a = attributeText(first, name);
    const std::string b = attributeText(second, name);
    int order = 0;
    switch (column) {
    case 4:
    case 5:
        order = compareDoubles(readInteger(a), readInteger(b));
        break;
    case 6:
    case 7:
    case 8:
        order = compareDoubles(readDouble(a), readDouble(b));
        break;
    default:
        order = sign(a.compare(b));
        break;
    }
    return order * direction;
}

int InstrumentList::columnIndex(std::string_view column) const {
    for (std::size_t i = 0; i < columnNames.size(); ++i)
        if (columnNames[i] == column)
            return static_cast<int>(i);
    // An unknown column name maps to column 0, Name.
    return 0;
}

bool InstrumentList::load(const std::string& path) {
    lastMessage_.clear();
    // A missing file resets the document and returns false.
    if (path.empty() || !isFile(path)) {
        lastMessage_ = "File not found";
        reset();
        return false;
    }

    pugi::xml_document parsed;
    const pugi::xml_parse_result parseResult = parsed.load_file(path.c_str(), pugi::parse_default);
    pugi::xml_node parsedRoot = parsed.document_element();
    if (parseResult && parsedRoot) {
        // The subclass may refuse a document it cannot read, such as one from a newer version, and
        // the current document is then reset.
        if (!upgrade(parsedRoot)) {
            reset();
            return false;
        }
        clearDocument();
        // The parsed document becomes the bank's own, under the bank's root name and without what lies
        // outside the root: moving it instead of copying keeps a large bank in memory once.
        parsedRoot.set_name(rootTag_.c_str());
        // The next sibling is taken before removal because a removed node no longer leads to the
        // rest.
        for (pugi::xml_node outside = parsed.first_child(); outside;) {
            const pugi::xml_node next = outside.next_sibling();
            if (outside != parsedRoot)
                parsed.remove_child(outside);
            outside = next;
        }
        document_ = std::move(parsed);
        file_ = path;
        // Refreshing happens after file_ is set because entry paths are resolved against the
        // document's directory.
        refreshEntries();
        loaded_ = true;
        return true;
    }

    if (importLegacy(path)) {
        // After a legacy import the bank keeps the same name, but with the .vtb extension instead
        // of the legacy file's.
        file_ = withExtension(path, ".vtb");
        loaded_ = true;
        return true;
    }
    reset();
    lastMessage_ = parseFailure(path, parseResult);
    return false;
}

bool InstrumentList::save(const std::string& path) const {
    ReplacingFile file(path);
    if (!file.open())
        return false;
    ReplacingFileWriter writer(file);
    document_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    // The replacement is committed only when every write succeeded.
    return !writer.failed() && file.commit();
}

std::string InstrumentList::property(std::string_view name) const { return attributeText(root(), name); }

void InstrumentList::setProperty(std::string_view name, std::string_view value) {
    setAttribute(root(), name, value);
    modified_ = true;
}

pugi::xml_node InstrumentList::list(std::string_view listName) const {
    return root().child(std::string(listName).c_str());
}

int InstrumentList::entryCount(std::string_view listName) const {
    int count = 0;
    for (pugi::xml_node child : list(listName).children())
        if (child.type() == pugi::node_element)
            ++count;
    return count;
}

// Entries are found by walking the list and counting element children only. A negative or too
// large index gives a null node, which setEntryAttribute ignores.
pugi::xml_node InstrumentList::entry(std::string_view listName, int index) const {
    if (index < 0)
        return {};
    for (pugi::xml_node child : list(listName).children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (index-- == 0)
            return child;
    }
    return {};
}

std::string InstrumentList::entryAttribute(std::string_view listName, int index, std::string_view name) const {
    return attributeText(entry(listName, index), name);
}

void InstrumentList::setEntryAttribute(std::string_view listName, int index, std::string_view name,
                                       std::string_view value) {
    setEntryAttribute(entry(listName, index), name, value);
}

void InstrumentList::setEntryAttribute(pugi::xml_node entry, std::string_view name, std::string_view value) {
    if (!entry)
        return;
    setAttribute(entry, name, value);
    modified_ = true;
}

std::string InstrumentList::expandEntryPath(std::string_view entryPath) const {
    // A path starting with the database directory marker is returned unchanged; any other path is
    // resolved against the directory of the loaded file.
    if (entryPath.substr(0, databaseDirectoryMarker.size()) == databaseDirectoryMarker)
        return std::string(entryPath);
    return resolveDocumentPath(directory(), entryPath);
}

// The entry's file is its Name plus the extension, placed inside its expanded Path.
std::string InstrumentList::entryFile(pugi::xml_node entry, std::string_view extensionWithDot) const {
    std::string name = attributeText(entry, "Name");
    name += extensionWithDot;
    return joinPath(expandEntryPath(attributeText(entry, "Path")), name);
}

std::string InstrumentList::directory() const { return parentDirectory(file_); }

// Also clears the file name and the modified and loaded flags, so a cleared document looks new.
void InstrumentList::clearDocument() {
    document_.reset();
    document_.append_child(rootTag_.c_str());
    conversionMessages_.clear();
    modified_ = false;
    loaded_ = false;
    file_.clear();
}

pugi::xml_node InstrumentList::appendEntry(pugi::xml_node list, const std::string& file,
                                           std::span<const EntryAttribute> attributes) {
    pugi::xml_node entry = list.append_child("Instrument");
    entry.append_attribute("Name").set_value(fileNameWithoutExtension(file).c_str());
    entry.append_attribute("Path").set_value(parentDirectory(file).c_str());
    for (const auto& [name, value] : attributes)
        entry.append_attribute(std::string(name).c_str()).set_value(std::string(value).c_str());
    copyDisplayAttributes(entry, file);
    return entry;
}

void InstrumentList::copyDisplayAttributes(pugi::xml_node entry, const std::string& file) {
    // Only files with a bank-family extension are opened; if the file is missing or cannot be
    // parsed, the entry is left as it was.
    if (!isFamilyDocument(file))
        return;
    const std::string found = findIgnoringCase(file);
    if (!isFile(found))
        return;
    pugi::xml_document document;
    if (!document.load_file(found.c_str()))
        return;
    const pugi::xml_node source = document.document_element();
    if (!source)
        return;
    setAttribute(entry, "Type", source.attribute("Type").value());
    setAttribute(entry, "Style", source.attribute("Style").value());
    setAttribute(entry, "Comment", source.attribute("PublicComment").value());
    // Size falls back to N/A when the source has none, while the other three attributes become
    // empty text.
    setAttribute(entry, "Size", source.attribute("Size").as_string("N/A"));
}

void InstrumentList::setAttribute(pugi::xml_node node, std::string_view name, std::string_view value) {
    const std::string key(name);
    // Updating an existing attribute in place keeps the attribute order and never adds a second
    // attribute with the same name.
    pugi::xml_attribute attribute = node.attribute(key.c_str());
    if (!attribute)
        attribute = node.append_attribute(key.c_str());
    attribute.set_value(std::string(value).c_str());
}

void InstrumentList::refreshEntries() {
    for (pugi::xml_node listNode : root().children()) {
        if (listNode.type() != pugi::node_element)
            continue;
        // Lists whose entries name no files return an empty extension and are skipped.
        const std::string_view extension = entryExtension(listNode.name());
        if (extension.empty())
            continue;
        for (pugi::xml_node entryNode : listNode.children()) {
            // Every entry may read a file: a compilation asked to stop leaves the rest unrefreshed.
            if (compileJob_ != nullptr && compileJob_->abortRequested.load(std::memory_order_relaxed))
                return;
            if (entryNode.type() == pugi::node_element)
                copyDisplayAttributes(entryNode, entryFile(entryNode, extension));
        }
    }
}

// The display name is the non-empty text between the comment's first '[' and the next ']'. For
// example, "Kick [Deep] v2" gives Deep, while "[]" or a comment without brackets gives the name.
std::string entryDisplayName(std::string_view comment, std::string_view name) {
    const std::size_t open = comment.find('[');
    if (open != std::string_view::npos) {
        const std::size_t close = comment.find(']', open + 1);
        if (close != std::string_view::npos && close > open + 1)
            return std::string(comment.substr(open + 1, close - open - 1));
    }
    return std::string(name);
}

} // namespace vtb

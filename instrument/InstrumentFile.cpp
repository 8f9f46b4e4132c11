/*
 * Turns instrument text, or a file's whole content, into a pugixml element tree and refuses text
 * that is malformed, has no root element or nests deeper than InstrumentDocument::maximumNesting.
 * parseInstrumentFile reads the file and passes its content to parseInstrumentText, so both paths
 * run the same checks and word their messages alike. Every refusal resets the output document, so
 * a caller never keeps a partly parsed tree.
 */
#include "instrument/InstrumentFile.h"

#include "instrument/DocumentValues.h"
#include "instrument/InstrumentDocument.h"
#include "platform/FileQueries.h"
#include "platform/XmlPosition.h"

namespace vtb {

bool parseInstrumentText(std::string_view text, std::string_view fileName, pugi::xml_document& document,
                         std::string& message) {
    message.clear();
    document.reset();
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!result) {
        // A negative offset is held to 0 before it is turned into a line and column.
        message = "XML error in " +
                  describeParseError(fileName, text,
                                     result.offset > 0 ? static_cast<std::size_t>(result.offset) : 0,
                                     result.description());
        document.reset();
        return false;
    }
    if (!document.document_element()) {
        message = "XML error in " + std::string(fileName) + ": no root element";
        document.reset();
        return false;
    }
    // The parser builds any depth without recursion, but removing a deep subtree recurses: refuse it
    // here. Freeing the whole document releases its memory pages without walking the tree.
    if (nestedDeeperThan(document.document_element(), InstrumentDocument::maximumNesting)) {
        message = "XML error in " + std::string(fileName) + ": elements are nested deeper than " +
                  std::to_string(InstrumentDocument::maximumNesting) + " levels";
        document.reset();
        return false;
    }
    return true;
}

bool parseInstrumentFile(const std::string& path, pugi::xml_document& document, std::string& message) {
    // A path that is not a regular file is never read, and it gets the same message as a failed
    // read.
    const std::optional<std::string> content = isFile(path) ? readWholeFile(path) : std::nullopt;
    if (!content) {
        document.reset();
        message = "Cannot read instrument file " + path;
        return false;
    }
    return parseInstrumentText(*content, path, document, message);
}

} // namespace vtb

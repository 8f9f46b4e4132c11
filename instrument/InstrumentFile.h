#pragma once
// Reading an instrument file as an XML element tree, with a message that names the file and the place
// of the fault when it cannot be read.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace vtb {

// Parses `text` into `document`. False when it is not well-formed XML, has no root element or is nested
// deeper than InstrumentDocument::maximumNesting levels; `message` then says why, naming `fileName` and,
// for a syntax error, the line and column.
[[nodiscard]] bool parseInstrumentText(std::string_view text, std::string_view fileName,
                                       pugi::xml_document& document, std::string& message);

// The same for the content of a file; a file that cannot be read gives false with a message.
[[nodiscard]] bool parseInstrumentFile(const std::string& path, pugi::xml_document& document,
                                       std::string& message);

} // namespace vtb

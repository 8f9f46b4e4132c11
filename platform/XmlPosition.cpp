#include "platform/XmlPosition.h"

#include <algorithm>

namespace vtb {

TextPosition textPosition(std::string_view text, std::size_t offset) {
    TextPosition position;
    const std::size_t end = std::min(offset, text.size());
    for (std::size_t at = 0; at < end; ++at) {
        const char c = text[at];
        // A carriage return followed by a line feed ends one line, not two: the line feed counts.
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r') {
            ++position.line;
            position.column = 1;
            continue;
        }
        // Continuation bytes of a UTF-8 sequence belong to the character already counted.
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u)
            ++position.column;
    }
    // An offset inside a multi-byte character points at that character, not past it.
    if (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u && position.column > 1)
        --position.column;
    return position;
}

std::string describeParsePosition(std::string_view text, std::size_t offset, std::string_view reason) {
    const TextPosition position = textPosition(text, offset);
    std::string message = "line " + std::to_string(position.line) + ", column " + std::to_string(position.column);
    message += ": ";
    message += reason;
    return message;
}

std::string describeParseError(std::string_view file, std::string_view text, std::size_t offset,
                               std::string_view reason) {
    std::string message(file);
    message += ", ";
    message += describeParsePosition(text, offset, reason);
    return message;
}

} // namespace vtb

#pragma once
// Where in a text a byte offset lies, for messages about documents that cannot be read.

#include <cstddef>
#include <string>
#include <string_view>

namespace vtb {

struct TextPosition {
    std::size_t line = 1;   // 1-based
    std::size_t column = 1; // 1-based, counted in characters (UTF-8 code points)
};

// The line and column of `offset` in `text`. "\n", "\r\n" and a lone "\r" each end a line. An offset
// past the end gives the position just after the last character.
[[nodiscard]] TextPosition textPosition(std::string_view text, std::size_t offset);

// "line L, column C: <reason>" for a document that failed to parse at `offset`.
[[nodiscard]] std::string describeParsePosition(std::string_view text, std::size_t offset, std::string_view reason);

// "<file>, line L, column C: <reason>" for a document that failed to parse at `offset`.
[[nodiscard]] std::string describeParseError(std::string_view file, std::string_view text, std::size_t offset,
                                             std::string_view reason);

} // namespace vtb

#pragma once
// Column helpers shared by the text reports. Names are UTF-8: widths and cuts count characters, not
// bytes, so a name with accents lines up like a plain one.

#include <cstddef>
#include <string>
#include <string_view>

namespace vtb {

class DirectoryList;

[[nodiscard]] std::size_t characterCount(std::string_view text);
// The first `count` characters of the text.
[[nodiscard]] std::string firstCharacters(const std::string& text, std::size_t count);
// The text followed by spaces up to `width` characters; a longer text is kept whole.
[[nodiscard]] std::string paddedTo(const std::string& text, std::size_t width);
// The text padded with spaces and cut to exactly `width` characters.
[[nodiscard]] std::string fittedTo(const std::string& text, std::size_t width);

// The directory list that closes a report: "\nFrom n directories:\n" (or "directory") and one line per
// directory, each tagged with its number from 1 formatted by `numberTag`, or with blanks when there is
// only one. Nothing for an empty list.
void appendDirectoryListing(std::string& text, const DirectoryList& directories, std::string_view numberTag);

} // namespace vtb

/*
 * Measures, pads and cuts UTF-8 text by characters, counting each byte that is not a continuation
 * byte as one character, and appends the directory list that ends a report.
 */
#include "report/TextColumns.h"

#include "bank/DirectoryList.h"

#include <fmt/format.h>

#include <algorithm>

namespace vtb {
namespace {

[[nodiscard]] bool isContinuationByte(char c) {
    // Continuation bytes have the form 10xxxxxx; every other byte starts a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (!isContinuationByte(text[index])) {
            // Cuts just before the lead byte of character count+1, so the last kept character
            // keeps all its continuation bytes; a text with no further character is returned
            // whole.
            if (seen == count) {
                return text.substr(0, index);
            }
            ++seen;
        }
    }
    return text;
}

std::string paddedTo(const std::string& text, std::size_t width) {
    const std::size_t length = characterCount(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string fittedTo(const std::string& text, std::size_t width) {
    // Padding first means a short text is widened and a long one cut, both to width characters.
    return firstCharacters(paddedTo(text, width), width);
}

void appendDirectoryListing(std::string& text, const DirectoryList& directories, std::string_view numberTag) {
    const int count = directories.size();
    if (count == 0) {
        return;
    }
    text += fmt::format("\nFrom {} {}:\n", count, count == 1 ? "directory" : "directories");
    for (int index = 0; index < count; ++index) {
        // numberTag is a runtime format string that receives the number, counting from 1.
        text += count == 1 ? std::string("\t       - ") : fmt::format(fmt::runtime(numberTag), index + 1);
        text += directories.text(index) + "\n";
    }
}

} // namespace vtb

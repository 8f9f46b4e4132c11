/*
 * Scrambles map text by exclusive or with the repeating map constant, and writes and reads back a
 * printable form in which each byte outside 0x20..0x3F becomes two characters;
 * decodePrintableMapText reverses printableMapText byte for byte.
 */
#include "sample/SampleMapScrambling.h"

namespace vtb {

namespace {

constexpr unsigned char firstPlain = 0x20;
constexpr unsigned char lastPlain = 0x3F;
// Prefix letter of a control byte; "A".."F" (64 + d) prefix the bytes from 0x40 on.
constexpr char controlPrefix = '@';

bool plain(unsigned char c) {
    return c >= firstPlain && c <= lastPlain;
}

} // namespace

std::string scrambleMapText(std::string_view text) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const auto byte = static_cast<unsigned char>(result[i]);
        const std::uint8_t key = mapScramblingConstant[i % mapScramblingConstant.size()];
        const auto scrambled = static_cast<unsigned char>(byte ^ key);
        // A byte equal to its key would become NUL, and a scrambled line feed or carriage return
        // would split the line, so both keep their value.
        if (byte == key || scrambled == '\n' || scrambled == '\r')
            continue;
        result[i] = static_cast<char>(scrambled);
    }
    return result;
}

std::string printableMapText(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size() * 2);
    for (const char character : bytes) {
        const auto c = static_cast<unsigned char>(character);
        if (plain(c)) {
            result += static_cast<char>(c);
        } else if (c < firstPlain) {
            result += controlPrefix;
            result += static_cast<char>(c + 0x20);
        } else {
            // d is 1..6 for bytes 0x40..0xFF, giving letters A..F; odd d writes the low five bits
            // mirrored as 63 - low. Example: 0x41 has d 1 and low 1, giving "A>".
            const int d = c / 32 - 1;
            result += static_cast<char>(64 + d);
            const int low = c & 0x1F;
            result += static_cast<char>(d % 2 == 1 ? 63 - low : low + 0x20);
        }
    }
    return result;
}

std::optional<std::string> decodePrintableMapText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (plain(c)) {
            result += static_cast<char>(c);
            continue;
        }
        // Any other character, a prefix letter at the end of the text, or a second character
        // outside 0x20..0x3F marks text the printable form never writes.
        if (c < controlPrefix || c > 'F' || i + 1 >= text.size())
            return std::nullopt;
        const auto second = static_cast<unsigned char>(text[++i]);
        if (!plain(second))
            return std::nullopt;
        if (c == controlPrefix) {
            result += static_cast<char>(second - 0x20);
            continue;
        }
        const int d = c - 64;
        const int low = d % 2 == 1 ? 63 - second : second - 0x20;
        result += static_cast<char>((d + 1) * 32 + low);
    }
    return result;
}

} // namespace vtb

/*
 * Turns doubles into attribute text or read-back text, and converts between key-tracking keywords
 * and chip codes; it also extracts the trailing number of a name.
 */
#include "kernel/ValueText.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

namespace vtb {

std::string formatAttributeDouble(double value) {
    // The text printf's "%g" gives (general form, six significant digits), without going through printf:
    // the compiler formats a value for most attributes it applies.
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    // A failed conversion gives an empty text.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

std::string formatReadBackDouble(double value) {
    // fmt's default for a double is the shortest text that reads back to the same value.
    return fmt::format("{}", value);
}

std::string correctedValue(double realised, double given) {
    // The comparison is exact, so any rounding at all makes the realised value come back as text.
    return realised == given ? std::string() : formatAttributeDouble(realised);
}

namespace {

struct KeyboardType {
    std::string_view keyword;
    int code;
};
// Code 1 has no keyword, so keyboardTypeText(1) gives "1" and no keyword maps to 1.
constexpr std::array<KeyboardType, 3> kKeyboardTypes{{{"Standard", 0}, {"Kbd table 1", 2}, {"Fixed", 3}}};

} // namespace

int keyboardTypeCode(std::string_view keyword) {
    for (const KeyboardType& type : kKeyboardTypes)
        if (equalsIgnoringCase(keyword, type.keyword))
            return type.code;
    return -1;
}

std::string keyboardTypeText(int code) {
    for (const KeyboardType& type : kKeyboardTypes)
        if (type.code == code)
            return std::string(type.keyword);
    return std::to_string(code);
}

int trailingNumber(std::string_view text) {
    std::size_t start = text.size();
    // Only ASCII digits are walked over; a sign or space ends the number, so "Level-3" gives 3,
    // not -3.
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return readInteger(text.substr(start));
}

} // namespace vtb

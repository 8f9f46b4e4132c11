#include "kernel/ValueText.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>

namespace vtb {

std::string formatAttributeDouble(double value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string formatReadBackDouble(double value) {
    return fmt::format("{}", value);
}

std::string correctedValue(double realised, double given) {
    return realised == given ? std::string() : formatAttributeDouble(realised);
}

namespace {

struct KeyboardType {
    std::string_view keyword;
    int code;
};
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
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return readInteger(text.substr(start));
}

} // namespace vtb

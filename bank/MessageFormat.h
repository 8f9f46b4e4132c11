#pragma once
// printf-style composition of message texts whose wording is fixed with their format.

#include <cstdio>
#include <string>

namespace vtb {

template <typename... Arguments>
[[nodiscard]] std::string formatMessage(const char* format, Arguments... arguments) {
    const int length = std::snprintf(nullptr, 0, format, arguments...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, arguments...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

} // namespace vtb

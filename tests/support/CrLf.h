#pragma once
// Report files end their lines with CR LF; tests write their expected texts with "\n".

#include <string>

namespace vtb::test {

[[nodiscard]] inline std::string withCrLf(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

} // namespace vtb::test

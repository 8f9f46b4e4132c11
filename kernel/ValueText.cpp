#include "kernel/ValueText.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <cstdio>

namespace vtb {

std::string formatAttributeDouble(double value) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string correctedValue(double realised, double given) {
    return realised == given ? std::string() : formatAttributeDouble(realised);
}

int keyboardTypeCode(std::string_view keyword) {
    if (equalsIgnoringCase(keyword, "Standard"))
        return 0;
    if (equalsIgnoringCase(keyword, "Kbd table 1"))
        return 2;
    if (equalsIgnoringCase(keyword, "Fixed"))
        return 3;
    return -1;
}

int trailingNumber(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return readInteger(text.substr(start));
}

} // namespace vtb

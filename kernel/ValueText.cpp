#include "kernel/ValueText.h"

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

} // namespace vtb

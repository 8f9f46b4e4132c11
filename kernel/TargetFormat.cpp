#include "kernel/TargetFormat.h"

#include <array>
#include <utility>

namespace vtb {

namespace {
constexpr std::array<std::pair<std::string_view, TargetFormat>, 6> kKeywords{{
    {"SNDF", TargetFormat::SNDF},
    {"SNDD", TargetFormat::SNDD},
    {"SNDC", TargetFormat::SNDC},
    {"SNDE", TargetFormat::SNDE},
    {"SNDB", TargetFormat::SNDB},
    {"SNDA", TargetFormat::SNDA},
}};
} // namespace

std::optional<TargetFormat> parseTargetFormat(std::string_view keyword) {
    for (const auto& [name, format] : kKeywords)
        if (name == keyword)
            return format;
    return std::nullopt;
}

std::string_view targetFormatName(TargetFormat format) {
    for (const auto& [name, candidate] : kKeywords)
        if (candidate == format)
            return name;
    return {};
}

} // namespace vtb

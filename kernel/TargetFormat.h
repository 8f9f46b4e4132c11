#pragma once
// The six chip formats a parameter block can be laid out for. Documents name them by keyword; the
// blocks take the parsed value so that an unknown keyword can never reach a layout table.

#include <optional>
#include <string_view>

namespace vtb {

enum class TargetFormat { SNDF, SNDD, SNDC, SNDE, SNDB, SNDA };

// Exact, case-sensitive match of "SNDF", "SNDD", "SNDC", "SNDE", "SNDB" or "SNDA"; anything else
// (including "Universal") gives no format.
[[nodiscard]] std::optional<TargetFormat> parseTargetFormat(std::string_view keyword);
[[nodiscard]] std::string_view targetFormatName(TargetFormat format);

// SNDE, SNDB and SNDA: the formats of the first chip generation.
[[nodiscard]] constexpr bool isOldFormat(TargetFormat format) {
    return format == TargetFormat::SNDE || format == TargetFormat::SNDB || format == TargetFormat::SNDA;
}

// SNDF, SNDD and SNDC: the formats whose split header starts with the real-time group word and which
// carry layer definition words.
[[nodiscard]] constexpr bool isFullHeaderFormat(TargetFormat format) {
    return format == TargetFormat::SNDF || format == TargetFormat::SNDD || format == TargetFormat::SNDC;
}

} // namespace vtb

/*
 * Looks formats up by keyword in the shared target table and maps a bank's format text to the
 * target it is actually compiled for.
 */
#include "kernel/TargetFormat.h"

namespace vtb {

std::optional<TargetFormat> parseTargetFormat(std::string_view keyword) {
    for (const Target& target : targets)
        if (target.keyword == keyword)
            return target.format;
    return std::nullopt;
}

std::string_view targetFormatName(TargetFormat format) {
    return targetOf(format).keyword;
}

const Target& compiledTargetOf(std::string_view keyword) {
    const std::optional<TargetFormat> format = parseTargetFormat(keyword);
    // A known format whose id is 0 (SNDC) falls back to SNDD, just like an unknown keyword.
    if (format && targetOf(*format).id != 0)
        return targetOf(*format);
    return targetOf(TargetFormat::SNDD);
}

} // namespace vtb

#pragma once
// The chip formats a soundbank can be compiled for, described once: the keyword documents use, the
// numeric id the image header and the compile settings carry, the boundary unit of the chip's memory and
// the traits of the format that the layers below look at. Every layer reads targets from here.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vtb {

enum class TargetFormat { SNDF, SNDD, SNDC, SNDE, SNDB, SNDA };

struct Target {
    TargetFormat format;
    std::string_view keyword;
    // The id of the compiled image; SNDC has none of its own (it is compiled as SNDD).
    int id;
    // Boundary unit of the chip's memory, in words.
    std::uint32_t blockSize;
    // Entries of the page table at the start of the MIDI mapping table.
    int pageTableSize;
};

// clang-format off
// format               keyword  id    blockSize  pageTableSize
inline constexpr std::array<Target, 6> targets{{
    {TargetFormat::SNDF, "SNDF", 7200, 0x800000,  64},
    {TargetFormat::SNDD, "SNDD", 6400, 0x1000000, 64},
    {TargetFormat::SNDC, "SNDC", 0,    0x1000000, 64},
    {TargetFormat::SNDE, "SNDE", 41,   0x400000,  16},
    {TargetFormat::SNDB, "SNDB", 27,   0x400000,  16},
    {TargetFormat::SNDA, "SNDA", 12,   0x40000,   16},
}};
// clang-format on

[[nodiscard]] constexpr const Target& targetOf(TargetFormat format) {
    for (const Target& target : targets)
        if (target.format == format)
            return target;
    return targets[1];
}

// Numeric ids of the compiled targets.
inline constexpr int targetSNDF = targetOf(TargetFormat::SNDF).id;
inline constexpr int targetSNDD = targetOf(TargetFormat::SNDD).id;
inline constexpr int targetSNDE = targetOf(TargetFormat::SNDE).id;
inline constexpr int targetSNDB = targetOf(TargetFormat::SNDB).id;
inline constexpr int targetSNDA = targetOf(TargetFormat::SNDA).id;

// The target an image id stands for; an unknown id is compiled as SNDD.
[[nodiscard]] constexpr const Target& targetOfId(int id) {
    for (const Target& target : targets)
        if (target.id != 0 && target.id == id)
            return target;
    return targetOf(TargetFormat::SNDD);
}

// Exact, case-sensitive match of "SNDF", "SNDD", "SNDC", "SNDE", "SNDB" or "SNDA"; anything else
// (including "Universal") gives no format.
[[nodiscard]] std::optional<TargetFormat> parseTargetFormat(std::string_view keyword);
[[nodiscard]] std::string_view targetFormatName(TargetFormat format);

// The target a bank's "TargetFormat" text is compiled for: SNDF, SNDE, SNDB and SNDA as named, every
// other text (SNDC and the obsolete names included) as SNDD.
[[nodiscard]] const Target& compiledTargetOf(std::string_view keyword);

// SNDE, SNDB and SNDA: the formats of the first chip generation.
[[nodiscard]] constexpr bool isOldFormat(TargetFormat format) {
    return format == TargetFormat::SNDE || format == TargetFormat::SNDB || format == TargetFormat::SNDA;
}

// SNDF, SNDD and SNDC: the formats whose split header starts with the real-time group word and which
// carry layer definition words.
[[nodiscard]] constexpr bool isFullHeaderFormat(TargetFormat format) {
    return format == TargetFormat::SNDF || format == TargetFormat::SNDD || format == TargetFormat::SNDC;
}

// NAND flash memory types of an SNDF soundbank.
inline constexpr int nandNone = 0;
inline constexpr int nand2k = 1;
inline constexpr int nand4k = 2;

} // namespace vtb

#pragma once
// Bits of the flag word a soundbank header carries; the compile settings build it and the instrument part
// reads the names bit from it.

#include <cstdint>

namespace vtb::settings_flags {

inline constexpr std::uint16_t relocatable = 1;
// Set unless a 32-bit key is in use.
inline constexpr std::uint16_t no32BitKey = 2;
inline constexpr std::uint16_t encryption = 4;
inline constexpr std::uint16_t nandFlash = 8;
// NAND flash with 4k pages, set together with nandFlash.
inline constexpr std::uint16_t nandFlash4k = 16;
// A name area precedes every definition of the instrument part.
inline constexpr std::uint16_t instrumentNames = 32;

} // namespace vtb::settings_flags

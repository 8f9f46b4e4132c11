#pragma once
// Words the image writes where no content of its own lies.

#include <cstdint>

namespace vtb::fill_words {

// The 16 reserved words at each block-size boundary of a free block.
inline constexpr std::uint16_t boundary = 0xB0D1;
// Words of a file-backed block beyond the end of its source file.
inline constexpr std::uint16_t missingSource = 0xD05E;
// Unused entries of the memory table.
inline constexpr std::uint16_t unusedTableEntry = 0x1DEF;
// The rest of the copyright words.
inline constexpr std::uint16_t copyrightPadding = 0xFEEE;
// The rest of a 64K-word page that the next definition would cross.
inline constexpr std::uint16_t pageEnd = 0xEDEF;
// The rest of a free block too small for the next definition.
inline constexpr std::uint16_t blockEnd = 0xDDEF;

} // namespace vtb::fill_words

#pragma once
// Readings of the number texts that documents hold. Every reader accepts any text and never fails:
// text that holds no number reads as 0.

#include <cstdint>
#include <string_view>

namespace vtb {

// Optional blanks, an optional sign, then the leading decimal digits; no digits gives 0.
// Wider values keep their low 32 bits.
[[nodiscard]] int readInteger(std::string_view text);

// Every hexadecimal digit of the text in order, every other character skipped ("0x8:0000" gives
// 0x80000); the low 32 bits are kept.
[[nodiscard]] std::uint32_t readHex(std::string_view text);

// Value of one hexadecimal digit, -1 for any other character.
[[nodiscard]] int hexDigitValue(char c);

// The leading numeric text (blanks, sign, digits, decimal point, exponent) as a double; 0 when the
// text does not begin with a number.
[[nodiscard]] double readDouble(std::string_view text);

// floor(value + 0.5), clamped to the int range; NaN gives 0.
[[nodiscard]] int roundHalfUp(double value);

} // namespace vtb

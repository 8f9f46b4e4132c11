#pragma once
// The two encodings of a sample map's package lines: the byte scrambling that hides a sound package's
// content listing, and the printable form that carries a scrambled line made of any byte values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtb {

// Scrambling constant of the map format; writer and reader must use the same bytes. Every byte has its
// top bit set, so any ASCII byte of a line scrambles to a byte of 0x80 or above: a written package line
// then always takes the printable form ("infoMAPP"), and a scrambled text can never begin with the
// "P" that would make an "infoMAP" line read as "infoMAPP".
inline constexpr std::array<std::uint8_t, 11> mapScramblingConstant = {0xA5, 0xC3, 0x96, 0xE1, 0x8B, 0xD4,
                                                                       0xB7, 0xF2, 0x9E, 0xC8, 0xAD};

// Each byte i combined by exclusive or with byte (i mod 11) of the constant, except where the result
// would be a line feed or a carriage return, or where the byte equals the constant's byte: those keep
// their value. Applying it twice restores any text free of line breaks and NUL bytes.
[[nodiscard]] std::string scrambleMapText(std::string_view text);

// Bytes 0x20..0x3F as themselves, every other byte as a prefix letter ("@", "A".."F") and a character
// of 0x20..0x3F.
[[nodiscard]] std::string printableMapText(std::string_view bytes);
// The bytes of a printable text; nothing when it holds a character the printable form never writes.
[[nodiscard]] std::optional<std::string> decodePrintableMapText(std::string_view text);

} // namespace vtb

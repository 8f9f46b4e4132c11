#pragma once
// The words the text and JSON accounts of an image use for its coded values, kept in one place so that
// both say the same.

#include "inspect/ImageInspection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

// The names of the bits set in a header flag word, in bit order; an unknown bit is named by its value.
[[nodiscard]] std::vector<std::string> headerFlagNames(std::uint16_t flags);
// What the flags say about keys: "none", "32-bit key" or "128-bit key, sample data encrypted".
[[nodiscard]] std::string_view encryptionName(std::uint16_t flags);
// "SNDF" ..., or "unknown" for an id no target has.
[[nodiscard]] std::string_view targetName(const InspectedHeader& header);

[[nodiscard]] std::string_view memoryTableTypeName(int type);
[[nodiscard]] std::string_view definitionKindName(DefinitionKind kind);
[[nodiscard]] std::string_view definitionEndName(DefinitionEnd end);
// "16-bit", "8-bit high" or "8-bit low", with " left" or " right" for a stereo channel.
[[nodiscard]] std::string sampleFormatName(int code);

} // namespace vtb

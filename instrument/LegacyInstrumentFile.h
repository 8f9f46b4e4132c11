#pragma once
// The content of a legacy binary instrument (".sai" for SNDA, ".sbi" for SNDB): three chunks, each a
// 4-byte tag and a 32-bit little-endian payload length: the sample list ("SLIS"), the keyboard tables
// ("KLIS", a run of "KBDT" chunks) and the instrument's parameter words ("MINS"). The chunks are taken in
// that order whatever their tags say. A file that ends early reads as zeros: the lengths and counts that
// would lie past its end are taken as they fit, so a truncated or damaged file never reads past its data.

#include "kernel/LegacyDecoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

struct LegacyInstrumentFile {
    std::vector<LegacySampleEntry> samples;
    std::vector<LegacyTableGroup> tableGroups;
    std::vector<std::int16_t> words;
};

// Reads the three chunks of a legacy instrument held in `bytes`; the sample entries carry only their
// split number and file name. A keyboard table whose first key is above 0 gets a point (0, first value)
// in front, one whose last key is below 127 a point (127, last value) at the end.
[[nodiscard]] LegacyInstrumentFile parseLegacyInstrument(std::string_view bytes);

} // namespace vtb

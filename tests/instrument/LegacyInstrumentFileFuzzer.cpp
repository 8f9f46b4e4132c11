// Feeds arbitrary bytes to the reader of legacy binary instruments: whatever the chunk lengths, counts and
// split numbers say, it must never read past the data or allocate without bound.

#include "instrument/LegacyInstrumentFile.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vtb::LegacyInstrumentFile file =
        vtb::parseLegacyInstrument(std::string_view(reinterpret_cast<const char*>(data), size));
    // Everything read comes from the input: no list can hold more items than the input has bytes.
    if (file.samples.size() > size || file.words.size() > size || file.tableGroups.size() > size)
        __builtin_trap();
    return 0;
}

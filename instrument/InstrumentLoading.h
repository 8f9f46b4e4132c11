#pragma once
// Loading one instrument file (".vti") into the document of a compilation.

#include "instrument/InstrumentDocument.h"

#include <string>
#include <string_view>

namespace vtb {

// The target text that asks for the file's own "TargetFormat".
inline constexpr std::string_view ownTargetFormat = "InstrumentFormat";

// Reads `file` into `document`: upgrade, sample paths, adaptation to `target` ("InstrumentFormat": the
// file's own format; empty: the linked compiler's) and the selection the file names. False when the
// file cannot be loaded: a path that is empty, missing or a directory leaves the document as it was;
// a file that is not a readable instrument resets the document to a new instrument. `message` then
// says why (file, line and column for XML faults).
[[nodiscard]] bool loadInstrument(InstrumentDocument& document, const std::string& file,
                                  std::string_view target, std::string& message);

} // namespace vtb

#pragma once
// Conversion of legacy ".SMP" sample files into WAV files.

#include "sample/WavWriter.h"

#include <string>
#include <string_view>

namespace vtb {

// Writes the WAV file for the bytes of a ".SMP" file through `sink`. False, with nothing written, when
// the bytes are shorter than the layout they declare (a sample count the data does not hold); false
// also when the sink fails, after the bytes it took.
[[nodiscard]] bool writeSmpAsWav(std::string_view smp, const WavWriter::Sink& sink);

// Writes the WAV file for a ".SMP" file next to it (the path with its last three characters replaced by
// "wav"). Returns 2 when that WAV file already exists (it is never overwritten), 1 after a conversion,
// and 0 when the path is empty, names a directory, does not end in ".SMP" (ignoring case), the ".SMP"
// file is shorter than its layout requires, or either file cannot be opened or written (no partial WAV
// file is left behind).
[[nodiscard]] int convertSmpToWav(const std::string& path);

} // namespace vtb

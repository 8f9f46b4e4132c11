#pragma once
// Conversion of legacy ".SMP" sample files into WAV files.

#include <string>

namespace vtb {

// Writes the WAV file for a ".SMP" file next to it (the path with its last three characters replaced by
// "wav"). Returns 2 when that WAV file already exists (it is never overwritten), 1 after a conversion,
// and 0 when the path is empty, names a directory, does not end in ".SMP" (ignoring case), the ".SMP"
// file is shorter than its layout requires, or either file cannot be opened or written (no partial WAV
// file is left behind).
[[nodiscard]] int convertSmpToWav(const std::string& path);

} // namespace vtb

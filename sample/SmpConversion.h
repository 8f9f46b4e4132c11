#pragma once
// Conversion of legacy ".SMP" sample files into WAV files.

#include "sample/WavWriter.h"

#include <string>
#include <string_view>

namespace vtb {

// Why the bytes of a ".SMP" file do not hold the layout they declare (shorter than the header, or a
// sample count the data does not hold), or empty when they do.
[[nodiscard]] std::string smpLayoutProblem(std::string_view smp);

// Writes the WAV file for the bytes of a ".SMP" file through `sink`. False, with nothing written, when
// smpLayoutProblem finds one; false also when the sink fails, after the bytes it took.
[[nodiscard]] bool writeSmpAsWav(std::string_view smp, const WavWriter::Sink& sink);

struct SmpConversion {
    // 2 when the WAV file already exists (it is never overwritten), 1 after a conversion, 0 when nothing
    // was converted.
    int result = 0;
    // Why nothing was converted, to follow "cannot be read: " (empty unless result is 0).
    std::string problem;
};

// Writes the WAV file for a ".SMP" file next to it (the path with its last three characters replaced by
// "wav"). Nothing is converted when the path is empty, names a directory, does not end in ".SMP"
// (ignoring case), the ".SMP" file is shorter than its layout requires, or either file cannot be opened
// or written (no partial WAV file is left behind).
[[nodiscard]] SmpConversion convertSmpToWav(const std::string& path);

} // namespace vtb

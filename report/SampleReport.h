#pragma once
// The sample report "_smp.txt": every recorded sample with the splits that use it, their start and loop
// points and loop kinds, and the bytes the sample occupies.

#include <string>

namespace vtb {

class CompilationRecord;

// The text of the sample report for `base` (the bank's output base).
[[nodiscard]] std::string composeSampleReport(const CompilationRecord& record, const std::string& base);

// Replaces base + "_smp.txt" with the sample report. False when the file could not be written.
[[nodiscard]] bool writeSampleReport(const CompilationRecord& record, const std::string& base);

} // namespace vtb

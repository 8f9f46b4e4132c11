#pragma once
// The size reports: "_size.txt" lists the instruments by decreasing size of the samples they use,
// "_size.tsv" the same figures by program, variation and drum key, tab-separated.

#include <string>

namespace vtb {

class CompilationRecord;

[[nodiscard]] std::string composeSizeReport(const CompilationRecord& record, const std::string& base);
[[nodiscard]] std::string composeSizeTable(const CompilationRecord& record, const std::string& base);

// Replace base + "_size.txt" and base + "_size.tsv". False when the file could not be written.
[[nodiscard]] bool writeSizeReport(const CompilationRecord& record, const std::string& base);
[[nodiscard]] bool writeSizeTable(const CompilationRecord& record, const std::string& base);

} // namespace vtb

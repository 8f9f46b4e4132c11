#pragma once
// Writes the content of the memory image, from its first block up to the end of the data placed in it,
// as the soundbank's binary files.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class MemoryImage;

inline constexpr int outputWritten = 0;
inline constexpr int outputAborted = -1;
inline constexpr int outputAccessIssue = 17;

struct OutputRequest {
    // The path of the outputs without ".bin" (the bank's base, or base + "_PCM" for samples only).
    std::string outputBase;
    // Words per file of a numbered series; 0 writes one file.
    std::uint64_t splitLength = 0;
    // Polled before each block; true stops the output.
    std::function<bool()> abortRequested;
    // Called after each block with (blocks done) / (number of blocks).
    std::function<void(double)> progress;
};

struct OutputResult {
    int code = outputWritten;
    // Files completed, in order.
    std::vector<std::string> files;
    // One line per file of a series: "'<path>' belongs to address 0x%08X\n".
    std::vector<std::string> allocationLines;
};

// One file, unless the image holds blocks from files (the regions of a sample map): the image is then
// written as a numbered series around those blocks, one file per stretch of placed content between them,
// numbered after the blocks from files; their own words are not copied. A split length also gives a
// series, of files of that length, that copies every block.
// A single file whose image file was made beside it is completed (boundary words, cut at the used end)
// and renamed into place, so every word is written once; otherwise each file is copied from the image
// under a temporary name next to its final name and renamed when complete. Either way a failed or
// aborted run never leaves a truncated binary under the final name. An existing file of the final name
// is deleted first. Result 17 when a file cannot be created, written or renamed.
[[nodiscard]] OutputResult writeOutput(MemoryImage& image, const OutputRequest& request);

// The output base of a compilation: the bank's base, with "_PCM" when only samples are compiled (mode 2).
[[nodiscard]] std::string outputBaseFor(std::string_view base, int compileMode);
// The message the compilation gives when result 17 comes back.
[[nodiscard]] std::string outputAccessIssueMessage(std::string_view outputBase);

// The file name of a single-file output and of file `number` of a series.
[[nodiscard]] std::string singleOutputPath(std::string_view outputBase);
[[nodiscard]] std::string seriesOutputPath(std::string_view outputBase, int number);

// Appends the allocation listing to the log: three newlines when the log has content, the heading, and
// each allocation line followed by a newline. False when the log cannot be written.
[[nodiscard]] bool appendAllocationListing(const std::string& logPath,
                                           const std::vector<std::string>& allocationLines);

} // namespace vtb

#pragma once
// The names of everything a compilation writes next to the bank file, in one place: each output is
// `base` (the bank's path without its extension) plus a fixed suffix.

#include <string>
#include <vector>

namespace vtb {

struct CompileSettings;

class OutputFiles {
  public:
    explicit OutputFiles(std::string base) : base_(std::move(base)) {}

    [[nodiscard]] const std::string& base() const { return base_; }
    [[nodiscard]] std::string log() const { return base_ + ".log"; }
    [[nodiscard]] std::string sampleMap() const { return base_ + ".map"; }
    [[nodiscard]] std::string partialMap() const { return base_ + "_PartialMap.txt"; }
    [[nodiscard]] std::string missingSamples() const { return base_ + "_Missing.txt"; }
    [[nodiscard]] std::string oversizeSamples() const { return base_ + "_excd.txt"; }
    [[nodiscard]] std::string notMapped() const { return base_ + "_NotMapped.txt"; }
    // The program report without its ".txt"/".tsv".
    [[nodiscard]] std::string programReportBase() const { return base_ + "_Midi"; }
    // The NAND report of a NAND type; empty without one.
    [[nodiscard]] std::string nandReport(int nandType) const;
    // The binary files without ".bin": the samples-only image is "_PCM".
    [[nodiscard]] std::string binaryBase(const CompileSettings& settings) const;

    // The outputs of an earlier run that stage 1 deletes: the soundbank, the log, the program report, the
    // NAND report of the bank's "TargetMemory" and, unless it is read now, the sample map.
    [[nodiscard]] std::vector<std::string> earlierOutputs(const std::string& targetMemory,
                                                          const CompileSettings& settings) const;

  private:
    std::string base_;
};

} // namespace vtb

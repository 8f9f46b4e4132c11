/*
 * Derives the output names that need a choice: the NAND report from the NAND type, the binary base
 * from the compile mode, and the list of earlier outputs to delete.
 */
#include "compiler/OutputFiles.h"

#include "compiler/CompileSettings.h"

namespace vtb {

std::string OutputFiles::nandReport(int nandType) const {
    if (nandType == nand2k)
        return base_ + "_NDF2k.tsv";
    if (nandType == nand4k)
        return base_ + "_NDF4k.tsv";
    // Any other NAND type, such as none, gives an empty name.
    return {};
}

std::string OutputFiles::binaryBase(const CompileSettings& settings) const {
    return settings.compileMode == compileSamples ? base_ + "_PCM" : base_;
}

std::vector<std::string> OutputFiles::earlierOutputs(const std::string& targetMemory,
                                                     const CompileSettings& settings) const {
    std::vector<std::string> files = {base_ + ".bin", log(), programReportBase() + ".txt",
                                      programReportBase() + ".tsv"};
    // The memory text decides, whatever the target: an old NAND report of the bank goes.
    if (targetMemory == "NAND 2k")
        files.push_back(nandReport(nand2k));
    else if (targetMemory == "NAND 4k")
        files.push_back(nandReport(nand4k));
    // A parameters-only compilation keeps the map, because stage 3 reads it.
    if (settings.compileMode != compileParameters)
        files.push_back(sampleMap());
    return files;
}

} // namespace vtb

#pragma once
// The check of an SNDF soundbank stored in NAND flash: a sample whose splits use it with different
// start or loop points can be page-aligned for one use only. The check lists the uses of every such
// sample and tags the ones whose positions break the chip's page rules.

#include <string>

namespace vtb {

class CompilationRecord;
class DirectoryList;

enum class NandPlayback {
    // Nothing to report, or the bank is not an SNDF bank in NAND flash.
    clean,
    // Some sample is used with different start or loop points; no use breaks a page rule.
    differentUses,
    // A use breaks a page rule, or a sample was never placed.
    pageRuleBroken,
};

// Checks the placed samples of `record` for `targetId` and `nandType`, appending the report to `report`
// when given (the result is the same without it). `instrumentDirectories` names the directories of
// the instrument entries.
[[nodiscard]] NandPlayback checkNandPlayback(const CompilationRecord& record, int targetId, int nandType,
                                             const DirectoryList& instrumentDirectories, std::string* report);

} // namespace vtb

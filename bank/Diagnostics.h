#pragma once
// What a compilation has to tell the designer: its issue, information and NAND message lists and the
// notes of the adaptation to the target, which the logs and reports print.

#include "platform/MessageList.h"

#include <string>
#include <vector>

namespace vtb {

// Lines printed as blocks, every line in the order it was added. The adaptation notes of one instrument
// start with its name and indent the lines after the first, so two instruments can add the same
// indented line: merging repeats would take a line out of the second instrument's block.
class LineList {
  public:
    void add(std::string line) { lines_.push_back(std::move(line)); }
    [[nodiscard]] int count() const { return static_cast<int>(lines_.size()); }
    [[nodiscard]] bool empty() const { return lines_.empty(); }
    [[nodiscard]] const std::vector<std::string>& texts() const { return lines_; }

  private:
    std::vector<std::string> lines_;
};

struct Diagnostics {
    // Problems that stop the compilation at its next checkpoint.
    MessageList issues;
    MessageList information;
    // Lines of the NAND flash report.
    MessageList nandLines;

    // Notes of the adaptation to the target. Format notes only inform; compatibility issues ask the
    // designer to work on an instrument. The log prints compatibility issues as its non-compatibility
    // reports and format notes as its format-compatibility issues.
    LineList formatNotes;
    int formatNoteCount = 0;
    // Instruments that added a format note.
    int formatNoteInstruments = 0;
    LineList compatibilityIssues;
    int compatibilityIssueCount = 0;
    // Every line of the adaptation's details of the instruments concerned.
    LineList conversionDetails;
    int conversionDetailInstruments = 0;
};

} // namespace vtb

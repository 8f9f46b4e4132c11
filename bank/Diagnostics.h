#pragma once
// What a compilation has to tell the designer: its issue, information and NAND message lists and the
// notes of the adaptation to the target, which the logs and reports print.

#include <string>
#include <vector>

namespace vtb {

// One list of messages, in the order they were added.
class MessageList {
  public:
    void add(std::string text) { texts_.push_back(std::move(text)); }
    [[nodiscard]] int count() const { return static_cast<int>(texts_.size()); }
    [[nodiscard]] bool empty() const { return texts_.empty(); }
    [[nodiscard]] const std::vector<std::string>& texts() const { return texts_; }

  private:
    std::vector<std::string> texts_;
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
    MessageList formatNotes;
    int formatNoteCount = 0;
    // Instruments that added a format note.
    int formatNoteInstruments = 0;
    MessageList compatibilityIssues;
    int compatibilityIssueCount = 0;
    // Every line of the adaptation's details of the instruments concerned.
    MessageList conversionDetails;
    int conversionDetailInstruments = 0;
};

} // namespace vtb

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

    // Notes of the adaptation to the target: notes that only inform, and notes that ask the designer to
    // work on an instrument.
    int informativeNoteCount = 0;
    int workNoteCount = 0;
    // Texts of the adaptation that the log prints.
    MessageList nonCompatibilityReports;
    MessageList formatCompatibilityIssues;
    int formatCompatibilityInstrumentCount = 0;
    MessageList conversionDetails;
    int conversionDetailsInstrumentCount = 0;
};

} // namespace vtb

#pragma once
// One fraction 0..1 for a whole compilation, from the stage it is in and the progress value the stage
// reports. Stages are weighted by the share of a compilation's time they usually take, and the fraction
// never goes back: a stage whose own value falls, or a stage that is skipped, leaves it where it was.

#include <optional>
#include <string_view>

namespace vtb::cli {

// What the stage numbered `stage` (0..10) does, in words ("placing samples"); empty for another number.
[[nodiscard]] std::string_view stageDescription(int stage);

class OverallProgress {
  public:
    // Takes one reading of the compilation's stage and progress value (a stage of -1, or another
    // number outside 0..10, means no compilation is running and changes nothing). The new fraction.
    double update(int stage, double stageProgress);
    // The compilation has finished and generated its soundbank: the fraction becomes 1.
    void complete() { fraction_ = 1.0; }
    [[nodiscard]] double fraction() const { return fraction_; }

  private:
    double fraction_ = 0.0;
    int stage_ = -1;
    // Whether the current stage has reported a value below the top of its band yet.
    bool stageStarted_ = false;
};

// Seconds probably left, from the fraction done and the seconds it took; none while the fraction or
// the time is too small to tell.
[[nodiscard]] std::optional<double> secondsLeft(double fraction, double elapsedSeconds);

} // namespace vtb::cli

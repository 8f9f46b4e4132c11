#include "cli/OverallProgress.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vtb::cli {
namespace {

// One row per stage, in stage order. The progress value the compilation reports is not a fraction of
// the stage: each stage that reports one moves it through its own band of 0..1 (the image writer through
// the whole of it), and the other stages leave it where the stage before left it.
struct StageRow {
    std::string_view description;
    // The stage's share of a compilation's time: between what a bank of many long samples and a bank
    // of many short ones spend in it.
    double weight;
    // The band the stage's value moves through; equal ends: the stage reports none.
    double bandLow;
    double bandHigh;
    // The stage sets its value to the top of the band before its own work reports from the bottom.
    bool opensFull;
};

// clang-format off
constexpr std::array<StageRow, 11> stageRows{{
    // description                    weight  band low  band high  opens full
    {"reading the bank",              0.01,   0.0,      0.0,       false},
    {"reading the drumsets",          0.01,   0.0,      0.2,       false},
    {"reading the instrument list",   0.01,   0.2,      0.4,       false},
    {"loading instruments",           0.25,   0.4,      0.6,       false},
    {"setting up the image",          0.01,   0.0,      0.0,       false},
    {"reserving the header",          0.01,   0.0,      0.0,       false},
    {"placing samples",               0.35,   0.6,      0.8,       false},
    {"checking samples",              0.01,   0.0,      0.0,       false},
    {"compiling instruments",         0.22,   0.8,      1.0,       false},
    {"writing the image",             0.12,   0.0,      1.0,       true},
    // Storing the compiled sizes takes no time worth showing: reaching it is reaching the end.
    {"updating sizes",                0.00,   0.0,      0.0,       false},
}};
// clang-format on

constexpr double totalWeight() {
    double total = 0.0;
    for (const StageRow& row : stageRows)
        total += row.weight;
    return total;
}
static_assert(totalWeight() > 0.999 && totalWeight() < 1.001, "stage weights must add up to 1");

constexpr double stageStart(std::size_t stage) {
    double start = 0.0;
    for (std::size_t before = 0; before < stage; ++before)
        start += stageRows[before].weight;
    return start;
}

} // namespace

std::string_view stageDescription(int stage) {
    if (stage < 0 || stage >= static_cast<int>(stageRows.size()))
        return {};
    return stageRows[static_cast<std::size_t>(stage)].description;
}

double OverallProgress::update(int stage, double stageProgress) {
    if (stage < 0 || stage >= static_cast<int>(stageRows.size()))
        return fraction_;
    if (stage != stage_) {
        stage_ = stage;
        stageStarted_ = false;
    }
    const std::size_t index = static_cast<std::size_t>(stage);
    const StageRow& row = stageRows[index];
    double within = 0.0;
    if (row.bandHigh > row.bandLow && std::isfinite(stageProgress)) {
        within = std::clamp((stageProgress - row.bandLow) / (row.bandHigh - row.bandLow), 0.0, 1.0);
        if (within < 1.0)
            stageStarted_ = true;
        else if (row.opensFull && !stageStarted_)
            within = 0.0;
    }
    // Divided by the sum taken in the same order as the starts, the last stage starts at exactly 1.
    const double reading = std::min((stageStart(index) + row.weight * within) / totalWeight(), 1.0);
    fraction_ = std::max(fraction_, reading);
    return fraction_;
}

std::optional<double> secondsLeft(double fraction, double elapsedSeconds) {
    // Below these the rate of the first moments says little about the rest.
    constexpr double minimumFraction = 0.05;
    constexpr double minimumSeconds = 1.0;
    if (!(fraction >= minimumFraction) || !(elapsedSeconds >= minimumSeconds))
        return std::nullopt;
    if (fraction >= 1.0)
        return 0.0;
    return elapsedSeconds * (1.0 - fraction) / fraction;
}

} // namespace vtb::cli

// The one fraction vtbc shows for a whole compilation: never back, whatever the stages report, and 1 at
// the end of a real compilation sampled from another thread.

#include "cli/OverallProgress.h"
#include "compiler/CompileService.h"
#include "e2e/BankFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace vtb::test {
namespace {

using Reading = std::pair<int, double>;

// Feeds the readings in order to a fresh OverallProgress and returns its final fraction, so every
// history is judged from a clean start.
double fractionAfter(const std::vector<Reading>& readings) {
    cli::OverallProgress progress;
    for (const auto& [stage, value] : readings)
        progress.update(stage, value);
    return progress.fraction();
}

// same demands equal fractions, and ahead demands that the history's fraction is strictly greater
// than the reference's.
enum class Relation { same, ahead };

struct HistoryCase {
    const char* what;
    std::vector<Reading> history;
    Relation relation;
    std::vector<Reading> reference;
};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Each case sets a history against a shorter reference history. Stage numbers run from 0 to 10,
// and -1 with value -1 stands for no compilation running.
const HistoryCase historyCases[] = {
    {"a stage's value going back keeps the fraction", {{3, 0.5}, {3, 0.45}}, Relation::same, {{3, 0.5}}},
    {"a stage moves the fraction through its band", {{3, 0.5}}, Relation::ahead, {{3, 0.45}}},
    {"a value left by the stage before counts as none", {{3, 0.6}, {4, 0.6}}, Relation::same, {{4, 0.0}}},
    {"the next stage is ahead of the last value of the one before", {{3, 0.6}, {4, 0.6}}, Relation::ahead,
     {{3, 0.59}}},
    {"a skipped stage leaves no gap behind", {{6, 0.7}, {9, 1.0}}, Relation::same, {{9, 0.0}}},
    {"the image writer opening full is not the writing done", {{8, 1.0}, {9, 1.0}}, Relation::same, {{9, 0.0}}},
    {"the image writer's own value moves the fraction", {{9, 1.0}, {9, 0.5}}, Relation::ahead, {{9, 0.0}}},
    {"the image writer finishing ends the compilation", {{9, 1.0}, {9, 0.5}, {9, 1.0}}, Relation::same, {{10, 1.0}}},
    {"no compilation running changes nothing", {{3, 0.5}, {-1, -1.0}}, Relation::same, {{3, 0.5}}},
    {"a stage number out of range changes nothing", {{3, 0.5}, {11, 0.5}}, Relation::same, {{3, 0.5}}},
    {"a value that is not a number counts as none", {{2, notANumber}}, Relation::same, {{2, 0.0}}},
    {"an earlier stage read late does not pull back", {{8, 0.9}, {3, 0.5}}, Relation::same, {{8, 0.9}}},
};

TEST(OverallProgressTest, HistoriesCompareAsExpected) {
    for (const HistoryCase& c : historyCases) {
        // Labels any failure with the case's text.
        SCOPED_TRACE(c.what);
        const double fraction = fractionAfter(c.history);
        const double reference = fractionAfter(c.reference);
        if (c.relation == Relation::same)
            EXPECT_DOUBLE_EQ(fraction, reference);
        else
            EXPECT_GT(fraction, reference);
    }
}

TEST(OverallProgressTest, RunsFromZeroToExactlyOne) {
    // No readings and stage 0 at 0 both give exactly 0, and stage 10 complete gives exactly 1.
    // These are compared exactly, not approximately.
    EXPECT_EQ(fractionAfter({}), 0.0);
    EXPECT_EQ(fractionAfter({{0, 0.0}}), 0.0);
    EXPECT_EQ(fractionAfter({{10, 1.0}}), 1.0);
}

TEST(OverallProgressTest, EveryStageIsDescribed) {
    // Stages 0 to 10 each have a description, and numbers outside that range give an empty one.
    for (int stage = 0; stage <= 10; ++stage)
        EXPECT_FALSE(cli::stageDescription(stage).empty()) << stage;
    EXPECT_TRUE(cli::stageDescription(-1).empty());
    EXPECT_TRUE(cli::stageDescription(11).empty());
}

TEST(OverallProgressTest, EstimatesTheTimeLeftOnceItCanTell) {
    struct Case {
        double fraction;
        double elapsed;
        std::optional<double> left;
    };
    // Where there is an estimate it equals elapsed × (1 − f) / f: 0.5 after 10 s leaves 10 s, and
    // 0.25 after 8 s leaves 24 s. There is none with little done, little time, or a fraction that
    // is not a number.
    const Case cases[] = {
        {0.01, 10.0, std::nullopt}, // too little done to tell the rate
        {0.5, 0.5, std::nullopt},   // too little time
        {0.5, 10.0, 10.0},
        {0.25, 8.0, 24.0},
        {1.0, 10.0, 0.0},
        {notANumber, 10.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " after " << c.elapsed << " s");
        const std::optional<double> left = cli::secondsLeft(c.fraction, c.elapsed);
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            EXPECT_DOUBLE_EQ(*left, *c.left);
        }
    }
}

class OverallProgressOfACompilationTest : public BankFixture {};

// A sampler thread reads the stage and value the whole time; at every message the compiling thread waits
// until the sampler has read once more, so that every stage that speaks is seen, the last one too.
TEST_F(OverallProgressOfACompilationTest, NeverGoesBackAndReachesOne) {
    std::vector<BankEntry> entries;
    // Eight one-shot instruments, each with 150000 16-bit frames of its own repeating ramp.
    for (int instrument = 0; instrument < 8; ++instrument) {
        const std::string name = "tone" + std::to_string(instrument);
        std::vector<std::int16_t> frames(150000);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frames[i] = static_cast<std::int16_t>((i * (7 + instrument)) % 20000);
        writeWav16(name + ".wav", frames);
        writeInstrument("inst", name, {{1, 127, name + ".wav", "Mono", 16, "One shot", 0, 0}});
        entries.emplace_back(name, "inst", instrument, 0);
    }
    writeBank("SNDD", entries);

    std::atomic<bool> done{false};
    std::atomic<long> samplesTaken{0};
    std::vector<double> fractions;
    std::set<int> stagesSeen;
    // fractions and stagesSeen are written only by the sampler and read only after join, so they
    // need no lock.
    std::thread sampler([&] {
        cli::OverallProgress progress;
        while (!done.load()) {
            const int stage = currentJobStage();
            const double value = currentJobProgress();
            // A negative stage means no job is running, and such a reading is skipped.
            if (stage >= 0) {
                fractions.push_back(progress.update(stage, value));
                stagesSeen.insert(stage);
            }
            samplesTaken.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Passed as the message callback, so the compiling thread blocks at each message until the
    // sampler has looped twice more.
    const auto awaitSample = [&samplesTaken](std::string_view) {
        // Two more: the one under way when the message came may have read the stage before it.
        const long target = samplesTaken.load() + 2;
        while (samplesTaken.load() < target)
            std::this_thread::yield();
    };
    const CompileOutcome outcome = compileBankFileForHost(bankPath().c_str(), awaitSample);
    // done is set only after the compilation returns, and join comes before the vectors are read.
    done.store(true);
    sampler.join();

    ASSERT_TRUE(outcome.generated) << outcome.messages;
    ASSERT_FALSE(fractions.empty());
    // A sorted list means the fraction never went back, and the last reading must be exactly 1.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(fractions.back(), 1.0);
    // These stages must each have been sampled at least once.
    for (const int stage : {3, 5, 8, 9, 10})
        EXPECT_TRUE(stagesSeen.count(stage) == 1) << "stage " << stage << " never sampled";
    // At least one reading strictly between 0 and 1 shows that progress was seen midway, not only
    // at the ends.
    EXPECT_TRUE(std::any_of(fractions.begin(), fractions.end(), [](double f) { return f > 0.0 && f < 1.0; }));
}

} // namespace
} // namespace vtb::test

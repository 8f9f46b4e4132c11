// The status and abort calls must be safe from another thread at any time, also while veltoCompile
// publishes, runs and destroys its job. Run under ThreadSanitizer this proves the scheme race-free.

#include "include/vtblib.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(EntryRaceTest, StatusCallsDuringManyCompilationsSeeConsistentAnswers) {
    vtb::test::ScratchDirectory scratch;
    const std::string bank = scratch.write("bank.vtb", R"(<soundbank Version="1.05" TargetFormat="SNDF">
  <InstrumentList MultiSelection="0"><Instrument Name="none" Path="." Active="1"/></InstrumentList>
  <DrumsetList MultiSelection="0"/></soundbank>)");
    const std::string notABank = scratch.write("junk.vtb", "junk");

    std::atomic<bool> done{false};
    std::atomic<long> badAnswers{0};
    std::atomic<long> queriesWhileRunning{0};

    std::thread poller([&] {
        while (!done.load()) {
            const double progress = veltoGetProgress();
            const int stage = veltoGetStage();
            const int finalStage = veltoGetFinalStageNb();
            veltoAbortCompilation();
            if (!(progress == -1.0 || (progress >= 0.0 && progress <= 1.0)))
                ++badAnswers;
            if (stage < -1 || stage > 10)
                ++badAnswers;
            if (finalStage != -1 && finalStage != 10)
                ++badAnswers;
            if (finalStage == 10)
                ++queriesWhileRunning;
        }
    });

    constexpr int compilations = 300;
    for (int i = 0; i < compilations; ++i) {
        EXPECT_FALSE(veltoCompile((i % 3 == 0 ? notABank : bank).c_str()));
    }
    done.store(true);
    poller.join();

    EXPECT_EQ(badAnswers.load(), 0);
    EXPECT_EQ(veltoGetFinalStageNb(), -1);
    // Not asserted: how many queries landed inside a compilation depends on scheduling.
    RecordProperty("queriesWhileRunning", static_cast<int>(queriesWhileRunning.load()));
}

} // namespace

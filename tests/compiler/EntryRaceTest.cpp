// The status and abort calls must be safe from another thread at any time, also while veltoCompile
// publishes, runs and destroys its job; and a compilation that loads and compiles instruments in two
// sessions at once shares their sample pool safely. Run under ThreadSanitizer this proves the schemes
// race-free.

#include "include/vtblib.h"

#include "loading/LoadingTestSupport.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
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

// Eight instruments over three samples, some shared: the instrument stages compile two instruments at a
// time and both read the pool the first one fills.
TEST(EntryRaceTest, InstrumentsCompiledInTwoSessionsShareTheirSamplesSafely) {
    vtb::test::ScratchDirectory scratch;
    for (const char* name : {"A.wav", "B.wav", "C.wav"})
        scratch.write(std::string("samples/") + name, vtb::test::silentPcm16Wav(4000, {}, 48000));
    std::string list;
    for (int index = 0; index < 8; ++index) {
        const std::string name = "I" + std::to_string(index);
        const std::string layers =
            vtb::test::layerXml(vtb::test::sampleSplitXml("samples", index % 2 == 0 ? "A.wav" : "B.wav", 1, 60) +
                                vtb::test::sampleSplitXml("samples", index < 4 ? "C.wav" : "A.wav", 61, 127));
        scratch.write(name + ".vti", vtb::test::instrumentXml(layers));
        list += "<Instrument Name=\"" + name + "\" Path=\".\" Program=\"" + std::to_string(index) +
                "\" Variation=\"0\" Active=\"1\"/>";
    }
    const std::string bank = scratch.write(
        "bank.vtb", "<soundbank Version=\"1.05\" TargetFormat=\"SNDF\" StartAddress=\"80000\">"
                    "<InstrumentList MultiSelection=\"0\">" + list +
                        "</InstrumentList><DrumsetList MultiSelection=\"0\"/></soundbank>");
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(veltoCompile(bank.c_str())) << scratch.read("bank.log");
}

} // namespace

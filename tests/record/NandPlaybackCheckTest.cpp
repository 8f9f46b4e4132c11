#include "compiler/record/NandPlaybackCheck.h"

#include "RecordTestSupport.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb::test {
namespace {

constexpr const char* heading2k = "Checking NandFlash 2k playback issue for following instrument using same sample\n"
                                  "---------------------------\n"
                                  "Wav path\tWav name\tVTI path\tVTI name\tStatus\tWvstart\tLpStart\tLpEnd\tchannel\t"
                                  "NoteS\tNoteE\tVelS\tVelE\n";

struct Use {
    const char* loopType;
    const char* sampleStart;
    const char* loopStart;
    const char* loopEnd;
    const char* minVel = "1";
    const char* maxVel = "127";
};

// One instrument "Lead" in /lib whose splits all play s.wav from /s with the given points.
class NandPlaybackCheckTest : public ::testing::Test {
  protected:
    void record(const std::vector<Use>& uses) {
        instrumentDirectories.add("/lib");
        std::vector<InstrumentSummarySplit> splits;
        for (const Use& use : uses) {
            std::string notes[2] = {"0", "127"};
            std::string velocities[2] = {use.minVel, use.maxVel};
            splits.push_back(sampleSplit(notes, velocities, "s.wav", "/s", "Mono", "16", use.loopType,
                                         use.sampleStart, use.loopStart, use.loopEnd, "0"));
        }
        document.layers = {splits};
        entry = entryFor(&entry, "Lead", 0, 0, 0);
        table.setDocument(&document);
        ASSERT_EQ(table.addInstrument(&entry, false), 0);
    }

    void place(std::int64_t address) { table.setPlaced("/s", "s.wav", 2, address, 0); }

    NandPlayback check(int nandType = nand2k) {
        return checkNandPlayback(table, targetSNDF, nandType, instrumentDirectories, &report);
    }

    DirectoryList instrumentDirectories;
    InstrumentSummary document;
    RecordedEntry entry;
    CompilationRecord table;
    std::string report;
};

std::string row(const std::string& status, const std::string& points, const std::string& velocities = "") {
    return "/s\ts.wav\t/lib\tLead\t" + status + "\t" + points + "\t \t0\t127" + velocities + "\n";
}

TEST_F(NandPlaybackCheckTest, OnlySndfBanksInNandFlashAreChecked) {
    record({{"Forward", "0", "500", "1100"}, {"Forward", "0", "500", "1023"}});
    place(1000);
    report = "earlier";
    EXPECT_EQ(checkNandPlayback(table, targetSNDD, nand2k, instrumentDirectories, &report), NandPlayback::clean);
    EXPECT_EQ(checkNandPlayback(table, targetSNDF, nandNone, instrumentDirectories, &report), NandPlayback::clean);
    EXPECT_EQ(report, "earlier");
}

TEST_F(NandPlaybackCheckTest, UsesWithTheSamePointsAreNotListed) {
    // The loop 1500..2100 crosses a page and ends far from a half-page end, but all three uses agree.
    record({{"Forward", "0", "500", "1100"}, {"Forward", "0", "500", "1100"}, {"Forward", "0", "500", "1100"}});
    place(1000);
    EXPECT_EQ(check(), NandPlayback::clean);
    EXPECT_EQ(report, "");
}

TEST_F(NandPlaybackCheckTest, DifferentLoopEndsAreListedAndFineWhenNoRuleIsBroken) {
    // Loops 1000..1010 and 1000..1020 stay within the first page.
    record({{"Forward", "0", "0", "10"}, {"Forward", "0", "0", "20", "10", "100"}});
    place(1000);
    EXPECT_EQ(check(), NandPlayback::differentUses);
    EXPECT_EQ(report, std::string(heading2k) + row("  <>  ", "0\t0\t10") + row("  <>  ", "0\t0\t20", "\t10\t100") +
                          "\nOK.\n");
}

TEST_F(NandPlaybackCheckTest, PageCrossingLoopThatEndsOffAHalfPageIsTagged) {
    // NAND 2k: the loop 1500..2100 crosses from page 1 into page 2; 1500 mod 1024 = 476 is in the first
    // half (no _LpS) and 2100 mod 512 = 52 is below 487 (_LpE). The loop 1500..2023 stays in page 1.
    record({{"Forward", "0", "500", "1100"}, {"Forward", "0", "500", "1023"}});
    place(1000);
    EXPECT_EQ(check(), NandPlayback::pageRuleBroken);
    EXPECT_EQ(report, std::string(heading2k) + row("*ISSUE*_LpE", "0\t500\t1100") + row("  <>  ", "0\t500\t1023") +
                          "\nOnly one split must be edited (tagged with *ISSUE*).\n");
}

TEST_F(NandPlaybackCheckTest, OneShotsShowNoLoopStartAndAreNeverTaggedForTheirLoop) {
    // With NAND 4k the start at 2030 lies in the last 24 words of the page and the span runs on: _WS for
    // both. The loop 2040..5000 crosses pages, starts in the second half of its page (_LpS) and ends
    // 904 words into a half page (_LpE); the one-shot's loop points are not looked at.
    record({{"One shot", "30", "40", "3000"}, {"Forward", "30", "40", "3000"}});
    place(2000);
    EXPECT_EQ(check(nand4k), NandPlayback::pageRuleBroken);
    const std::string heading4k = std::string(heading2k).replace(19, 2, "4k");
    EXPECT_EQ(report, heading4k + row("*ISSUE*_WS", "30\tx\t3000") + row("*ISSUE*_WS_LpS_LpE", "30\t40\t3000") +
                          "\nTotal of 2 splits must be edited (tagged with *ISSUE*).\n");
}

TEST_F(NandPlaybackCheckTest, AnUnplacedSampleIsAnIssue) {
    record({{"Forward", "0", "0", "10"}});
    EXPECT_EQ(check(), NandPlayback::pageRuleBroken);
    EXPECT_EQ(report, "/s\ts.wav\t/lib\tLead\tISSUE*NOT MAPPED\nOnly one split must be edited (tagged with *ISSUE*).\n");
}

} // namespace
} // namespace vtb::test

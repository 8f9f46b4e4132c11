// Bank lists compiled end to end: converted on loading, through the library's entry point and through
// vtbc, with the drumset block's key range reaching the drumset checks.

#include "BankFixture.h"

#include "include/vtblib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

// Each test starts from the same scratch files: SetUp writes one sample and three instruments, and
// writeList then writes a bank list that points at them.
class LegacyListTest : public BankFixture {
  protected:
    // The ramp runs from -3000 to 3300 in steps of 100 over 64 frames. A single one-shot split on
    // it serves the piano, the kick and the snare alike.
    void SetUp() override {
        std::vector<std::int16_t> ramp;
        for (int frame = 0; frame < 64; ++frame)
            ramp.push_back(static_cast<std::int16_t>(100 * frame - 3000));
        writeWav16("tone.wav", ramp);
        const std::vector<SplitSetup> splits{{1, 127, "tone.wav", "Mono", 16, "One shot", 0, 0}};
        writeInstrument("inst", "piano", splits);
        writeInstrument("drums", "kick", splits);
        writeInstrument("drums", "snare", splits);
    }

    // A list of one instrument and a drumset block of two drums on the given key range.
    std::string writeList(int startKey, int endKey, const std::string& extraLines = "") const {
        return scratch.write("bank.vtl", "; a bank list\n"
                                         "$format SNDD\n"
                                         "$startaddress 0x80000\n"
                                         "$ins inst/piano.vti, 0, 0, [Piano]\n"
                                         "$drm Kit, 0, 0, " +
                                             std::to_string(startKey) + ", " + std::to_string(endKey) +
                                             "\n"
                                             "\t$ins drums/kick.vti, 35, Kicks\n"
                                             "\t$ins drums/snare.vti\n"
                                             "$end\n" +
                                             extraLines);
    }
};

TEST_F(LegacyListTest, ListCompilesLikeTheBankItStandsFor) {
    const std::string list = writeList(35, 36);
    // veltoCompile takes the list path, converts it to bank.vtb and Kit.vtd, and then compiles
    // them.
    ASSERT_TRUE(veltoCompile(list.c_str())) << output(".log");
    EXPECT_TRUE(std::filesystem::exists(scratch.file("bank.vtb")));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("Kit.vtd")));
    EXPECT_NE(output(".log").find("Bank list " + list + " converted: 1 instrument(s), 1 drumset(s)."),
              std::string::npos)
        << output(".log");
    const std::vector<std::uint16_t> fromList = binaryWords();
    ASSERT_FALSE(fromList.empty());

    // The same bank written as documents by hand (its drumset spans the keys its drums use).
    writeDrumset("Kit", {{"kick", 35, "Kicks"}, {"snare", 36, ""}}, {"Kicks"});
    writeBank("SNDD", {{"piano", "inst", 0, 0, "[Piano]"}}, {{"Kit", "drums", 0, 0}});
    ASSERT_TRUE(compile()) << output(".log");
    // Equal words show that the conversion adds nothing of its own to the image.
    EXPECT_EQ(binaryWords(), fromList);
}

struct KeyRangeCase {
    int startKey;
    int endKey;
    std::string issue;
};

TEST_F(LegacyListTest, BlockKeyRangeIsCheckedByTheDrumset) {
    // A start key above the end key is rejected outright. A 35-35 block is accepted by the
    // conversion, but the drumset check then rejects the snare's key 36 as outside it.
    const std::vector<KeyRangeCase> cases{
        {40, 35, "(Kit) is an invalid drumset definition (key range: 40 > 35 ?!?)"},
        {35, 35, "Instrument 'snare' has no valid KeyNote (36) in drumset 'Kit'"},
    };
    for (const KeyRangeCase& range : cases) {
        // Both are removed so each case starts without the converted bank and drumset left by the
        // previous case.
        std::filesystem::remove(scratch.file("bank.vtb"));
        std::filesystem::remove(scratch.file("Kit.vtd"));
        const std::string list = writeList(range.startKey, range.endKey);
        EXPECT_FALSE(veltoCompile(list.c_str())) << range.issue;
        EXPECT_NE(output(".log").find(range.issue), std::string::npos) << output(".log");
    }
}

TEST_F(LegacyListTest, VtbcCompilesAListAndLogsWhatTheConversionIgnored) {
    const std::string list = writeList(35, 40, "$bogus 1\n");
    // The list path is quoted for the shell, and vtbc's own output is discarded, so only the exit
    // code and the log are checked.
    const std::string command = std::string(VTBC_PROGRAM) + " -q '" + list + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << output(".log");
    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_NE(output(".log").find(list + ", line 9: unknown directive \"$bogus\"; line ignored."),
              std::string::npos)
        << output(".log");
}

} // namespace
} // namespace vtb::test

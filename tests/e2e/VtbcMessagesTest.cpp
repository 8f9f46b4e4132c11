// What vtbc tells the user: why a bank could not be compiled (naming the file, with the line and column
// of an XML error), the compilation's messages with --verbose, and what the log holds after a success.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

struct VtbcRun {
    int status = -1;
    std::string out;
    std::string err;
};

class VtbcMessagesTest : public BankFixture {
  protected:
    // Runs vtbc with `arguments` (each quoted for the shell) and collects its exit status and output.
    VtbcRun run(const std::vector<std::string>& arguments) const {
        std::string command = VTBC_PROGRAM;
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " > '" + scratch.file("vtbc.out") + "' 2> '" + scratch.file("vtbc.err") + "'";
        const int result = std::system(command.c_str());
        VtbcRun run;
        run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        run.out = scratch.read("vtbc.out");
        run.err = scratch.read("vtbc.err");
        return run;
    }

    void writeSmallBank() const {
        std::vector<std::int16_t> ramp;
        for (int frame = 0; frame < 64; ++frame)
            ramp.push_back(static_cast<std::int16_t>(100 * frame - 3000));
        writeWav16("tone.wav", ramp);
        writeInstrument("inst", "piano", {{1, 127, "tone.wav", "Mono", 16, "One shot", 0, 0}});
        writeBank("SNDD", {{"piano", "inst", 0, 0}});
    }
};

struct BadBankCase {
    const char* what;
    const char* file;
    // Written as the file's content unless null (the file is then missing).
    const char* content;
    // What vtbc says after the file's path.
    const char* reason;
};

const BadBankCase badBankCases[] = {
    {"missing file", "absent.vtb", nullptr, ": no such file"},
    {"not XML", "notes.vtb", "a shopping list, not a bank\n",
     ": not a valid XML document: line 2, column 1: No document element found"},
    {"truncated bank", "cut.vtb",
     "<?xml version=\"1.0\"?>\n<soundbank Version=\"1.05\" TargetFormat=\"SNDF\">\n  <InstrumentList>",
     ": not a valid XML document: line 3, column 18: Start-end tags mismatch"},
    {"newer version", "newer.vtb",
     "<?xml version=\"1.0\"?>\n<soundbank Version=\"1.06\"><InstrumentList/><DrumsetList/></soundbank>\n",
     ": Software update required: this sound bank was made with a more recent version"},
};

TEST_F(VtbcMessagesTest, BankThatCannotBeLoadedIsExplained) {
    for (const BadBankCase& c : badBankCases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.file(c.file);
        if (c.content != nullptr)
            scratch.write(c.file, c.content);
        const VtbcRun result = run({"-q", path});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("vtbc: " + path + c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.out.find("Compilation failed"), std::string::npos) << result.out;
        const std::string log = std::filesystem::path(path).replace_extension(".log").string();
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

TEST_F(VtbcMessagesTest, VerboseShowsTheStagesAsTheyCome) {
    writeSmallBank();
    const VtbcRun result = run({"--verbose", bankPath()});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    std::size_t from = 0;
    for (const std::string& message : {"Compiling " + bankPath() + "...\n", std::string("Analyzing instruments...\n"),
                                       std::string("Reading instrument definition ...\n"),
                                       std::string("Generating soundbank ...\n"), std::string("Compilation done.")}) {
        from = result.out.find(message, from);
        ASSERT_NE(from, std::string::npos) << message << " missing or out of order in:\n" << result.out;
    }
    // The last message does not end its line; the result starts one of its own.
    EXPECT_NE(result.out.find("Compilation done.\nCompilation completed successfully\n"), std::string::npos)
        << result.out;
}

TEST_F(VtbcMessagesTest, QuietRunPrintsNoStageMessages) {
    writeSmallBank();
    const VtbcRun result = run({"-q", bankPath()});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("Analyzing instruments"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(VtbcMessagesTest, SuccessCountsWhatTheLogHolds) {
    writeSmallBank();
    // Converting the list adds two information lines to the log: the line it ignored and the conversion.
    const std::string list = scratch.write("bank.vtl", "$format SNDD\n"
                                                       "$ins inst/piano.vti, 0, 0\n"
                                                       "$bogus\n");
    std::filesystem::remove(bankPath());
    const VtbcRun result = run({"-q", list});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Compilation completed successfully\n0 warnings, 2 notes: see " + base() + ".log\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(output(".log").find("2 information messages about soundbank"), std::string::npos) << output(".log");
}

} // namespace
} // namespace vtb::test

// Compiling never changes an input: every file of the demo bank is byte-identical and keeps its
// modification time after compilations for several targets, which write derived sample files beside
// the samples. New files are only the outputs named after the bank and those derived files.

#include "compiler/CompileService.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

namespace fs = std::filesystem;

struct FileState {
    std::string content;
    fs::file_time_type written;
};

std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::map<std::string, FileState> snapshot(const fs::path& root) {
    std::map<std::string, FileState> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().string()] = {contentOf(entry.path()), entry.last_write_time()};
    return files;
}

bool isDerivedSample(const std::string& path) {
    for (const char* ending : {".unwrapped.wav", ".extended.wav", ".zeropadded.wav"})
        if (path.size() > std::string(ending).size() && path.ends_with(ending))
            return true;
    return false;
}

void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = contentOf(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class InputsUnchangedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(InputsUnchangedTest, CompilingTheDemoBankChangesNoInput) {
    ScratchDirectory scratch;
    const fs::path demo = scratch.file("demo");
    fs::copy(VTB_SOURCE_DIR "/examples/demo", demo, fs::copy_options::recursive);
    const std::string command = std::string(VTB_DEMO_SAMPLES_TOOL) + " '" + (demo / "samples").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path bank = demo / "demo.vtb";
    replaceIn(bank, "TargetFormat=\"SNDF\"", std::string("TargetFormat=\"") + GetParam() + "\"");
    // Splits that the targets cannot play as they are: an alternating loop, a short loop and a one-shot
    // that ends before its sample does, so that derived sample files are written.
    replaceIn(demo / "instruments/SineLead.vti", "LoopType=\"Forward\"", "LoopType=\"Alternate\"");
    replaceIn(demo / "instruments/SquareBass.vti", "LoopEnd=\"4363\"", "LoopEnd=\"2200\"");
    replaceIn(demo / "drums/Kick.vti", "LoopEnd=\"5999\"", "LoopEnd=\"3000\"");
    for (const char* output : {"demo.bin", "demo.log", "demo_ins.txt"})
        fs::remove(demo / output);

    const std::map<std::string, FileState> before = snapshot(demo);
    ASSERT_TRUE(compileBankFile(bank.string().c_str()));
    // A second compilation reuses what the first one derived.
    ASSERT_TRUE(compileBankFile(bank.string().c_str()));

    const std::map<std::string, FileState> after = snapshot(demo);
    for (const auto& [path, state] : before) {
        SCOPED_TRACE(path);
        const auto found = after.find(path);
        ASSERT_NE(found, after.end());
        EXPECT_TRUE(found->second.content == state.content);
        EXPECT_TRUE(found->second.written == state.written);
    }
    const std::string outputs = (demo / "demo").string();
    int derived = 0;
    for (const auto& [path, state] : after) {
        if (before.count(path) != 0)
            continue;
        derived += isDerivedSample(path) ? 1 : 0;
        EXPECT_TRUE(path.starts_with(outputs) || isDerivedSample(path)) << "unexpected new file " << path;
    }
    EXPECT_GT(derived, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, InputsUnchangedTest, ::testing::Values("SNDF", "SNDD", "SNDA"));

} // namespace
} // namespace vtb::test

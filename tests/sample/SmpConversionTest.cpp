/*
 * Tests convertSmpToWav on ".SMP" files written into a scratch directory, checking three things:
 * the WAV it writes beside each input byte for byte, its result code, and its problem text. Result
 * 1 means a WAV was written, 2 means an existing WAV was left alone, and 0 means a refusal or
 * failure, after which no WAV file may remain. The output takes the input's name with a ".wav"
 * extension, whatever the case of ".SMP". The fixture gives each test its own ScratchDirectory.
 */
#include "sample/SmpConversion.h"

#include "support/ScratchDirectory.h"
#include "support/SmpFiles.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <vector>

#include <sys/resource.h>

namespace vtb {
namespace {

using test::hex;
using test::smpFile;

class SmpConversionTest : public ::testing::Test {
protected:
    test::ScratchDirectory scratch;
};

// A rate of 250000 is written as 48000 Hz, and the sampler period follows the written rate: 1e9 /
// 48000 = 20833 ns, stored as 0x5161.
TEST_F(SmpConversionTest, UnloopedSampleWithTooHighRate) {
    const std::string path = scratch.write("Voice.SMP", smpFile(10, 100, 0, 60, 250000));
    ASSERT_EQ(convertSmpToWav(path).result, 1);
    const std::string expected = hex(
        "52494646 56000000 57415645"                                     // RIFF, 2n + 80, WAVE
        "666d7420 10000000 0100 0100 80bb0000 00770100 0200 1000"        // fmt: PCM mono 48000 Hz, 96000 B/s
        "64617461 06000000 0100 feff 3412"                               // data: the three samples
        "736d706c 24000000 00000000 00000000 61510000 3c000000"          // smpl 36: period 20833 ns, note 60
        "00000000 00000000 00000000 00000000 00000000");                 // no loops
    EXPECT_EQ(scratch.read("Voice.wav"), expected);
}

// Loop mode 2 with bounds 10 and 100 gives one loop of type 1 from 11 to 99. The period is 1e9 /
// 22050 = 45351 ns, stored as 0xB127.
TEST_F(SmpConversionTest, LoopedSampleGetsALoopRecord) {
    const std::string path = scratch.write("lower.smp", smpFile(10, 100, 2, 72, 22050));
    ASSERT_EQ(convertSmpToWav(path).result, 1);
    const std::string expected = hex(
        "52494646 6e000000 57415645"                                     // RIFF, 2n + 104, WAVE
        "666d7420 10000000 0100 0100 22560000 44ac0000 0200 1000"        // fmt: 22050 Hz, 44100 B/s
        "64617461 06000000 0100 feff 3412"
        "736d706c 3c000000 00000000 00000000 27b10000 48000000"          // smpl 60: period 45351 ns, note 72
        "00000000 00000000 00000000 01000000 00000000"                   // one loop
        "00000000 01000000 0b000000 63000000 00000000 00000000");       // type M-1, start L1+1, end L2-1
    EXPECT_EQ(scratch.read("lower.wav"), expected);
}

// Even though the input is a valid three-sample file, result 2 must leave the existing file's four
// bytes untouched.
TEST_F(SmpConversionTest, AnExistingWavFileIsNeverOverwritten) {
    const std::string path = scratch.write("Keep.SMP", smpFile(0, 0, 0, 60, 44100));
    scratch.write("Keep.wav", "mine");
    EXPECT_EQ(convertSmpToWav(path).result, 2);
    EXPECT_EQ(scratch.read("Keep.wav"), "mine");
}

TEST_F(SmpConversionTest, RefusesWhatItCannotConvertAndSaysWhy) {
    const std::string good = smpFile(0, 0, 0, 60, 44100); // three samples
    std::filesystem::create_directory(scratch.file("Folder.SMP"));
    std::string huge = good;
    // Byte 115 is the high byte of the little-endian count at 112, so the count becomes 0x7F000003
    // = 2130706435, the number the expected message reports.
    huge[112 + 3] = '\x7F'; // claims about 2^30 samples
    struct Case {
        std::string path;
        const char* problem;
    };
    const std::vector<Case> cases{
        {"", "it is not a .SMP file"},
        {scratch.file("Folder.SMP"), "it is not a .SMP file"},
        {scratch.write("Other.wav2", good), "it is not a .SMP file"},
        {scratch.file("Missing.SMP"), "the file cannot be opened"},
        // Files shorter than their own layout: nothing is written.
        {scratch.write("Short.SMP", good.substr(0, good.size() - 1)), "it claims 3 samples but holds 2"},
        {scratch.write("Tiny.SMP", good.substr(0, 50)), "it holds 50 bytes, fewer than its header of 116"},
        {scratch.write("Huge.SMP", huge), "it claims 2130706435 samples but holds 3"},
    };
    // Each refusal must give result 0 with the exact problem text, and SCOPED_TRACE names the path
    // of a failing case.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.path);
        const SmpConversion conversion = convertSmpToWav(item.path);
        EXPECT_EQ(conversion.result, 0);
        EXPECT_EQ(conversion.problem, item.problem);
    }
    // Refused inputs, the missing one included, must not leave a WAV file behind.
    for (const char* name : {"Short.wav", "Tiny.wav", "Huge.wav", "Missing.wav"})
        EXPECT_FALSE(std::filesystem::exists(scratch.file(name))) << name;
}

TEST_F(SmpConversionTest, AFailedWriteLeavesNoFile) {
    // 1000 samples: the WAV file would be 2088 bytes (2n + 80 + 8), more than the file-size limit set below.
    std::string big = smpFile(0, 0, 0, 60, 44100);
    // The count field becomes 1000 (0x03E8, little-endian), and 997 more samples of 0x0505 go
    // right after the original three and before the trailer, so the file holds what it claims.
    big.replace(112, 4, std::string("\xE8\x03\0\0", 4));
    big.insert(116 + 6, std::string(2 * 997, '\x05'));
    const std::string path = scratch.write("Long.SMP", big);

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ is ignored so that writing past the limit fails the write instead of ending the test
    // process; the limit and the handler are both restored right after the conversion.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 1000 bytes is below the 2088 bytes the WAV file needs.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = convertSmpToWav(path).result;
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, 0);
    // Whatever was written before the limit was reached must not remain.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("Long.wav")));
    // Without the limit the same file converts.
    EXPECT_EQ(convertSmpToWav(path).result, 1);
    EXPECT_EQ(std::filesystem::file_size(scratch.file("Long.wav")), 2088u);
}

TEST_F(SmpConversionTest, AnOutputThatCannotBeOpenedLeavesNoFile) {
    const std::string path = scratch.write("Voice.SMP", smpFile(0, 0, 0, 60, 44100));
    // The WAV name is taken by a link into a directory that does not exist.
    std::filesystem::create_symlink(scratch.file("no-such-directory/Voice.wav"), scratch.file("Voice.wav"));
    const SmpConversion conversion = convertSmpToWav(path);
    EXPECT_EQ(conversion.result, 0);
    EXPECT_EQ(conversion.problem, "its WAV file '" + scratch.file("Voice.wav") + "' cannot be written");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("no-such-directory")));
}

} // namespace
} // namespace vtb

/*
 * Checks how sample data is read and converted. readSampleFrames turns a WAV file into one vector
 * of left-justified 32-bit values per channel. convertSampleBytes and convertSampleFrames produce
 * 8- or 16-bit output of one channel, as a code selects. normalisePeak shifts frames so that their
 * peak reaches bit 30. Files come from a scratch directory made for each test or from the data
 * directory of the source tree, and the conversion and peak checks are tables run as parameterised
 * tests.
 */
#include "sample/SampleFrames.h"

#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace vtb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Files kept with the sources rather than written per test; the trailing slash lets file names be
// appended directly.
const std::string dataDirectory = std::string(VTB_SOURCE_DIR) + "/tests/sample/data/";

// Copies each float's bit pattern into a 32-bit word with memcpy, so float WAV data can be written
// from readable values; 0.5f, for instance, is stored as the word 0x3F000000.
std::string floats(std::initializer_list<float> values) {
    std::string out;
    for (float value : values) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        test::putU32(out, bits);
    }
    return out;
}

// scratch must stay declared above pcm, because members are built in declaration order and pcm's
// initializer writes into scratch.
class ReadSampleFramesTest : public ::testing::Test {
protected:
    test::ScratchDirectory scratch;
    const std::string pcm = scratch.write(
        "pcm.wav", test::wavFile({1, 1, 16}, test::pcmBytes(16, {0, 1, -1, 32767, -32768, 1000})));
};

// Each 16-bit sample moves to the top half of the word: 1 becomes 0x10000, -32768 becomes INT_MIN
// and 1000 becomes 0x3E80000.
TEST_F(ReadSampleFramesTest, PcmFramesAreLeftJustified32BitValues) {
    const auto frames = readSampleFrames(pcm, 0, 6);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->channels, 1);
    const std::vector<std::int32_t> expected{0, 0x10000, -0x10000, 0x7FFF0000, INT_MIN, 1000 * 0x10000};
    EXPECT_EQ(frames->samples[0], expected);
}

// The pairs are (first frame, count) against a six-frame file. {4, 10} yields only frames 4 and 5;
// a start at or past the end, a negative start or a zero count yields an empty vector, yet the
// read still succeeds.
TEST_F(ReadSampleFramesTest, TheReadIsClippedToTheFramesOfTheFile) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> requests{{4, 10}, {6, 1}, {100, 5}, {-1, 3}, {2, 0}};
    const std::vector<std::vector<std::int32_t>> expected{{INT_MIN, 1000 * 0x10000}, {}, {}, {}, {}};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto frames = readSampleFrames(pcm, requests[i].first, requests[i].second);
        ASSERT_TRUE(frames.has_value());
        EXPECT_EQ(frames->samples[0], expected[i]) << "request " << i;
    }
}

// Values are clamped to -1..1 and scaled by 2147483647. So 0.5 gives 1073741823.5, rounded to
// 1073741824; -2.0 gives -2147483647, not INT_MIN; -0.25 gives -536870911.75, rounded to
// -536870912.
TEST_F(ReadSampleFramesTest, FloatSamplesAreClampedScaledAndRounded) {
    const std::string path =
        scratch.write("float.wav", test::wavFile({3, 1, 32}, floats({0.5f, 1.5f, -2.0f, -0.25f})));
    const auto frames = readSampleFrames(path, 0, 4);
    ASSERT_TRUE(frames.has_value());
    const std::vector<std::int32_t> expected{1073741824, 2147483647, -2147483647, -536870912};
    EXPECT_EQ(frames->samples[0], expected);
}

// Each unsigned byte loses its 0x80 offset and moves to the top byte, so 0x87 gives 7 << 24. The
// frames are interleaved, so samples[0] takes bytes 0 and 2.
TEST_F(ReadSampleFramesTest, StereoEightBitFramesComeOnePerChannel) {
    // The sox file starts with the bytes 80 80 87 88: two frames of unsigned 8-bit stereo.
    const auto frames = readSampleFrames(dataDirectory + "sox_stereo8.wav", 0, 2);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->channels, 2);
    EXPECT_EQ(frames->samples[0], (std::vector<std::int32_t>{0, 7 << 24}));
    EXPECT_EQ(frames->samples[1], (std::vector<std::int32_t>{0, 8 << 24}));
}

// Each of these gives no value at all, whereas an out-of-range request on a good file gives empty
// vectors.
TEST_F(ReadSampleFramesTest, OnlyWavDataIsRead) {
    EXPECT_FALSE(readSampleFrames(dataDirectory + "sox_mono16.aiff", 0, 10).has_value());
    EXPECT_FALSE(readSampleFrames(scratch.file("missing.wav"), 0, 10).has_value());
    EXPECT_FALSE(readSampleFrames(scratch.write("junk.wav", "RIFF\x10\0\0\0WAVEjunk"), 0, 10).has_value());
    EXPECT_FALSE(readSampleFrames(scratch.write("empty.wav", ""), 0, 10).has_value());
}

// One conversion row: code selects the output width and channel, sndb the target's 8-bit form, and
// output is what the front of the buffer must hold afterwards.
struct ConversionCase {
    const char* what;
    int code;
    bool sndb;
    Bytes input;
    Bytes output;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.what; }

class ConvertSampleBytesTest : public ::testing::TestWithParam<ConversionCase> {};

// In the 8-to-16 case each byte has its top bit flipped and becomes the high byte of a
// little-endian word: 0x80 gives 00 00 and 0x01 gives 00 81.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertSampleBytesTest,
    ::testing::Values(
        ConversionCase{"8 to 8, two's complement", 0x00, false, {0x80, 0xFF, 0x00}, {0x00, 0x7F, 0x80}},
        ConversionCase{"8 to 8, SNDB keeps offset binary", 0x00, true, {0x80, 0xFF, 0x00}, {0x80, 0xFF, 0x00}},
        ConversionCase{"8 to 8, right channel", 0x0C, false, {0x10, 0x20, 0x30, 0x40}, {0xA0, 0xC0}},
        ConversionCase{"8 to 8, left channel, SNDB", 0x04, true, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x30}},
        ConversionCase{"8 to 16 grows the buffer", 0x02, false, {0x80, 0x01}, {0x00, 0x00, 0x00, 0x81}},
        ConversionCase{"8 to 16 inverts for SNDB too", 0x06, true, {0x10, 0x20, 0xF0, 0x40}, {0x00, 0x90, 0x00, 0x70}},
        ConversionCase{"16 to 16 mono unchanged", 0x12, false, {0x34, 0x12, 0x78, 0x56}, {0x34, 0x12, 0x78, 0x56}},
        ConversionCase{"16 to 16 right channel", 0x1E, false, {0x01, 0x02, 0x03, 0x04}, {0x03, 0x04}},
        ConversionCase{"24 to 16 left channel", 0x26, false, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x02, 0x03}},
        ConversionCase{"32 to 16", 0x42, false, {0x01, 0x02, 0x03, 0x04}, {0x03, 0x04}},
        ConversionCase{"32 to 8", 0x40, false, {0x01, 0x02, 0x03, 0x84}, {0x84}},
        ConversionCase{"32 to 8, SNDB", 0x40, true, {0x01, 0x02, 0x03, 0x84}, {0x04}},
        ConversionCase{"16 to 8 right channel", 0x1C, false, {0x11, 0x22, 0x33, 0x44}, {0x44}},
        ConversionCase{"24 to 8 mono", 0x20, false, {0x01, 0x02, 0x03, 0x0A, 0x0B, 0x0C}, {0x03, 0x0C}},
        ConversionCase{"trailing partial frame ignored", 0x12, false, {0x01, 0x02, 0x03}, {0x01, 0x02}}));

// The buffer is converted in place and may grow, so only its first output.size() bytes are
// compared. Bit 0x02 of the code means two-byte output, so six bytes of 24-bit stereo give one
// sample.
TEST_P(ConvertSampleBytesTest, ConvertsOneChannel) {
    const ConversionCase& c = GetParam();
    Bytes buffer = c.input;
    const std::size_t bytesPerSample = (c.code & 0x02) ? 2 : 1;
    const std::size_t produced = convertSampleBytes(buffer, c.input.size(), c.code, c.sndb);
    ASSERT_EQ(produced, c.output.size() / bytesPerSample);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.output.size())), c.output);
}

// Only the top bits are kept: 16-bit output stores 0x1234 of 0x12345678 as 34 12. With sndb set,
// the 8-bit byte has its top bit flipped, so 0x80 becomes 0x00.
TEST(ConvertSampleFramesTest, ThirtyTwoBitFramesIgnoreTheFilesLayoutBits) {
    const std::vector<std::int32_t> frames{0x12345678, -1, INT_MIN};
    Bytes output;
    // Stereo, right channel and 16-bit source bits are replaced by the 32-bit source bit.
    EXPECT_EQ(convertSampleFrames(frames, output, 0x1E, false), 3u);
    EXPECT_EQ(output, (Bytes{0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}));
    EXPECT_EQ(convertSampleFrames(frames, output, 0x0C, false), 3u);
    EXPECT_EQ(output, (Bytes{0x12, 0xFF, 0x80}));
    EXPECT_EQ(convertSampleFrames(frames, output, 0x0C, true), 3u);
    EXPECT_EQ(output, (Bytes{0x92, 0x7F, 0x00}));
}

struct PeakCase {
    const char* what;
    int code;
    bool sndf;
    std::vector<std::int32_t> left;
    std::vector<std::int32_t> right;
    int shift;
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.what; }

class NormalisePeakTest : public ::testing::TestWithParam<PeakCase> {};

// The largest magnitude decides: -0x20000 has its top bit at 17, so the shift is 13. The zero rows
// cover 16-bit output, an 8-bit source, sndf false, silence, and a peak already at bit 30 or
// INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalisePeakTest,
    ::testing::Values(PeakCase{"24-bit source", 0x22, true, {0x00100000, -0x80000}, {}, 10},
                      PeakCase{"32-bit source, 8-bit output", 0x40, true, {0x3FFFFFFF}, {}, 1},
                      PeakCase{"16-bit source, 8-bit output", 0x10, true, {0x10000, -0x20000}, {}, 13},
                      PeakCase{"peak in the right channel", 0x24, true, {0x100}, {-0x1000}, 18},
                      PeakCase{"16-bit source, 16-bit output", 0x12, true, {0x10000}, {}, 0},
                      PeakCase{"8-bit source", 0x00, true, {0x1000000}, {}, 0},
                      PeakCase{"other target", 0x22, false, {0x100000}, {}, 0},
                      PeakCase{"silence", 0x22, true, {0, 0, 0}, {}, 0},
                      PeakCase{"peak at bit 30", 0x22, true, {0x40000000, 5}, {}, 0},
                      PeakCase{"full-scale negative", 0x22, true, {INT_MIN, 5}, {}, 0}));

// The expected values are shifted in 64 bits and then truncated, so the check never left-shifts a
// negative 32-bit value.
TEST_P(NormalisePeakTest, ShiftsEverySampleToBit30) {
    const PeakCase& c = GetParam();
    SampleFrames frames;
    frames.channels = c.right.empty() ? 1 : 2;
    frames.samples.push_back(c.left);
    if (!c.right.empty())
        frames.samples.push_back(c.right);
    EXPECT_EQ(normalisePeak(frames, c.code, c.sndf), c.shift);
    for (std::size_t i = 0; i < c.left.size(); ++i)
        EXPECT_EQ(frames.samples[0][i], static_cast<std::int32_t>(static_cast<std::int64_t>(c.left[i]) << c.shift));
    for (std::size_t i = 0; i < c.right.size(); ++i)
        EXPECT_EQ(frames.samples[1][i], static_cast<std::int32_t>(static_cast<std::int64_t>(c.right[i]) << c.shift));
}

} // namespace
} // namespace vtb

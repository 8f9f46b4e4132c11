// Whole compilations of instruments the target cannot play as they are: the image follows the adapted
// instrument, and a derived sample file is written once and reused.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class AdaptedImageTest : public BankFixture {
  protected:
    // Where the words `run` first stand in the image, or the image's size when they do not.
    static std::size_t find(const std::vector<std::uint16_t>& words, const std::vector<std::uint16_t>& run) {
        return static_cast<std::size_t>(std::search(words.begin(), words.end(), run.begin(), run.end()) -
                                        words.begin());
    }
};

std::vector<std::int16_t> ramp(int frames) {
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(0x1000 + 0x10 * i));
    return samples;
}

// SNDF has no 8-bit playback: a split that asks for it is compiled exactly as one that asks for 16 bits.
TEST_F(AdaptedImageTest, EightBitSplitOnSndfIsPlacedAsSixteenBits) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 48; ++i)
        bytes.push_back(static_cast<std::uint8_t>(3 * i));
    writeWav8("s8.wav", bytes);
    writeBank("SNDF", {{"E", "inst", 0, 0}});

    writeInstrument("inst", "E", {{1, 60, "s8.wav", "Mono", 16, "One shot", 15, 47}});
    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> asSixteen = binaryWords();

    writeInstrument("inst", "E", {{1, 60, "s8.wav", "Mono", 8, "One shot", 15, 47}});
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_EQ(binaryWords(), asSixteen);
    // Bytes 0x00, 0x03 played as 16 bits: the byte with its top bit inverted in the high byte.
    EXPECT_LT(find(asSixteen, {0x8000, 0x8300, 0x8600}), asSixteen.size());
}

// An alternating loop 16..47 on SNDF becomes a forward loop 16..78 over a derived file: frames 0..47,
// then frames 46 down to 8 (the loop backwards and 8 frames of lead-in).
TEST_F(AdaptedImageTest, AlternatingLoopPlaysTheUnwrappedSample) {
    writeWav16("s16.wav", ramp(64));
    writeInstrument("inst", "U", {{1, 60, "s16.wav", "Mono", 16, "Alternate", 16, 47}});
    writeBank("SNDF", {{"U", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::string derived = sampleDirectory() + "/s16.unwrapped.wav";
    ASSERT_TRUE(std::filesystem::exists(derived));
    const std::vector<std::uint16_t> words = binaryWords();
    const std::size_t first = find(words, {0x1000, 0x1010, 0x1020});
    ASSERT_LT(first + 78, words.size());
    EXPECT_EQ(words[first + 47], 0x1000 + 0x10 * 47);
    EXPECT_EQ(words[first + 48], 0x1000 + 0x10 * 46);
    EXPECT_EQ(words[first + 78], 0x1000 + 0x10 * 16);
    // The source's frames beyond the loop are not part of the image.
    EXPECT_EQ(find(words, {0x1000 + 0x10 * 48, 0x1000 + 0x10 * 49}), words.size());

    // A second compilation reuses the derived file as it is.
    const auto written = std::filesystem::last_write_time(derived);
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_EQ(std::filesystem::last_write_time(derived), written);
    EXPECT_EQ(binaryWords(), words);
}

} // namespace
} // namespace vtb::test

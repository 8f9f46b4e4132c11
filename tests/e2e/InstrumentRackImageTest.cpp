// A whole SNDF compilation of an instrument with an insert-effect rack: the rack is counted in the size
// measured while loading and written behind the instrument, so the sample part moves up by it.

#include "BankFixture.h"

#include "kernel/BlockTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class InstrumentRackImageTest : public BankFixture {};

// One instrument on program 0: the instrument part starts at 0x80000 + 0xE8 + 0xC8 = 0x801B0. The
// instrument is flags 1 + rack pointer 1 + layer 1 + split definition 3 + area 42 = 48 words, so the
// rack starts at 0x801E0: 1 + one entry (2) + the Delay block (8) = 11 words, up to 0x801EA. The samples
// follow at 0x801EB with the two SNDF prefix words, frame 0 at 0x801ED.
TEST_F(InstrumentRackImageTest, RackIsSizedAndWrittenWithTheInstrument) {
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 64; ++i)
        frames.push_back(static_cast<std::int16_t>(0x1000 + 0x101 * i));
    writeWav16("s16.wav", frames);
    writeInstrument("inst", "R", {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 63}},
                    R"(<FXRack Configuration="Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay">)"
                    R"(<Slot SourceIndex="0"><Delay Enabled="1" Time="500"/></Slot></FXRack>)");
    writeBank("SNDF", {{"R", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> words = binaryWords();
    const auto image = [&words](std::uint32_t address, std::size_t count) {
        const std::size_t first = address - bankStart;
        if (first + count > words.size())
            return std::string("beyond the image");
        return hexWords(
            std::vector<std::uint16_t>(words.begin() + static_cast<std::ptrdiff_t>(first),
                                       words.begin() + static_cast<std::ptrdiff_t>(first + count)));
    };
    // Flags: LayerNb 1 with FX (bit 2); the rack pointer holds the low 16 bits of the rack's address.
    EXPECT_EQ(image(0x801B0, 2), "0104 01E0");
    // One slot in configuration 1: Delay (type 32) at 0x801E3; SourceIndex 2 | Enabled 1 | time
    // (24000 - 1000)·32768/64535 = 11678.
    EXPECT_EQ(image(0x801E0, 11), "0101 0020 01E3 0002 0001 0000 0000 0000 2D9E 0000 0000");
    EXPECT_EQ(image(0x801ED, 2), "1000 1101");
    EXPECT_EQ(image(0x801ED + 63, 1), "4F3F");
}

// On SNDD the rack has no place: it is removed, the image is that of the instrument without a rack, and
// the log says so.
TEST_F(InstrumentRackImageTest, OtherTargetsLoseTheRackWithANote) {
    writeWav16("s16.wav", std::vector<std::int16_t>(64, 0x1000));
    writeBank("SNDD", {{"R", "inst", 0, 0}});
    writeInstrument("inst", "R", {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 63}});
    ASSERT_TRUE(compile()) << output(".log");
    const std::vector<std::uint16_t> withoutRack = binaryWords();

    writeInstrument("inst", "R", {{1, 127, "s16.wav", "Mono", 16, "Forward", 16, 63}},
                    R"(<FXRack Configuration="Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay">)"
                    R"(<Slot SourceIndex="0"><Delay Enabled="1" Time="500"/></Slot></FXRack>)");
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_EQ(binaryWords(), withoutRack);
    const std::string log = output(".log");
    EXPECT_NE(log.find("Soundbank build OK."), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n\r\nDetailed information for instrument format conversion found in 1 instrument\r\n"
                       "------\r\nR                   Unsupported insert FX: ignored\r\n"),
              std::string::npos)
        << log;
}

} // namespace
} // namespace vtb::test

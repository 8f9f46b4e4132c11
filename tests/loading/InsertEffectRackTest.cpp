// The insert-effect rack of an instrument loaded through the loader: the attributes of "FXRack" and of
// every slot's effect reach the compiler, and the rack words follow the instrument in SNDF only. The
// expected words are worked out by hand from the effect scales and the effect block layouts.

#include "compiler/loading/LoadingSession.h"
#include "instrument/DocumentValues.h"

#include "kernel/BlockTestSupport.h"
#include "loading/LoadingTestSupport.h"
#include "support/ScratchDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {
namespace {

constexpr std::uint32_t kBase = 0x1000;

constexpr std::string_view kConfiguration1 = "Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay";
constexpr std::string_view kConfiguration3 = "EQ + Dynamics/Nonlinear + Modulation/Wah + Tremolo/Delay";
constexpr std::string_view kConfiguration4 = "EQ + Dynamics/Nonlinear + Modulation/Wah/Tremolo + Delay";

// Compressor, four-band equalizer and delay.
constexpr std::string_view kThreeSlots =
    R"(<Slot SourceIndex="-1"><Compressor Enabled="1" SoftKnee="1" AttackTime="10" ReleaseTime="100")"
    R"( Ratio="4" Threshold="-20" Gain="6"/></Slot>)"
    R"(<Slot SourceIndex="0"><ParametricEQ Enabled="1">)"
    R"(<Band Type="LowShelf" Frequency="200" Q="0.707" Gain="3"/>)"
    R"(<Band Type="Peak" Frequency="1000" Q="1" Gain="-3"/>)"
    R"(<Band Type="HighPass2" Frequency="12000" Q="0.5" Gain="0"/>)"
    R"(<Band Type="HighShelf" Frequency="8000" Q="2" Gain="1.5"/>)"
    R"(</ParametricEQ></Slot>)"
    R"(<Slot SourceIndex="1"><Delay Enabled="1" Type="Stereo" Level="0.5" PreLP="1" PreHP="0" Time="500")"
    R"( Feedback="0.25" HighDamp="0.1"/></Slot>)";

std::string rackXml(std::string_view configuration, std::string_view slots = "") {
    return fmt::format(R"(<FXRack Configuration="{}">{}</FXRack>)", configuration, slots);
}

std::string hex(const std::vector<std::uint16_t>& words, std::size_t first, std::size_t count) {
    if (first + count > words.size())
        return "out of range";
    return test::hexWords(
        std::vector<std::uint16_t>(words.begin() + static_cast<std::ptrdiff_t>(first),
                                   words.begin() + static_cast<std::ptrdiff_t>(first + count)));
}

class InsertEffectRackTest : public ::testing::Test {
  protected:
    // Loads an instrument of one noise split with `rack` for `target` and compiles it at kBase.
    std::vector<std::uint16_t> compile(std::string_view target, const std::string& rack) {
        session.beginCompilation(target);
        scratch.write("Rack.vti", test::instrumentXml(test::layerXml(test::splitXml("Noise", 1, 127,
                                                                                    "<Mixer Volume=\"0\"/>")),
                                                      "", rack));
        std::vector<std::uint16_t> words;
        EXPECT_TRUE(session.loadInstrumentFile("Rack", scratch.path(), scratch.path(), false));
        const int size = session.compileInstrument(&words, kBase);
        EXPECT_EQ(size, static_cast<int>(words.size()));
        return words;
    }
    [[nodiscard]] int fxFlag() { return session.compiler.flags().getParameter("FX"); }

    test::ScratchDirectory scratch;
    LoadingSession session;
};

TEST_F(InsertEffectRackTest, ThreeSlotRackFollowsTheInstrumentInSndf) {
    const std::vector<std::uint16_t> plain = compile("SNDF", rackXml("Off"));
    const std::vector<std::uint16_t> words = compile("SNDF", rackXml(kConfiguration1, kThreeSlots));
    ASSERT_EQ(fxFlag(), 1);
    EXPECT_EQ(words[0] & 0x0004, 0x0004) << "FX bit of the instrument flags";

    // The rack pointer joins the header, so the rack starts one word after the instrument without it:
    // 1 + 3·2 entry words, then Compressor (7), ParametricEQ (18) and Delay (8) = 40 words.
    const std::size_t rack = plain.size() + 1;
    ASSERT_EQ(words.size(), rack + 40);
    const std::uint32_t rackAddress = kBase + static_cast<std::uint32_t>(rack);
    EXPECT_EQ(words[1], rackAddress);

    // Three slots in configuration 1; (type code, block address): Compressor 48, ParametricEQ 16, Delay 32.
    EXPECT_EQ(hex(words, rack, 7), fmt::format("0301 0030 {:04X} 0010 {:04X} 0020 {:04X}", rackAddress + 7,
                                               rackAddress + 14, rackAddress + 32));
    // Compressor: SourceIndex -1 as 255 | SoftKnee 1, Enabled 1 | attack floor(9.904·32767/119.904) = 2706
    // | release floor(85·32767/5985) = 465 | ratio 0.75·32768 = 24576 | threshold -5120 + 32767 = 27647 |
    // gain 32767·6/18 = 10922.
    EXPECT_EQ(hex(words, rack + 7, 7), "00FF 0101 0A92 01D1 6000 6BFF 2AAA");
    // ParametricEQ: SourceIndex 0 | BandNb 4, Enabled 1 | then per band: type, frequency,
    // Q = 1024·q rounded, gain = 256·g rounded + 16384.
    //   LowShelf 3, 200 Hz, 0.707 -> 724, +3 dB -> 17152
    //   Peak 4, 1000 Hz, 1 -> 1024, -3 dB -> 15616
    //   HighPass2 7, 12000 Hz, 0.5 -> 512, 0 dB -> 16384
    //   HighShelf 5, 8000 Hz, 2 -> 2048, +1.5 dB -> 16768
    EXPECT_EQ(hex(words, rack + 14, 18), "0000 0401 "
                                         "0003 00C8 02D4 4300 "
                                         "0004 03E8 0400 3D00 "
                                         "0007 2EE0 0200 4000 "
                                         "0005 1F40 0800 4180");
    // Delay: SourceIndex 2 | Type 1 (stereo), Enabled 1 | level 16384 | pre low pass 32767 | pre high
    // pass 0 | time (24000 - 1000)·32768/64535 = 11678 | feedback 8192 | high damping 3277.
    EXPECT_EQ(hex(words, rack + 32, 8), "0002 0101 4000 7FFF 0000 2D9E 2000 0CCD");
}

TEST_F(InsertEffectRackTest, NoRackOutsideSndf) {
    const std::vector<std::uint16_t> plain = compile("SNDD", rackXml("Off"));
    const std::vector<std::uint16_t> words = compile("SNDD", rackXml(kConfiguration1, kThreeSlots));
    // SNDD has neither instrument flags nor a rack pointer: the rack leaves no word behind.
    EXPECT_EQ(test::hexWords(words), test::hexWords(plain));
}

TEST_F(InsertEffectRackTest, RackSwitchedOffLeavesTheSlotsOut) {
    const std::vector<std::uint16_t> plain = compile("SNDF", rackXml("Off"));
    const std::vector<std::uint16_t> words = compile("SNDF", rackXml("Off", kThreeSlots));
    EXPECT_EQ(fxFlag(), 0);
    EXPECT_EQ(test::hexWords(words), test::hexWords(plain));
}

TEST_F(InsertEffectRackTest, SlotsWithoutBlockHaveAnEntryAndNoWords) {
    const std::vector<std::uint16_t> plain = compile("SNDF", rackXml("Off"));
    const std::vector<std::uint16_t> words = compile(
        "SNDF", rackXml(kConfiguration3, R"(<Slot><Reverb Enabled="1" Level="1"/></Slot>)"
                                         R"(<Slot><Bypass/></Slot>)"
                                         R"(<Slot><Tremolo Enabled="1" Type="Stereo" Waveform="Square")"
                                         R"( Shape="0.25" Depth="0.5" Rate="5"/></Slot>)"));
    const std::size_t rack = plain.size() + 1;
    ASSERT_EQ(words.size(), rack + 7 + 5);
    const std::uint32_t rackAddress = kBase + static_cast<std::uint32_t>(rack);
    // Three slots in configuration 3; the unknown "Reverb" is type -1 and "Bypass" 0, both pointing at
    // the tremolo block, which starts right after the entries.
    EXPECT_EQ(hex(words, rack, 7),
              fmt::format("0303 FFFF {0:04X} 0000 {0:04X} 0041 {0:04X}", rackAddress + 7));
    // Tremolo: Enabled 1, SourceIndex 2 | Waveform 3, Type 1 | shape 8192 | depth 16384 |
    // rate 14773 (5 Hz).
    EXPECT_EQ(hex(words, rack + 7, 5), "0102 0301 2000 4000 39B5");
}

TEST_F(InsertEffectRackTest, DocumentChangesOfTheConfigurationReachTheCompiler) {
    const std::vector<std::uint16_t> plain = compile("SNDF", rackXml("Off"));
    (void)compile("SNDF", rackXml(kConfiguration1, kThreeSlots));
    ASSERT_EQ(fxFlag(), 1);
    InstrumentDocument& document = session.document;

    // The rack taken out as the adaptation to a format without insert effects does it.
    EXPECT_EQ(document.setValue(noIndex, noIndex, "FXRack", noIndex, "Configuration", "Off"), "");
    document.fxRack().remove_children();
    EXPECT_EQ(attributeText(document.fxRack(), "Configuration"), "Off");
    EXPECT_FALSE(document.root().attribute("Configuration"));
    EXPECT_TRUE(document.modified());
    EXPECT_EQ(fxFlag(), 0);
    EXPECT_EQ(session.compiler.writeInstrument(false), static_cast<int>(plain.size()));

    // Switched on again: the new chain order routes the compressor from the equalizer's stage.
    document.setValue(noIndex, noIndex, "FXRack", noIndex, "Configuration", kConfiguration4);
    EXPECT_EQ(fxFlag(), 1);
    EXPECT_EQ(session.compiler.fxBlock("Compressor")->getParameter("SourceIndex"), 0);
    EXPECT_EQ(session.compiler.fxBlock("ParametricEQ")->getParameter("SourceIndex"), -1);
}

} // namespace
} // namespace vtb

// A small bank compiled whole and read back word by word. Every expected word is worked out by hand
// from the bank below; the working sits next to the words.

#include "BankFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class SmallBankTest : public BankFixture {
  protected:
    // s16.wav: 64 mono 16-bit frames, frame i = 100 i - 3000 (0xF448, 0xF4AC, ... 0x0CE4).
    // s8.wav:  48 mono unsigned 8-bit frames, frame i = 3 i (0x00, 0x03, ... 0x8D).
    void writeSamples() {
        std::vector<std::int16_t> s16;
        for (int i = 0; i < 64; ++i)
            s16.push_back(static_cast<std::int16_t>(100 * i - 3000));
        writeWav16("s16.wav", s16);
        std::vector<std::uint8_t> s8;
        for (int i = 0; i < 48; ++i)
            s8.push_back(static_cast<std::uint8_t>(3 * i));
        writeWav8("s8.wav", s8);
    }

    // Word at an absolute word address of the image.
    std::uint16_t at(std::uint32_t address) const {
        const std::size_t index = address - bankStart;
        EXPECT_LT(index, words.size()) << std::hex << "address 0x" << address;
        return index < words.size() ? words[index] : 0xDEAD;
    }

    void expectWords(std::uint32_t address, const std::vector<std::uint16_t>& expected) const {
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(at(address + static_cast<std::uint32_t>(i)), expected[i])
                << std::hex << "word at 0x" << address + i;
    }

    std::vector<std::uint16_t> words;
};

// The layout of every split area here (SNDF and SNDD alike, one "Sample" split with envelope 1 and the
// pitch LFO as its only optional blocks, mono, no velocity or LFO modulation):
//   SplitHeader 6 (4 + one envelope pointer + one modulator pointer), MA1(Fc) 2, MA1(Vol) 2,
//   MA2(Freq) 3 (Bk set), MA2(Loop) 2, MB(Start) 3, MB(End|FxMix) 3, MY(K) 0 (dummy), MY(Q) 1,
//   MY(FiltIn) 1, MY(Mix) 1, EG(0) 4 (initial word and three segments), Mod(0) 2, PtrTab 12 = 42 words.
// MA2(Freq) starts at offset 10 of the area and MB(Start) at offset 15.
constexpr std::uint32_t splitAreaWords = 42;

TEST_F(SmallBankTest, SndfBankCompilesToHandComputedWords) {
    writeSamples();
    // Kick and Snare: one split each on s16.wav; both in exclusion group "Hats", on keys 36 and 38.
    writeInstrument("drums", "Kick", {{36, 36, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeInstrument("drums", "Snare", {{38, 38, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeDrumset("Kit", {{"Kick", 36, "Hats"}, {"Snare", 38, "Hats"}}, {"Hats"});
    // A: two splits, the low one on the 16-bit sample, the high one on the 8-bit sample played as
    // 16 bits (SNDF has no 8-bit playback). B: one split on s16.wav.
    writeInstrument("inst", "A",
                    {{1, 60, "s16.wav", "Mono", 16, "One shot", 31, 63},
                     {61, 127, "s8.wav", "Mono", 16, "One shot", 15, 47}});
    writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 3, 2}}, {{"Kit", "drums", 10, 0}});

    const std::string bankText = scratch.read("bank.vtb");
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_EQ(scratch.read("bank.vtb"), bankText); // sizes are stored in memory only
    words = binaryWords();

    // Sizes. MIDI mapping table, SNDF (P = 64), one drumset, programs 0 and 3 with one variation each:
    //   64 + 129 + 3*1 + 3 + (2*1 + 2) + (2*1 + 2) = 207 = 0xCF words, at 0x80000 + 0xE8 = 0x800E8.
    // The sample part takes the first free words, right after the table: 0x800E8 + 0xCF = 0x801B7.
    //   Entries, 16-bit first and longest first: s16 (frames 0..63, first = min(SampleStart 0,
    //   LoopStart 31)) then s8 (frames 0..47), both stored as 16-bit words. Each is preceded by the
    //   SNDF prefix of two zero words (no NAND flash: no filler).
    //   s16: prefix 0x801B7-0x801B8, data 0x801B9-0x801F8; s8: prefix 0x801F9-0x801FA, data 0x801FB-0x8022A.
    // The instrument part follows at 0x8022B, in registry order (drum instruments, drumset, instruments):
    //   one-split instrument: flags 1 + layer 1 + split definition 3 + area 42 = 47 = 0x2F words;
    //   two-split instrument: 1 + 1 + 2*3 + 2*42 = 92 = 0x5C words;
    //   drumset on keys 36..38 (K = 3) with 2 instruments: 2 + 3 + 4/2 (group table) + 2 (empty-key
    //   entry) = 9 words.
    //   Kick 0x8022B, Snare 0x8022B + 0x2F = 0x8025A, Kit 0x8025A + 0x2F = 0x80289,
    //   A 0x80289 + 9 = 0x80292, B 0x80292 + 0x5C = 0x802EE, end 0x802EE + 0x2F = 0x8031D.
    constexpr std::uint32_t kick = 0x8022B, snare = 0x8025A, kit = 0x80289, a = 0x80292, b = 0x802EE;
    constexpr std::uint32_t end = 0x8031D;
    ASSERT_EQ(words.size(), end - bankStart);

    // Header, first block (77 words).
    expectWords(0x80000, {
                             0x6142, 0x6B6E, // "Bank"
                             0x0000, 0x0008, // start address 0x00080000
                             0x031D, 0x0008, // end of the used image 0x0008031D
                             0x0000, 0x0080, // SNDF block size 0x00800000
                             0x5343,         // "CS"
                         });
    const std::string path = bankPath();
    ASSERT_LE(path.size(), 118u);
    for (std::size_t byte = 0; byte < 118; byte += 2) {
        const auto low =
            static_cast<std::uint16_t>(byte < path.size() ? static_cast<unsigned char>(path[byte]) : 0);
        const auto high = static_cast<std::uint16_t>(
            byte + 1 < path.size() ? static_cast<unsigned char>(path[byte + 1]) : 0);
        ASSERT_EQ(at(bankStart + 9 + static_cast<std::uint32_t>(byte / 2)), low | high << 8)
            << "path byte " << byte;
    }
    expectWords(0x80044, {
                             0x0000, 0x0000, 0x0000, // empty "BankVersion", bytes 136..141
                             0x011F,                 // format minor 31, major 1
                             0x0002,                 // flags: only 2 (no 32-bit key in use)
                             0x3237, 0x3030,         // "7200"
                             0x5349,                 // "I", "S" (samples compiled)
                             0x0D04,                 // compiler version 4, 13
                         });
    // Header, second block: the memory table, no copyright text, so 31 entries of 5 words. The one
    // free region is listed first as type 1 from the end of the used image; the other 30 are unused.
    EXPECT_EQ(at(0x8004D), 0x0001);
    EXPECT_EQ(at(0x8004E), 0x031D);
    EXPECT_EQ(at(0x8004F), 0x0008);
    for (std::uint32_t address = 0x80052; address < 0x800E8; ++address)
        ASSERT_EQ(at(address), 0x1DEF) << std::hex << "memory table word 0x" << address;

    // MIDI mapping table.
    constexpr std::uint32_t table = 0x800E8;
    EXPECT_EQ(at(table + 0), 199);    // index of the first variation list: 64 + 129 + 3 + 3
    EXPECT_EQ(at(table + 1), 0x0008); // page table: everything is on page 0x80000 >> 16 = 8
    // Programs: word 65 + p. The drumset list is at index 193..195 and its terminator at 196; a program
    // without assignments points to the two terminator words 197, 198: 0x800E8 + 197 = 0x801AD.
    // Program 0's list is at index 199 (0x801AF), program 3's at 203 (0x801B3).
    for (std::uint32_t program = 0; program < 128; ++program) {
        const std::uint16_t expected = program == 0 ? 0x01AF : program == 3 ? 0x01B3 : 0x01AD;
        ASSERT_EQ(at(table + 65 + program), expected) << "program " << program;
    }
    expectWords(table + 193, {
                                 10,
                                 0x0000,
                                 kit & 0xFFFF, // Kit: program 10, page index 0 and variation 0, address
                                 0xFFFF,
                                 0xFFFF,
                                 0xFFFF, // end of the drumsets, empty list
                                 0x0000,
                                 a & 0xFFFF, // program 0: variation 0 -> A
                                 0xFFFF,
                                 0xFFFF,
                                 0x0002,
                                 b & 0xFFFF, // program 3: variation 2 -> B
                                 0xFFFF,
                                 0xFFFF,
                             });

    // Sample words in their lanes: 16-bit data fills whole words.
    expectWords(0x801B7, {0x0000, 0x0000,   // SNDF prefix
                          0xF448, 0xF4AC}); // -3000, -2900
    EXPECT_EQ(at(0x801F8), 0x0CE4);         // frame 63: 3300
    // The 8-bit file played as 16 bits: high byte = source byte with its top bit inverted, low byte 0.
    expectWords(0x801F9, {0x0000, 0x0000,   // SNDF prefix
                          0x8000, 0x8300}); // bytes 0x00, 0x03
    EXPECT_EQ(at(0x8022A), 0x0D00);         // frame 47: byte 0x8D

    // Drumset definition: short form, keys 36 (0x24) .. 38 (0x26), key 37 empty; group table
    // 2, 36, 38, 0xFF (even length, no padding); empty-key entry at kit + 7.
    expectWords(kit, {0xFFFF, 0x2624, kick & 0xFFFF, (kit + 7) & 0xFFFF, snare & 0xFFFF, 0x2402, 0xFF26,
                      0x0100, 0x0100});

    // Instrument A: flags (LayerNb 1), layer (SplitNb 2), two split definitions whose pointers address
    // the algorithm word (third word) of each area: a + 8 + 2 and a + 8 + 42 + 2. Split 0 covers notes
    // 1..60, split 1 notes 61..127 and is the last (End, bit 15); velocities 1..127.
    expectWords(a, {0x0100, 0x0002, 0x0000, 0x3C7F, (a + 10) & 0xFFFF, 0x3C00, 0xFF7F,
                    (a + 8 + splitAreaWords + 2) & 0xFFFF});
    // Its second split plays s8.wav from 0x801FB: MB(Start) Par = 0x801FB, low 8 bits in word 1 and the
    // next 16 bits in word 2.
    const std::uint32_t secondArea = a + 8 + splitAreaWords;
    EXPECT_EQ(at(secondArea + 15 + 1), 0x00FB);
    EXPECT_EQ(at(secondArea + 15 + 2), 0x0801);
    // B: one split, pointer b + 5 + 2.
    expectWords(b, {0x0100, 0x0001, 0x0000, 0xFF7F, (b + 7) & 0xFFFF});

    // The log: success heading, the empty allocation listing, and the remark about the 8-bit file.
    const std::string log = output(".log");
    ASSERT_EQ(log.rfind("Soundbank build OK. \t\t\t[", 0), 0u) << log;
    const std::string afterHeading = log.substr(log.find("\r\n") + 2);
    EXPECT_EQ(afterHeading,
              withCrLf("{version 4.13 }\n\n\n\nMemory allocation\n------\n\n\n\n\nRemark:\n------\n"
                       "Warning! 's8.wav' {" +
                       sampleDirectory() +
                       "} is 8 bits definition data, used in instrument as 16 bits: Check this "
                       "point!\n"));
}

TEST_F(SmallBankTest, SnddBankPutsEightBitSampleInHighLane) {
    writeSamples();
    // One instrument: the low split plays s16.wav as 16 bits, the high one s8.wav as 8 bits. Forward
    // loops, so that no derived sample files are made for this target.
    writeInstrument("inst", "L",
                    {{1, 60, "s16.wav", "Mono", 16, "Forward", 16, 63},
                     {61, 127, "s8.wav", "Mono", 8, "Forward", 8, 47}});
    writeBank("SNDD", {{"L", "inst", 0, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();

    // MIDI mapping table: 64 + 129 + 0 + 3 + 4 = 200 = 0xC8 words, so the samples start at
    // 0x80000 + 0xE8 + 0xC8 = 0x801B0. SNDD has no prefix words.
    // s16 (16-bit, 64 frames) takes whole words 0x801B0-0x801EF. s8 (8-bit, 48 frames) cannot join as a
    // fill candidate after a 16-bit entry; it is placed next in the same block, in the high lane (both
    // lanes have equal room) from the byte fill address 0x801B0 + 64 = 0x801F0.
    EXPECT_EQ(at(0x80000 + 73), 0x3436); // "64"
    EXPECT_EQ(at(0x80000 + 74), 0x3030); // "00"
    expectWords(0x801B0, {0xF448, 0xF4AC});
    EXPECT_EQ(at(0x801EF), 0x0CE4);
    // High bytes: the most significant byte of each frame, the source byte with its top bit inverted.
    EXPECT_EQ(at(0x801F0) & 0xFF00, 0x8000);
    EXPECT_EQ(at(0x801F1) & 0xFF00, 0x8300);
    EXPECT_EQ(at(0x8021F) & 0xFF00, 0x0D00);

    // The instrument takes whole words from the word fill address: 0x801F0 + 48 = 0x80220.
    // SNDD: no flags word; one layer word, which outside SNDF carries the layer count (LayerNb 1, bits
    // 14:8) besides SplitNb 2; two split definitions (h = 7); pointers area + 2.
    constexpr std::uint32_t l = 0x80220;
    expectWords(
        l, {0x0102, 0x0000, 0x3C7F, (l + 9) & 0xFFFF, 0x3C00, 0xFF7F, (l + 7 + splitAreaWords + 2) & 0xFFFF});
    // Program 0's list at index 64 + 129 + 0 + 3 = 196 of the table (0x800E8 + 196 = 0x801AC).
    EXPECT_EQ(at(0x800E8 + 65), 0x01AC);
    expectWords(0x800E8 + 196, {0x0000, l & 0xFFFF, 0xFFFF, 0xFFFF});
    // The 8-bit split reads the high bytes: MA2(Freq) word 2 has Bits (bit 14) and LowHigh (bit 13),
    // page 0; MB(Start) Par = 0x801F0.
    const std::uint32_t secondArea = l + 7 + splitAreaWords;
    EXPECT_EQ(at(secondArea + 10 + 2), 0x6000);
    EXPECT_EQ(at(secondArea + 15 + 1), 0x00F0);
    EXPECT_EQ(at(secondArea + 15 + 2), 0x0801);
    // The 16-bit split: MB(Start) Par = 0x801B0.
    EXPECT_EQ(at(l + 7 + 15 + 1), 0x00B0);
    EXPECT_EQ(at(l + 7 + 15 + 2), 0x0801);
}

TEST_F(SmallBankTest, InstrumentNamesPrecedeDefinitions) {
    writeSamples();
    writeInstrument("inst", "Bee", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    // The entry's comment is refreshed from the instrument file when the bank is loaded; the file has
    // no public comment, so the display name is the entry's name, "Bee".
    writeBank("SNDF", {{"Bee", "inst", 0, 0, "[Other]"}}, {},
              "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" InstrumentNames=\"1\"");

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // Table 0xC8 words, sample with prefix 0x801B0-0x801F1. The instrument part starts at 0x801F2 with
    // the name area of "Bee" (3 bytes, W = 2 words): "Be", then "e" and a zero byte, then W * 256; the
    // definition begins at 0x801F5.
    EXPECT_EQ(at(0x80000 + 72), 0x0022); // flags: names 32 + no 32-bit key 2
    expectWords(0x801F2, {0x6542, 0x0065, 0x0200});
    expectWords(0x801F5, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x01FC}); // pointer 0x801F5 + 5 + 2
    expectWords(0x800E8 + 196, {0x0000, 0x01F5, 0xFFFF, 0xFFFF});   // program 0 -> the definition
    EXPECT_EQ(words.size(), 0x801F5 + 47 - bankStart);
}

TEST_F(SmallBankTest, DefinitionThatWouldCrossAPageStartsTheNextOne) {
    // A sample long enough to push the instrument part to 64 words before the page boundary 0xA0000.
    // Two instruments on programs 0 and 1: table 64 + 129 + 0 + 3 + 4 + 4 = 204 = 0xCC words, samples
    // from 0x800E8 + 0xCC = 0x801B4, data from 0x801B6 (after the prefix); 0x9FFC0 - 0x801B6 = 0x1FE0A
    // frames end the sample part at 0x9FFC0.
    constexpr int frames = 0x1FE0A;
    std::vector<std::int16_t> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i % 1000);
    writeWav16("long.wav", samples);
    writeInstrument("inst", "A", {{1, 127, "long.wav", "Mono", 16, "One shot", frames - 40, frames - 1}});
    writeInstrument("inst", "B", {{1, 127, "long.wav", "Mono", 16, "One shot", frames - 40, frames - 1}});
    writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 1, 0}});

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // A (47 words) fits at 0x9FFC0-0x9FFEE; B would cross 0xA0000, so 0x9FFEF-0x9FFFF are fill words
    // 0xEDEF and B starts page 0xA.
    EXPECT_EQ(at(0x9FFBF), static_cast<std::uint16_t>((frames - 1) % 1000));
    expectWords(0x9FFC0, {0x0100, 0x0001, 0x0000, 0xFF7F, 0xFFC7});
    for (std::uint32_t address = 0x9FFEF; address < 0xA0000; ++address)
        ASSERT_EQ(at(address), 0xEDEF) << std::hex << "word at 0x" << address;
    expectWords(0xA0000, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x0007});
    // Page table: pages 9 and 0xA in the order first used; program 0 -> page index 0, program 1 -> 1.
    expectWords(0x800E8 + 1, {0x0009, 0x000A});
    expectWords(0x800E8 + 196, {0x0000, 0xFFC0, 0xFFFF, 0xFFFF, 0x0100, 0x0000, 0xFFFF, 0xFFFF});
    EXPECT_EQ(words.size(), 0xA0000 + 47 - bankStart);
}

} // namespace
} // namespace vtb::test

// A small bank compiled whole and read back word by word. Every expected word is worked out by hand
// from the bank below; the working sits next to the words.

#include "BankFixture.h"
#include "platform/Version.h"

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
        const std::size_t index = address - imageStart;
        EXPECT_LT(index, words.size()) << std::hex << "address 0x" << address;
        return index < words.size() ? words[index] : 0xDEAD;
    }

    void expectWords(std::uint32_t address, const std::vector<std::uint16_t>& expected) const {
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(at(address + static_cast<std::uint32_t>(i)), expected[i])
                << std::hex << "word at 0x" << address + i;
    }

    // A drumset and two instruments on SNDF. Kick and Snare: one split each on s16.wav; both in
    // exclusion group "Hats", on keys 36 and 38. A: two splits, the low one on the 16-bit sample, the
    // high one on the 8-bit sample played as 16 bits (SNDF has no 8-bit playback). B: one split on
    // s16.wav.
    void writeSndfBank(const std::string& settings) {
        writeSamples();
        writeInstrument("drums", "Kick", {{36, 36, "s16.wav", "Mono", 16, "One shot", 31, 63}});
        writeInstrument("drums", "Snare", {{38, 38, "s16.wav", "Mono", 16, "One shot", 31, 63}});
        writeDrumset("Kit", {{"Kick", 36, "Hats"}, {"Snare", 38, "Hats"}}, {"Hats"});
        writeInstrument("inst", "A",
                        {{1, 60, "s16.wav", "Mono", 16, "One shot", 31, 63},
                         {61, 127, "s8.wav", "Mono", 16, "One shot", 15, 47}});
        writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
        writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 3, 2}}, {{"Kit", "drums", 10, 0}}, settings);
    }

    std::vector<std::uint16_t> words;
    std::uint32_t imageStart = bankStart; // word address of words[0]
};

// The layout of every split area here (SNDF and SNDD alike, one "Sample" split with envelope 1 and the
// pitch LFO as its only optional blocks, mono, no velocity or LFO modulation):
//   SplitHeader 6 (4 + one envelope pointer + one modulator pointer), MA1(Fc) 2, MA1(Vol) 2,
//   MA2(Freq) 3 (Bk set), MA2(Loop) 2, MB(Start) 3, MB(End|FxMix) 3, MY(K) 0 (dummy), MY(Q) 1,
//   MY(FiltIn) 1, MY(Mix) 1, EG(0) 4 (initial word and three segments), Mod(0) 2, PtrTab 12 = 42 words.
// MA2(Freq) starts at offset 10 of the area and MB(Start) at offset 15.
constexpr std::uint32_t splitAreaWords = 42;

TEST_F(SmallBankTest, SndfBankCompilesToHandComputedWords) {
    writeSndfBank(standardSettings);

    const std::string bankText = scratch.read("bank.vtb");
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_EQ(scratch.read("bank.vtb"), bankText); // sizes are stored in memory only
    words = binaryWords();

    // Sizes. MIDI mapping table, SNDF (P = 64), one drumset, programs 0 and 3 with one variation each:
    //   64 + 129 + 3*1 + 3 + (2*1 + 2) + (2*1 + 2) = 207 = 0xCF words, at 0x80000 + 0xE8 = 0x800E8.
    // The instrument part follows the table at 0x800E8 + 0xCF = 0x801B7, in registry order (drum
    // instruments, drumset, instruments):
    //   one-split instrument: flags 1 + layer 1 + split definition 3 + area 42 = 47 = 0x2F words;
    //   two-split instrument: 1 + 1 + 2*3 + 2*42 = 92 = 0x5C words;
    //   drumset on keys 36..38 (K = 3) with 2 instruments: 2 + 3 + 4/2 (group table) + 2 (empty-key
    //   entry) = 9 words.
    //   Kick 0x801B7, Snare 0x801B7 + 0x2F = 0x801E6, Kit 0x801E6 + 0x2F = 0x80215,
    //   A 0x80215 + 9 = 0x8021E, B 0x8021E + 0x5C = 0x8027A, end 0x8027A + 0x2F = 0x802A9.
    // No sample start is given, so the samples start right after the instrument part as the loading
    // estimated it: 47 + 47 + 9 + 92 + 47 = 242 = 0xF2 words (no page moves), 0x801B7 + 0xF2 = 0x802A9.
    //   Entries, 16-bit first and longest first: s16 (frames 0..63, first = min(SampleStart 0,
    //   LoopStart 31)) then s8 (frames 0..47), both stored as 16-bit words. Each is preceded by the
    //   SNDF prefix of two zero words (no NAND flash: no filler).
    //   s16: prefix 0x802A9-0x802AA, data 0x802AB-0x802EA; s8: prefix 0x802EB-0x802EC, data 0x802ED-0x8031C.
    constexpr std::uint32_t kick = 0x801B7, snare = 0x801E6, kit = 0x80215, a = 0x8021E, b = 0x8027A;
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
                             static_cast<std::uint16_t>(versionMinor << 8 | versionMajor), // compiler version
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
    expectWords(0x802A9, {0x0000, 0x0000,   // SNDF prefix
                          0xF448, 0xF4AC}); // -3000, -2900
    EXPECT_EQ(at(0x802EA), 0x0CE4);         // frame 63: 3300
    // The 8-bit file played as 16 bits: high byte = source byte with its top bit inverted, low byte 0.
    expectWords(0x802EB, {0x0000, 0x0000,   // SNDF prefix
                          0x8000, 0x8300}); // bytes 0x00, 0x03
    EXPECT_EQ(at(0x8031C), 0x0D00);         // frame 47: byte 0x8D

    // Drumset definition: short form, keys 36 (0x24) .. 38 (0x26), key 37 empty; group table
    // 2, 36, 38, 0xFF (even length, no padding); empty-key entry at kit + 7.
    expectWords(kit, {0xFFFF, 0x2624, kick & 0xFFFF, (kit + 7) & 0xFFFF, snare & 0xFFFF, 0x2402, 0xFF26,
                      0x0100, 0x0100});

    // Instrument A: flags (LayerNb 1), layer (SplitNb 2), two split definitions whose pointers address
    // the algorithm word (third word) of each area: a + 8 + 2 and a + 8 + 42 + 2. Split 0 covers notes
    // 1..60, split 1 notes 61..127 and is the last (End, bit 15); velocities 1..127.
    expectWords(a, {0x0100, 0x0002, 0x0000, 0x3C7F, (a + 10) & 0xFFFF, 0x3C00, 0xFF7F,
                    (a + 8 + splitAreaWords + 2) & 0xFFFF});
    // Its first split plays s16.wav from 0x802AB and its second split s8.wav from 0x802ED: MB(Start)
    // Par, low 8 bits in word 1 and the next 16 bits in word 2.
    EXPECT_EQ(at(a + 8 + 15 + 1), 0x00AB);
    EXPECT_EQ(at(a + 8 + 15 + 2), 0x0802);
    const std::uint32_t secondArea = a + 8 + splitAreaWords;
    EXPECT_EQ(at(secondArea + 15 + 1), 0x00ED);
    EXPECT_EQ(at(secondArea + 15 + 2), 0x0802);
    // B: one split, pointer b + 5 + 2.
    expectWords(b, {0x0100, 0x0001, 0x0000, 0xFF7F, (b + 7) & 0xFFFF});

    // The log: success heading, the empty allocation listing, and the remark about the 8-bit file.
    const std::string log = output(".log");
    ASSERT_EQ(log.rfind("Soundbank build OK. \t\t\t[", 0), 0u) << log;
    const std::string afterHeading = log.substr(log.find("\r\n") + 2);
    EXPECT_EQ(afterHeading,
              withCrLf("{version " + std::string(vtb::versionText) + " }\n\n\n\nMemory allocation\n------\n\n\n\n\nRemark:\n------\n"
                       "Warning! 's8.wav' {" +
                       sampleDirectory() +
                       "} is 8 bits definition data, used in instrument as 16 bits: Check this "
                       "point!\n"));
}

TEST_F(SmallBankTest, NamedDrumsetAndInstrumentsFillTheRoomInFrontOfTheSamples) {
    writeSndfBank("Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" InstrumentNames=\"1\"");

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // The bank of the test above, with a name area in front of every definition: W = (bytes + 1) / 2
    // name words and the word W * 256. The display names are the names: Kick 4 bytes (W 2), Snare 5
    // (W 3), Kit 3 (W 2), A 1 (W 1), B 1 (W 1). From 0x801B7:
    //   Kick name 0x801B7, definition 0x801BA (47); Snare name 0x801E9, definition 0x801ED (47);
    //   Kit name 0x8021C, definition 0x8021F (9); A name 0x80228, definition 0x8022A (92);
    //   B name 0x80286, definition 0x80288 (47), end 0x802B7.
    // The loading counted the same: 50 + 51 + (9 + 3) + 94 + 49 = 256 = 0x100 words, so the samples
    // start at 0x801B7 + 0x100 = 0x802B7: s16 prefix 0x802B7-0x802B8, data 0x802B9-0x802F8; s8 prefix
    // 0x802F9-0x802FA, data 0x802FB-0x8032A.
    constexpr std::uint32_t kick = 0x801BA, snare = 0x801ED, kit = 0x8021F, a = 0x8022A, b = 0x80288;
    ASSERT_EQ(words.size(), 0x8032B - bankStart);
    EXPECT_EQ(at(0x80000 + 72), 0x0022);                            // flags: names 32 + no 32-bit key 2
    expectWords(0x801B7, {0x694B, 0x6B63, 0x0200, 0x0100});         // "Ki", "ck", W, Kick's flags
    expectWords(0x801E9, {0x6E53, 0x7261, 0x0065, 0x0300, 0x0100}); // "Sn", "ar", "e", W, flags
    expectWords(0x8021C, {0x694B, 0x0074, 0x0200});                 // "Ki", "t"
    expectWords(kit, {0xFFFF, 0x2624, kick & 0xFFFF, (kit + 7) & 0xFFFF, snare & 0xFFFF, 0x2402, 0xFF26,
                      0x0100, 0x0100});
    expectWords(0x80228, {0x0041, 0x0100, 0x0100}); // "A", W, A's flags
    expectWords(0x80286, {0x0042, 0x0100, 0x0100}); // "B", W, B's flags
    expectWords(b, {0x0100, 0x0001, 0x0000, 0xFF7F, (b + 7) & 0xFFFF});
    // Drumset list and program lists point at the definitions, not at the name areas.
    expectWords(0x800E8 + 193, {10, 0x0000, kit & 0xFFFF});
    expectWords(0x800E8 + 199, {0x0000, a & 0xFFFF, 0xFFFF, 0xFFFF, 0x0002, b & 0xFFFF});
    expectWords(0x802B7, {0x0000, 0x0000, 0xF448, 0xF4AC});
    expectWords(0x802F9, {0x0000, 0x0000, 0x8000, 0x8300});
    // A's second split plays s8.wav from 0x802FB.
    expectWords(a + 8 + splitAreaWords + 15 + 1, {0x00FB, 0x0802});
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

    // MIDI mapping table: 64 + 129 + 0 + 3 + 4 = 200 = 0xC8 words, so the instrument part starts at
    // 0x80000 + 0xE8 + 0xC8 = 0x801B0.
    // SNDD: no flags word; one layer word, which outside SNDF carries the layer count (LayerNb 1, bits
    // 14:8) besides SplitNb 2; two split definitions (h = 7); two areas of 42 words: 7 + 84 = 91 = 0x5B
    // words, pointers area + 2.
    // The samples follow the instrument part at 0x801B0 + 0x5B = 0x8020B; SNDD has no prefix words.
    // s16 (16-bit, 64 frames) takes whole words 0x8020B-0x8024A. s8 (8-bit, 48 frames) cannot join as a
    // fill candidate after a 16-bit entry; it is placed next in the same block (the room in front of
    // the sample start is not offered to samples), in the high lane (both lanes have equal room) from
    // the byte fill address 0x8020B + 64 = 0x8024B.
    EXPECT_EQ(at(0x80000 + 73), 0x3436); // "64"
    EXPECT_EQ(at(0x80000 + 74), 0x3030); // "00"
    expectWords(0x8020B, {0xF448, 0xF4AC});
    EXPECT_EQ(at(0x8024A), 0x0CE4);
    // High bytes: the most significant byte of each frame, the source byte with its top bit inverted.
    EXPECT_EQ(at(0x8024B) & 0xFF00, 0x8000);
    EXPECT_EQ(at(0x8024C) & 0xFF00, 0x8300);
    EXPECT_EQ(at(0x8027A) & 0xFF00, 0x0D00);

    constexpr std::uint32_t l = 0x801B0;
    expectWords(
        l, {0x0102, 0x0000, 0x3C7F, (l + 9) & 0xFFFF, 0x3C00, 0xFF7F, (l + 7 + splitAreaWords + 2) & 0xFFFF});
    // Program 0's list at index 64 + 129 + 0 + 3 = 196 of the table (0x800E8 + 196 = 0x801AC).
    EXPECT_EQ(at(0x800E8 + 65), 0x01AC);
    expectWords(0x800E8 + 196, {0x0000, l & 0xFFFF, 0xFFFF, 0xFFFF});
    // The 8-bit split reads the high bytes: MA2(Freq) word 2 has Bits (bit 14) and LowHigh (bit 13),
    // page 0; MB(Start) Par = 0x8024B.
    const std::uint32_t secondArea = l + 7 + splitAreaWords;
    EXPECT_EQ(at(secondArea + 10 + 2), 0x6000);
    EXPECT_EQ(at(secondArea + 15 + 1), 0x004B);
    EXPECT_EQ(at(secondArea + 15 + 2), 0x0802);
    // The 16-bit split: MB(Start) Par = 0x8020B.
    EXPECT_EQ(at(l + 7 + 15 + 1), 0x000B);
    EXPECT_EQ(at(l + 7 + 15 + 2), 0x0802);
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
    // Table 0xC8 words: the instrument part starts at 0x801B0 with the name area of "Bee" (3 bytes,
    // W = 2 words): "Be", then "e" and a zero byte, then W * 256; the definition (47 words) begins at
    // 0x801B3. With names stored, the loading counts 47 + 1 + (3 + 1) / 2 = 50 words for the part, so
    // the sample starts at 0x801B0 + 50 = 0x801E2: prefix 0x801E2-0x801E3, data 0x801E4-0x80223.
    EXPECT_EQ(at(0x80000 + 72), 0x0022); // flags: names 32 + no 32-bit key 2
    expectWords(0x801B0, {0x6542, 0x0065, 0x0200});
    expectWords(0x801B3, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x01BA}); // pointer 0x801B3 + 5 + 2
    expectWords(0x800E8 + 196, {0x0000, 0x01B3, 0xFFFF, 0xFFFF});   // program 0 -> the definition
    // MB(Start) of the split (area 0x801B8, offset 15): Par = 0x801E4.
    expectWords(0x801B8 + 15 + 1, {0x00E4, 0x0801});
    expectWords(0x801E2, {0x0000, 0x0000, 0xF448, 0xF4AC});
    EXPECT_EQ(words.size(), 0x80224 - bankStart);
}

TEST_F(SmallBankTest, NameAreaOfANonAsciiNameFitsInFrontOfTheSamples) {
    writeSamples();
    // "Bé": 2 characters but 3 bytes in UTF-8 (0x42, 0xC3, 0xA9).
    const std::string name = "B\xC3\xA9";
    writeInstrument("inst", name, {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{name, "inst", 0, 0}}, {},
              "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" InstrumentNames=\"1\"");

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // The name area holds the 3 bytes in W = (3 + 1) / 2 = 2 words, then W * 256, from 0x801B0; the
    // definition (47 words) begins at 0x801B3 and ends at 0x801E1: the part is 50 words, and the
    // samples, which follow it, start at 0x801E2: prefix 0x801E2-0x801E3, data 0x801E4-0x80223.
    expectWords(0x801B0, {0xC342, 0x00A9, 0x0200});
    expectWords(0x801B3, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x01BA}); // pointer 0x801B3 + 5 + 2
    expectWords(0x800E8 + 196, {0x0000, 0x01B3, 0xFFFF, 0xFFFF});
    expectWords(0x801E2, {0x0000, 0x0000, 0xF448, 0xF4AC});
    EXPECT_EQ(words.size(), 0x80224 - bankStart);
}

TEST_F(SmallBankTest, DefinitionThatWouldCrossAPageStartsTheNextOne) {
    writeSamples();
    // The bank starts 0x200 words before the page boundary 0x90000. Two instruments on programs 0
    // and 1: table 64 + 129 + 0 + 3 + 4 + 4 = 204 = 0xCC words at 0x8FE00 + 0xE8 = 0x8FEE8, so the
    // instrument part starts at 0x8FEE8 + 0xCC = 0x8FFB4.
    writeInstrument("inst", "A", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 1, 0}}, {},
              "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"8FE00\"");
    imageStart = 0x8FE00;

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // A (47 words) fits at 0x8FFB4-0x8FFE2; B would cross 0x90000, so 0x8FFE3-0x8FFFF are fill words
    // 0xEDEF and B starts page 9.
    expectWords(0x8FFB4, {0x0100, 0x0001, 0x0000, 0xFF7F, 0xFFBB}); // pointer 0x8FFB4 + 5 + 2
    for (std::uint32_t address = 0x8FFE3; address < 0x90000; ++address)
        ASSERT_EQ(at(address), 0xEDEF) << std::hex << "word at 0x" << address;
    expectWords(0x90000, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x0007});
    // Page table: pages 8 and 9 in the order first used; program 0 -> page index 0, program 1 -> 1.
    expectWords(0x8FEE8 + 1, {0x0008, 0x0009});
    expectWords(0x8FEE8 + 196, {0x0000, 0xFFB4, 0xFFFF, 0xFFFF, 0x0100, 0x0000, 0xFFFF, 0xFFFF});
    // The loading's estimate moves B to the page start as well: 0x90000 - 0x8FFB4 = 0x4C words, then
    // 47 words of B, so the part counts 0x4C + 0x2F = 0x7B words and the sample starts at
    // 0x8FFB4 + 0x7B = 0x9002F: prefix 0x9002F-0x90030, data 0x90031-0x90070. Both splits point at it
    // (MB(Start), offset 15 of the areas at 0x8FFB9 and 0x90005: low 8 bits 0x31, then 0x0900).
    expectWords(0x9002F, {0x0000, 0x0000, 0xF448, 0xF4AC});
    EXPECT_EQ(at(0x90070), 0x0CE4);
    expectWords(0x8FFB9 + 15 + 1, {0x0031, 0x0900});
    expectWords(0x90005 + 15 + 1, {0x0031, 0x0900});
    EXPECT_EQ(words.size(), 0x90071 - imageStart);
}

TEST_F(SmallBankTest, DrumsetGetsCopiesOfInstrumentsLeftOnAnEarlierPage) {
    writeSamples();
    writeInstrument("drums", "Kick", {{36, 36, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeInstrument("drums", "Snare", {{38, 38, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeDrumset("Kit", {{"Kick", 36, "Hats"}, {"Snare", 38, "Hats"}}, {"Hats"});
    writeInstrument("inst", "B", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeBank("SNDF", {{"B", "inst", 0, 0}}, {{"Kit", "drums", 10, 0}},
              "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"8FE00\"");
    imageStart = 0x8FE00;

    ASSERT_TRUE(compile()) << output(".log");
    words = binaryWords();
    // Table: 64 + 129 + 3 + 3 + 4 = 203 = 0xCB words at 0x8FEE8; the instrument part starts at 0x8FFB3.
    // Kick (47 words) 0x8FFB3-0x8FFE1 on page 8; Snare would cross 0x90000: fill words 0x8FFE2-0x8FFFF,
    // Snare 0x90000-0x9002E. Kit's instruments do not all lie on its page 9, so they are placed again
    // right in front of it: Kick 0x9002F, Snare 0x9005E, Kit 0x9008D (9 words); B 0x90096-0x900C4.
    // The loading counts the same: 0x4D words up to the page start, Snare 47, the copies 94, Kit 9,
    // B 47: 0x112 words, so the sample starts at 0x8FFB3 + 0x112 = 0x900C5 (data from 0x900C7).
    expectWords(0x8FFB3, {0x0100, 0x0001, 0x2300, 0xA47F, 0xFFBA}); // Kick, notes 36..36
    for (std::uint32_t address = 0x8FFE2; address < 0x90000; ++address)
        ASSERT_EQ(at(address), 0xEDEF) << std::hex << "word at 0x" << address;
    expectWords(0x90000, {0x0100, 0x0001, 0x2500, 0xA67F, 0x0007}); // Snare, notes 38..38
    expectWords(0x9002F, {0x0100, 0x0001, 0x2300, 0xA47F, 0x0036}); // Kick's copy
    expectWords(0x9005E, {0x0100, 0x0001, 0x2500, 0xA67F, 0x0065}); // Snare's copy
    expectWords(0x9008D, {0xFFFF, 0x2624, 0x002F, 0x0094, 0x005E, 0x2402, 0xFF26, 0x0100, 0x0100});
    expectWords(0x90096, {0x0100, 0x0001, 0x0000, 0xFF7F, 0x009D}); // B
    // Page table: 8 (Kick's first definition), then 9. Kit: program 10, page index 1, variation 0;
    // program 0 -> B on page index 1.
    expectWords(0x8FEE8 + 1, {0x0008, 0x0009});
    expectWords(0x8FEE8 + 193, {10, 0x0100, 0x008D, 0xFFFF, 0xFFFF, 0xFFFF, 0x0100, 0x0096, 0xFFFF, 0xFFFF});
    expectWords(0x900C5, {0x0000, 0x0000, 0xF448, 0xF4AC});
    expectWords(0x90096 + 5 + 15 + 1, {0x00C7, 0x0900}); // B's MB(Start)
    EXPECT_EQ(words.size(), 0x90107 - imageStart);
}

} // namespace
} // namespace vtb::test

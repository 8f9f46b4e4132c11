/*
 * Tests SampleEncryption and the AES helpers beneath it. A 128-bit key is parsed from 32 hex
 * digits, one AES block is checked against a standard example, and words are encrypted with a
 * keystream taken from counter blocks that hold the low 16 bits of the word address. Each counter
 * block serves a group of 8 words. The tests also cover a second pass at the same address
 * restoring the data, split runs, word runs given as bytes, refused keys, and the NAND boot check
 * on a key.
 */
#include "compiler/image/SampleEncryption.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vtb {
namespace {

// Key bytes 00 to 0f in order, as 32 hex digits.
constexpr const char* fipsKeyText = "000102030405060708090a0b0c0d0e0f";

TEST(SampleEncryption, AesMatchesTheFips197Example) {
    const std::optional<AesKey> key = parseKey128(fipsKeyText);
    ASSERT_TRUE(key);
    const AesBlock plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const AesBlock expected = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                               0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
    EXPECT_EQ(encryptAesBlock(*key, plain), expected);
}

TEST(SampleEncryption, KeyTextIsReadInPairsFromTheLeft) {
    // Hex digits are read in pairs from the left, and upper case and lower case are both accepted.
    const std::optional<AesKey> key = parseKey128("0123456789ABCDEFfedcba9876543210");
    ASSERT_TRUE(key);
    const AesKey expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                             0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    EXPECT_EQ(*key, expected);
    // Text of the wrong length and text with a character that is not hex are both refused.
    EXPECT_FALSE(parseKey128("0123"));
    EXPECT_FALSE(parseKey128("0123456789ABCDEFfedcba987654321g"));
}

TEST(SampleEncryption, KeystreamWordsComeFromTheCounterBlockOfTheirGroup) {
    SampleEncryption encryption;
    ASSERT_TRUE(encryption.setKey(fipsKeyText));
    // Zero data shows the keystream itself: 8 words from address 0x12340 (a group start).
    std::vector<std::uint16_t> words(8, 0);
    ASSERT_TRUE(encryption.encryptWords(0x12340, words.data(), words.size()));

    AesBlock counter{};
    std::copy(counterBlockPrefix.begin(), counterBlockPrefix.end(), counter.begin());
    // Bytes 12 and 13 take fixed values, and bytes 14 and 15 take the low 16 bits of 0x12340 with
    // the high byte first. 0x12340 is a multiple of 8, so all eight words come from this one
    // block.
    counter[12] = 0x20;
    counter[13] = 0x21;
    counter[14] = 0x23; // only the low 16 bits of the address count
    counter[15] = 0x40;
    const AesBlock stream = *encryptAesBlock(*parseKey128(fipsKeyText), counter);
    // The block is read from its end: word 0 is bytes 14 and 15, word 7 is bytes 0 and 1, with the
    // earlier byte as the high byte.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(words[static_cast<std::size_t>(k)], (stream[14 - 2 * k] << 8) | stream[15 - 2 * k])
            << "word " << k;
}

TEST(SampleEncryption, AddressChangesTheWordsAndTwiceRestoresThem) {
    SampleEncryption encryption;
    ASSERT_TRUE(encryption.setKey("2b7e151628aed2a6abf7158809cf4f3c"));
    std::vector<std::uint16_t> data(37);
    std::iota(data.begin(), data.end(), 0x1000);

    std::vector<std::uint16_t> atFirst = data;
    std::vector<std::uint16_t> atSecond = data;
    std::vector<std::uint16_t> atFirstAgain = data;
    std::vector<std::uint16_t> nextBank = data;
    ASSERT_TRUE(encryption.encryptWords(0x20003, atFirst.data(), atFirst.size()));
    // 0x20003 and 0x20103 differ in their low 16 bits, so the keystreams differ.
    ASSERT_TRUE(encryption.encryptWords(0x20103, atSecond.data(), atSecond.size()));
    ASSERT_TRUE(encryption.encryptWords(0x20003, atFirstAgain.data(), atFirstAgain.size()));
    // Only the low 16 bits of the address enter the counter block.
    ASSERT_TRUE(encryption.encryptWords(0x30003, nextBank.data(), nextBank.size()));
    EXPECT_NE(atFirst, data);
    EXPECT_NE(atFirst, atSecond);
    EXPECT_EQ(atFirst, atFirstAgain);
    EXPECT_EQ(atFirst, nextBank);

    // A second pass at the same address gives back the plain words, so one call serves both to
    // encrypt and to decrypt.
    ASSERT_TRUE(encryption.encryptWords(0x20003, atFirst.data(), atFirst.size()));
    EXPECT_EQ(atFirst, data);
}

TEST(SampleEncryption, RunsSplitInsideAGroupMatchTheWholeRun) {
    SampleEncryption encryption;
    ASSERT_TRUE(encryption.setKey(fipsKeyText));
    std::vector<std::uint16_t> whole(20, 0xABCD);
    // The run 0xFFFB..0x1000E starts inside a group and crosses 0x10000, where the low 16 bits
    // start over at 0.
    ASSERT_TRUE(encryption.encryptWords(0xFFFB, whole.data(), whole.size()));
    std::vector<std::uint16_t> pieces(20, 0xABCD);
    // The pieces are 0xFFFB..0xFFFD, then 0xFFFE..0x10006 (which crosses both a group start and
    // 0x10000), then 0x10007..0x1000E.
    ASSERT_TRUE(encryption.encryptWords(0xFFFB, pieces.data(), 3));
    ASSERT_TRUE(encryption.encryptWords(0xFFFE, pieces.data() + 3, 9));
    ASSERT_TRUE(encryption.encryptWords(0x10007, pieces.data() + 12, 8));
    EXPECT_EQ(pieces, whole);
}

TEST(SampleEncryption, WordsGivenAsBytesAreEncryptedAsTheWords) {
    SampleEncryption encryption;
    ASSERT_TRUE(encryption.setKey(fipsKeyText));
    // Runs that start inside a group, cross the point where the keystream starts over, or are empty.
    for (const auto& [address, count] : {std::pair<std::uint32_t, std::size_t>{0x12345, 37},
                                         {0xFFF9, 20}, {0x2FFFF, 1}, {0, 0}, {0x8, 70000}}) {
        std::vector<std::uint16_t> words(count);
        std::iota(words.begin(), words.end(), static_cast<std::uint16_t>(0xA5A5));
        std::vector<std::uint8_t> bytes(2 * count);
        // Each word is stored low byte first, the layout encryptWordBytes is expected to read.
        for (std::size_t i = 0; i < count; ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(words[i]);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
        }
        ASSERT_TRUE(encryption.encryptWords(address, words.data(), count));
        ASSERT_TRUE(encryption.encryptWordBytes(address, bytes.data(), count));
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ((bytes[2 * i + 1] << 8) | bytes[2 * i], words[i]) << "address 0x" << std::hex << address + i;
    }
}

// A key text of only zero digits and a text that is too short are both refused, and the key state
// stays off after each.
TEST(SampleEncryption, RefusedKeysLeaveEncryptionOff) {
    SampleEncryption encryption;
    EXPECT_FALSE(encryption.setKey("00000000000000000000000000000000"));
    EXPECT_FALSE(encryption.enabled());
    EXPECT_FALSE(encryption.setKey("1234"));
    EXPECT_FALSE(encryption.enabled());
    std::vector<std::uint16_t> words{1, 2, 3};
    // With encryption off, the call fails and leaves the words as they were.
    EXPECT_FALSE(encryption.encryptWords(0, words.data(), words.size()));
    EXPECT_EQ(words, (std::vector<std::uint16_t>{1, 2, 3}));

    ASSERT_TRUE(encryption.setKey(fipsKeyText));
    EXPECT_TRUE(encryption.enabled());
    // Empty key text turns encryption off and counts as success.
    EXPECT_TRUE(encryption.setKey(""));
    EXPECT_FALSE(encryption.enabled());
}

TEST(SampleEncryption, NandBootTestLooksAtTheLowBitsOfTheLastByte) {
    // Among keys 1..64 both outcomes occur; each agrees with the encrypted zero counter block.
    int suitable = 0;
    for (int i = 1; i <= 64; ++i) {
        char text[40];
        // %032x pads the number to 32 hex digits, so i = 10 gives 31 zeros followed by a.
        std::snprintf(text, sizeof text, "%032x", i);
        AesBlock counter{};
        std::copy(counterBlockPrefix.begin(), counterBlockPrefix.end(), counter.begin());
        const AesBlock output = *encryptAesBlock(*parseKey128(text), counter);
        // A key boots from NAND only when the two low bits of the last byte of its encrypted
        // zero-address counter block are both 0.
        const bool expected = (output[15] & 0x03) == 0;
        EXPECT_EQ(keyBootsFromNand(text), expected) << text;
        suitable += expected ? 1 : 0;
    }
    EXPECT_GT(suitable, 0);
    EXPECT_LT(suitable, 64);
    // Text that does not parse as a key gives false.
    EXPECT_FALSE(keyBootsFromNand("not a key"));
}

} // namespace
} // namespace vtb

/*
 * Parameterised tests pin the lenient number readers, readInteger, readHex and readDouble, which
 * take whatever number the text starts with and give 0 when there is none. Each case pairs an
 * input text with the value expected. roundHalfUp is checked directly on halfway values, NaN and
 * values too large for int.
 */
#include "platform/TextNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vtb {
namespace {

struct IntegerCase {
    std::string text;
    int expected;
};

class ReadIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ReadIntegerTest, ReadsLeadingDecimalDigits) { EXPECT_EQ(readInteger(GetParam().text), GetParam().expected); }

// Leading spaces are skipped, one sign is accepted, reading stops at the first non-digit, and
// "4294967297" (2^32 + 1) gives 1, so the low 32 bits are kept instead of clamping.
INSTANTIATE_TEST_SUITE_P(Texts, ReadIntegerTest,
                         ::testing::Values(IntegerCase{"", 0}, IntegerCase{"abc", 0}, IntegerCase{"42", 42},
                                           IntegerCase{"  7", 7}, IntegerCase{"12abc", 12}, IntegerCase{"3.9", 3},
                                           IntegerCase{"-1", -1}, IntegerCase{"+5", 5}, IntegerCase{"-", 0},
                                           IntegerCase{"x12", 0}, IntegerCase{"4294967297", 1}));

struct HexCase {
    std::string text;
    std::uint32_t expected;
};

class ReadHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ReadHexTest, ReadsEveryHexDigitAndSkipsTheRest) { EXPECT_EQ(readHex(GetParam().text), GetParam().expected); }

// Non-hex characters are skipped, not treated as an end, so the "x" of "0x", a ":" and a "_" are
// passed over and the digits on both sides join up.
INSTANTIATE_TEST_SUITE_P(Texts, ReadHexTest,
                         ::testing::Values(HexCase{"", 0}, HexCase{"80000", 0x80000}, HexCase{"0x80000", 0x80000},
                                           HexCase{"8:0000", 0x80000}, HexCase{"zz", 0},
                                           HexCase{"DeadBeef", 0xDEADBEEF},
                                           // only the low 32 bits stay
                                           HexCase{"123456789", 0x23456789},
                                           HexCase{"0x0000_0001", 1}));

struct DoubleCase {
    std::string text;
    double expected;
};

class ReadDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ReadDoubleTest, ReadsLeadingNumericText) { EXPECT_DOUBLE_EQ(readDouble(GetParam().text), GetParam().expected); }

// An exponent without digits is dropped ("2e" gives 2), and a comma ends the number, so "1,5"
// gives 1.
INSTANTIATE_TEST_SUITE_P(Texts, ReadDoubleTest,
                         ::testing::Values(DoubleCase{"", 0}, DoubleCase{"N/A", 0}, DoubleCase{"1.05", 1.05},
                                           DoubleCase{" -12.5dB", -12.5}, DoubleCase{".5", 0.5},
                                           DoubleCase{"5.", 5}, DoubleCase{"+3", 3}, DoubleCase{"1e3", 1000},
                                           DoubleCase{"2e", 2}, DoubleCase{"-", 0}, DoubleCase{".", 0},
                                           DoubleCase{"1,5", 1}));

TEST(ReadDoubleTest, OutOfRangeGivesZeroOrInfinity) {
    // Underflow gives 0 and overflow gives a signed infinity rather than an error value.
    EXPECT_EQ(readDouble("1e-999"), 0.0);
    EXPECT_EQ(readDouble("-1e999"), -std::numeric_limits<double>::infinity());
}

TEST(RoundHalfUpTest, RoundsHalfwayUpwards) {
    // Halves go towards positive infinity, so -2.5 gives -2; NaN gives 0, and values beyond int's
    // range saturate at INT_MAX.
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(-2.6), -3);
    EXPECT_EQ(roundHalfUp(0.49999), 0);
    EXPECT_EQ(roundHalfUp(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundHalfUp(1e300), std::numeric_limits<int>::max());
}

} // namespace
} // namespace vtb

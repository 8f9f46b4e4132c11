/*
 * Tests the address arithmetic of an image: where it must end for a target, where NAND samples
 * start after the instrument part, whether NAND parameter pages follow on from the start, and the
 * relocation and NAND fill texts. Each case passes plain inputs and checks one result.
 */
#include "compiler/image/ImageAddresses.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

// One named end-address case; the lambda closing the instantiation turns name into the test name,
// so each name must be a unique identifier.
struct EndCase {
    const char* name;
    EndAddressInput input;
    std::uint64_t expected;
};

// Only parameters are compiled, and mapDataEnd 0 keeps map data out of the sum.
EndAddressInput parametersOnly(int targetId, std::uint64_t start, std::uint64_t instrumentWords) {
    EndAddressInput input;
    input.targetId = targetId;
    input.parametersCompiled = true;
    input.startAddress = start;
    input.instrumentWords = instrumentWords;
    input.mapDataEnd = 0;
    return input;
}

// Target-27 parameters from 0x100000 plus map data; the instrument words decide which of the two
// map cases applies.
EndAddressInput withMap(std::uint64_t instrumentWords) {
    EndAddressInput input = parametersOnly(27, 0x100000, instrumentWords);
    input.mapDataEnd = 0x300000;
    input.mapDataLength = 0x100000;
    return input;
}

EndAddressInput nandSamples() {
    EndAddressInput input;
    input.targetId = targetSNDF;
    input.nandFlash = true;
    input.samplesCompiled = true;
    input.startAddress = 0x100;
    input.sampleStartAddress = 0xFFF000;
    input.sampleBytes = 0x2000;
    input.sampleCount = 2;
    input.extraSampleWords = 0x10;
    return input;
}

class EndAddress : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndAddress, RoundsUpToTheTargetUnit) {
    EXPECT_EQ(computeEndAddress(GetParam().input), GetParam().expected);
}

// Each expected end is a whole multiple of the target's unit: for targetSNDD, 0xFEFFFF + 0x10000 =
// 0xFFFFFF stays within 0x1000000, while one word more moves the end to 0x2000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndAddress,
    ::testing::Values(
        // L = 0xFF0001 + 0x10000 = 0x1000001: one word beyond 0x1000000.
        EndCase{"SnddOneWordOver", parametersOnly(targetSNDD, 0, 0xFF0001), 0x2000000},
        EndCase{"SnddJustUnder", parametersOnly(targetSNDD, 0, 0xFEFFFF), 0x1000000},
        EndCase{"SndfSameUnit", parametersOnly(targetSNDF, 0x10000, 0x100), 0x1000000},
        // SNDA: L = 0x50000 with its low 18 bits cleared, plus 0x80000.
        EndCase{"Snda", parametersOnly(12, 0x40000, 0x0), 0xC0000},
        EndCase{"SndbExactUnit", parametersOnly(27, 0x3F0000, 0x0), 0x800000},
        EndCase{"SndeSmall", parametersOnly(41, 0x0, 0x1000), 0x400000},
        // Map data ends at 0x300000 and holds 0x80000 words: with M = 0x11000, 2M < E and L = F.
        EndCase{"MapDataLarger", withMap(0x1000), 0x400000},
        // M = 0x190000: L = M + F - E/2 = 0x410000.
        EndCase{"MapDataSmaller", withMap(0x180000), 0x800000},
        // K = sample start 0xFFF000; L = K + 0x1000 + 0x10 + 2 * 3072 = 0x1001810.
        EndCase{"NandSamplesFromSampleStart", nandSamples(), 0x2000000}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST(ImageAddresses, NandSampleStartFollowsTheInstrumentPart) {
    // 0x10000 + 0xE8 + 0x100 + 0x1000 = 0x111E8 is kept for 0x20000 sample bytes; one byte more
    // rounds it up to the next 64K-word boundary, and 0x10000 + 0xE8 + 0x18 + 0xFF00 already
    // equals 0x20000.
    EXPECT_EQ(nandSampleStartAddress(0x10000, 0x100, 0x1000, 0x20000), 0x111E8u);
    EXPECT_EQ(nandSampleStartAddress(0x10000, 0x100, 0x1000, 0x20001), 0x20000u);
    EXPECT_EQ(nandSampleStartAddress(0x10000, 0x18, 0xFF00, 0x20001), 0x20000u);
}

TEST(ImageAddresses, NandParameterPagesMustBeConsecutiveFromTheStart) {
    // Pages 0x10 to 0x12 follow on from the start page and give 0; a gap gives 2 with a message
    // naming a new sample start, and a lone page 0x11 with these addresses gives 1.
    EXPECT_EQ(checkNandParameterPages({0x10, 0x11, 0x12}, 0x100000, 0x200000).result, 0);
    const NandPageCheck gap = checkNandParameterPages({0x10, 0x11, 0x13, 0x14}, 0x100000, 0x200000);
    EXPECT_EQ(gap.result, 2);
    EXPECT_EQ(gap.message,
              "! NandFlash requirement: No consecutive Param pages from beginning. In 'Bank settings', "
              "set 'Sample start address' to 0x220000");
    EXPECT_EQ(checkNandParameterPages({0x11}, 0x100000, 0x100000).result, 1);
}

TEST(ImageAddresses, RelocationHints) {
    // In these cases an end above 0x800000 needs multiples of 0x100:0000; otherwise N runs up to
    // 0x80 less the 0x1:0000 pages the end covers, rounded up: 0x7F0000 covers 0x7F pages, so N
    // ends at 1; 0x100 covers one, so N ends at 0x7F; 0x7F0001 covers all 0x80, leaving plain
    // multiples.
    EXPECT_EQ(relocationHint(0x800000),
              "Info: This relocatable soundbank can be used at address multiple of 0x80:0000");
    EXPECT_EQ(relocationHint(0x7F0001),
              "Info: This relocatable soundbank can be used at address multiple of 0x80:0000");
    EXPECT_EQ(relocationHint(0x800001),
              "Info: This relocatable soundbank can be used at address multiple of 0x100:0000");
    EXPECT_EQ(relocationHint(0x7F0000),
              "Info: This relocatable soundbank can be used at address equal to 'multiple of "
              "0x80:0000 + N * 0x1:0000' where N is 0-0x1");
    EXPECT_EQ(relocationHint(0x100),
              "Info: This relocatable soundbank can be used at address equal to 'multiple of "
              "0x80:0000 + N * 0x1:0000' where N is 0-0x7f");
}

TEST(ImageAddresses, NandFillWarning) {
    EXPECT_EQ(nandFillWarning(100), std::nullopt);
    // Above 95% of 1 Gbit (0x3CCCCCC words) and within it.
    EXPECT_EQ(nandFillWarning(0x3D00000),
              "!!!Not recommended to use this soundbank in a total NandFlash ICs size of 1 "
              "Gbit: Exceeding the recommended max 95% of total size.");
    // Beyond 1 Gbit but below 95% of 2 Gbit: the search ends at 1 Gbit without a warning.
    EXPECT_EQ(nandFillWarning(0x4100000), std::nullopt);
    // 64 Gbit is 0x100000000 words, whose 95% is about 0xF3333333, so 0xF4000000 lies over it;
    // likewise 0x7A000000 lies over 95% of 32 Gbit's 0x80000000 words.
    EXPECT_EQ(nandFillWarning(0xF4000000),
              "!!!Not recommended to use this soundbank in a total NandFlash ICs size of 64 "
              "Gbit: Exceeding the recommended max 95% of total size.");
    EXPECT_EQ(nandFillWarning(0x7A000000),
              "!!!Not recommended to use this soundbank in a total NandFlash ICs size of 32 "
              "Gbit: Exceeding the recommended max 95% of total size.");
}

} // namespace
} // namespace vtb

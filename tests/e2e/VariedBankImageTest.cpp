// A bank of instruments of varied shape (layers, note-off layers, sample, noise and FM splits, envelopes
// with loops, LFOs, filters, keyboard and tuning tables, a drumset with tuned drums) compiled for each
// chip format, its soundbank pinned by size and hash. The hashes were taken from the compiler before its
// instrument path was reworked for speed; any change of a word of any instrument shows here.

#include "BankFixture.h"

#include "bench/VariedInstrumentBank.h"
#include "compiler/CompileService.h"
#include "support/Fnv1a.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace vtb::test {
namespace {

struct PinnedImage {
    const char* format;
    std::size_t words;
    std::uint64_t hash;
};

// FNV-1a over the words, low byte first.
std::uint64_t hashWords(const std::vector<std::uint16_t>& words) {
    Fnv1a hash;
    for (std::uint16_t word : words)
        for (int shift : {0, 8})
            hash.add(static_cast<std::uint8_t>(word >> shift));
    return hash.value();
}

class VariedBankImage : public BankFixture, public ::testing::WithParamInterface<PinnedImage> {};

TEST_P(VariedBankImage, SoundbankWordsArePinned) {
    const PinnedImage& pinned = GetParam();
    bench::VariedBankShape shape;
    shape.format = pinned.format;
    // Every split-count and layer-count variant of the generator, all split variants, and a few drums.
    shape.instruments = 24;
    shape.drumKeys = 10;
    shape.samples = 12;
    shape.sampleBytes = 24 * 1024;
    const bench::VariedBank bank = bench::writeVariedBank(scratch.path(), shape);
    ASSERT_TRUE(compileBankFile(bank.bankFile.string().c_str())) << output(".log");

    std::vector<std::uint16_t> words = binaryWords();
    // The header names the bank's path, which is the scratch directory: left out of the hash.
    constexpr std::size_t pathFirstWord = 9;
    constexpr std::size_t pathWords = 59;
    ASSERT_GT(words.size(), pathFirstWord + pathWords);
    std::fill_n(words.begin() + pathFirstWord, pathWords, std::uint16_t{0});
    EXPECT_EQ(words.size(), pinned.words);
    EXPECT_EQ(hashWords(words), pinned.hash) << std::hex << "0x" << hashWords(words);
}

INSTANTIATE_TEST_SUITE_P(Formats, VariedBankImage,
                         ::testing::Values(PinnedImage{"SNDF", 23505, 0x586491bf9fd648c5ull},
                                           PinnedImage{"SNDD", 22551, 0x8411c7204039347eull},
                                           PinnedImage{"SNDC", 22551, 0x4c2bc386a634307aull},
                                           PinnedImage{"SNDB", 21269, 0x0de70db5c64c2585ull},
                                           PinnedImage{"SNDA", 20849, 0x4d42754cb522f47aull}),
                         [](const ::testing::TestParamInfo<PinnedImage>& info) { return std::string(info.param.format); });

} // namespace
} // namespace vtb::test

// The soundbank images of a generated bank of 16- and 24-bit samples (mono and stereo, looped, played
// from an offset, past their end and as 8-bit data sharing the byte lanes of words) for several targets,
// with and without sample encryption, and for the two-step samples-only / parameters-only workflow,
// compared with the MD5 of the images as they were written before the sample path was rebuilt for
// speed. Any change to the bytes written shows here, even one that no word-by-word test looks at.

#include "BankFixture.h"
#include "support/WavFiles.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

// Deterministic sample values: a pseudo-random walk within +-amplitude.
std::vector<int> walk(std::size_t count, int amplitude, std::uint32_t seed) {
    std::vector<int> values;
    values.reserve(count);
    std::uint32_t state = seed;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        value += static_cast<int>(state >> 24) - 128;
        value = std::clamp(value, -amplitude, amplitude);
        values.push_back(value * 37 % (amplitude + 1));
    }
    return values;
}

std::string md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
        return "no digest";
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The header holds the bank's full path (bytes 18..135), which differs from scratch directory to
// scratch directory: those bytes are left out of the hash.
std::string withoutBankPath(std::string image) {
    constexpr std::size_t pathOffset = 18;
    constexpr std::size_t pathBytes = 118;
    if (image.compare(0, 4, "Bank") == 0 && image.size() >= pathOffset + pathBytes)
        std::fill_n(image.begin() + pathOffset, pathBytes, '\0');
    return image;
}

struct ImageCase {
    const char* name;
    const char* target;
    const char* settings;
    // The MD5 of every ".bin" the compilation wrote, by file name, in name order.
    std::vector<std::pair<const char*, const char*>> hashes;
};

std::ostream& operator<<(std::ostream& out, const ImageCase& imageCase) {
    return out << imageCase.name;
}

constexpr const char* plain = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\"";
constexpr const char* keyed = "Relocatable=\"1\" Encryption=\"1\" EncryptionKey=\"2B7E151628AED2A6ABF7158809CF4F3C\" "
                              "StartAddress=\"80000\"";
constexpr const char* samplesOnly = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" SeparateBinaries=\"1\" "
                                    "CompileSamples=\"1\" SampleStartAddress=\"100000\"";
constexpr const char* parametersOnly = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\" "
                                       "SeparateBinaries=\"1\" CompileParameters=\"1\"";

class ImageHashTest : public BankFixture, public ::testing::WithParamInterface<ImageCase> {
  protected:
    void writeSamplesAndInstruments() const {
        const auto wav = [&](const char* file, int channels, int bits, std::size_t frames, int amplitude,
                             std::uint32_t seed) {
            scratch.write(std::string("smp/") + file,
                          pcmWav(channels, bits, walk(frames * static_cast<std::size_t>(channels), amplitude, seed),
                                 48000));
        };
        wav("loud16.wav", 1, 16, 9000, 32767, 1);
        wav("quiet16.wav", 1, 16, 7000, 900, 2);
        wav("loud24.wav", 1, 24, 12000, 8388607, 3);
        wav("quiet24.wav", 1, 24, 30000, 40000, 4);
        wav("stereo16.wav", 2, 16, 5000, 20000, 5);
        wav("stereo24.wav", 2, 24, 6500, 300000, 6);
        wav("short16.wav", 1, 16, 1500, 12000, 7);
        wav("lane16a.wav", 1, 16, 4000, 30000, 8);
        wav("lane16b.wav", 1, 16, 3000, 30000, 9);
        wav("lane24.wav", 1, 24, 3500, 600000, 10);

        writeInstrument("inst", "Keys",
                        {{1, 40, "loud16.wav", "Mono", 16, "Forward", 4500, 8999},
                         {41, 70, "loud24.wav", "Mono", 16, "Forward", 6000, 11999},
                         {71, 100, "quiet24.wav", "Mono", 16, "Forward", 20000, 29999},
                         {101, 127, "quiet16.wav", "Mono", 16, "One shot", 6000, 6999}});
        SplitSetup offset(1, 60, "short16.wav", "Mono", 16, "Forward", 1000, 1519); // 20 frames past its end
        offset.sampleStart = 700;
        writeInstrument("inst", "Pads",
                        {{61, 127, "stereo16.wav", "Stereo", 16, "Forward", 2500, 4999},
                         {1, 30, "stereo24.wav", "Left", 16, "Forward", 3000, 6499},
                         {31, 60, "stereo24.wav", "Right", 16, "Forward", 3000, 6499}});
        writeInstrument("inst", "Offset", {offset});
        writeInstrument("inst", "Bytes",
                        {{1, 40, "lane16a.wav", "Mono", 8, "Forward", 2000, 3999},
                         {41, 80, "lane16b.wav", "Mono", 8, "Forward", 1500, 2999},
                         {81, 127, "lane24.wav", "Mono", 8, "Forward", 1000, 3499}});
    }

    // The hash of every ".bin" in the bank's directory, in name order.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> binaryHashes() const {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(scratch.path()))
            if (item.path().extension() == ".bin")
                names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::pair<std::string, std::string>> hashes;
        for (const std::string& name : names)
            hashes.emplace_back(name, md5Hex(withoutBankPath(scratch.read(name))));
        return hashes;
    }
};

const std::vector<BankEntry> instruments = {
    {"Keys", "inst", 0, 0}, {"Pads", "inst", 1, 0}, {"Offset", "inst", 2, 0}, {"Bytes", "inst", 3, 0}};

TEST_P(ImageHashTest, ImagesKeepTheirBytes) {
    const ImageCase& imageCase = GetParam();
    writeSamplesAndInstruments();
    // The parameters-only run reads the map that a samples-only run of the same bank wrote.
    if (std::string(imageCase.settings) == parametersOnly) {
        writeBank(imageCase.target, instruments, {}, samplesOnly);
        ASSERT_TRUE(compile()) << output(".log");
    }
    writeBank(imageCase.target, instruments, {}, imageCase.settings);
    ASSERT_TRUE(compile()) << output(".log");

    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [name, hash] : imageCase.hashes)
        expected.emplace_back(name, hash);
    EXPECT_EQ(binaryHashes(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ImageHashTest,
    ::testing::Values(ImageCase{"SNDF", "SNDF", plain, {{"bank.bin", "710fcfe42f955f974366efb29d65e6a9"}}},
                      ImageCase{"SNDF_key128", "SNDF", keyed, {{"bank.bin", "2dd8e14bef825af9580208b23a59e430"}}},
                      ImageCase{"SNDD", "SNDD", plain, {{"bank.bin", "8b1883ae685d095f0bfba20c726594ea"}}},
                      ImageCase{"SNDB", "SNDB", plain, {{"bank.bin", "55652ba059d1b1aa1d089deb8ffd1f1c"}}},
                      ImageCase{"SNDA", "SNDA", plain, {{"bank.bin", "19e758d5e5b35e9b990afce87578ac2c"}}},
                      ImageCase{"SNDF_samples_only", "SNDF", samplesOnly,
                               {{"bank_PCM.bin", "d41c5910cf7127faca61f8a67846e40d"}}},
                      ImageCase{"SNDF_parameters_only", "SNDF", parametersOnly,
                               {{"bank0c.bin", "b462531a644f1a28bef4934122d21487"},
                                {"bank_PCM.bin", "d41c5910cf7127faca61f8a67846e40d"}}}),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vtb::test

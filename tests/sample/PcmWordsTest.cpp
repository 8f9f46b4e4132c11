// The direct conversion of stored PCM bytes against the decoder's route (left-justified 32-bit frames,
// shifted, then converted by convertSampleFrames): the same chip bytes for every width, channel count,
// channel, shift and output width, including the extreme values where a shift wraps.

#include "sample/PcmWords.h"
#include "sample/SampleFormatCode.h"
#include "sample/SampleFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

namespace vtb {
namespace {

// bytesPerSample is the stored width, channels the interleaved count, channel the one converted
// and shift the left shift applied to it.
struct PcmCase {
    int bytesPerSample;
    int channels;
    int channel;
    int shift;
};

// Lets gtest print each parameter readably, e.g. {3, 2, 1, 30} as "24-bit, 2 channels, channel 1,
// shift 30".
std::ostream& operator<<(std::ostream& out, const PcmCase& pcm) {
    return out << pcm.bytesPerSample * 8 << "-bit, " << pcm.channels << " channels, channel " << pcm.channel
               << ", shift " << pcm.shift;
}

// Stored samples: the extremes of the width, 0, -1, 1 and a pseudo-random run.
std::vector<std::int64_t> storedValues(int bytesPerSample) {
    const int bits = 8 * bytesPerSample;
    // Largest value of the width, e.g. 32767 for 2 bytes; -most - 1 below is the smallest.
    const std::int64_t most = (std::int64_t{1} << (bits - 1)) - 1;
    std::vector<std::int64_t> values = {0, -1, 1, most, -most - 1, most / 2, -(most / 3)};
    // A fixed seed keeps the run repeatable; state % (2 * most + 1) - most lands in [-most, most].
    std::uint32_t state = 12345;
    for (int i = 0; i < 200; ++i) {
        state = state * 1664525u + 1013904223u;
        values.push_back(static_cast<std::int64_t>(state % static_cast<std::uint64_t>(2 * most + 1)) - most);
    }
    return values;
}

class PcmWordsTest : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmWordsTest, MatchesTheDecodedRoute) {
    const PcmCase& pcm = GetParam();
    const PcmLayout layout{pcm.bytesPerSample, pcm.channels};
    const std::vector<std::int64_t> values = storedValues(pcm.bytesPerSample);
    // A trailing value that does not fill a frame is dropped: 207 values give 103 frames for 2
    // channels and 69 for 3.
    const std::size_t frames = values.size() / static_cast<std::size_t>(pcm.channels);

    std::vector<std::uint8_t> stored;
    std::vector<std::int32_t> channelFrames;
    std::int64_t peak = 0;
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(pcm.channels); ++i) {
        for (int b = 0; b < pcm.bytesPerSample; ++b)
            stored.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(values[i]) >> (8 * b)));
        // Left-justified in 32 bits, e.g. a 16-bit 1 becomes 0x10000.
        const auto justified =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << (32 - 8 * pcm.bytesPerSample));
        // The peak covers every channel, and llabs on 64 bits keeps the magnitude of the 32-bit
        // minimum, 2^31.
        peak = std::max<std::int64_t>(peak, std::llabs(static_cast<std::int64_t>(justified)));
        // Only the chosen channel is kept; the product is formed in 64 bits and narrowed to 32, so
        // a large shift wraps as it does in the decoder's route.
        if (static_cast<int>(i % static_cast<std::size_t>(pcm.channels)) == pcm.channel)
            channelFrames.push_back(static_cast<std::int32_t>(static_cast<std::int64_t>(justified) *
                                                              (std::int64_t{1} << pcm.shift)));
    }
    // Exactly as long as the samples (a copy allocates no more), so that reading past them shows.
    stored = std::vector<std::uint8_t>(stored);
    EXPECT_EQ(pcmPeak(stored.data(), frames, layout), peak);

    std::vector<std::uint8_t> expectedWords;
    (void)convertSampleFrames(channelFrames, expectedWords, sampleformat::output16, false);
    std::vector<std::uint8_t> words(2 * frames);
    pcmToWordBytes(stored.data(), frames, layout, pcm.channel, pcm.shift, words.data());
    EXPECT_EQ(words, expectedWords);

    for (const bool sndb : {false, true}) {
        std::vector<std::uint8_t> expectedBytes;
        (void)convertSampleFrames(channelFrames, expectedBytes, 0, sndb);
        std::vector<std::uint8_t> bytes(frames);
        pcmToSampleBytes(stored.data(), frames, layout, pcm.channel, pcm.shift, sndb, bytes.data());
        EXPECT_EQ(bytes, expectedBytes) << (sndb ? "SNDB" : "two's complement");
    }
}

// 24-bit with shift 30 makes the shifted extremes wrap; the 3-channel case converts the last
// channel.
INSTANTIATE_TEST_SUITE_P(Layouts, PcmWordsTest,
                         ::testing::Values(PcmCase{2, 1, 0, 0}, PcmCase{2, 1, 0, 3}, PcmCase{2, 2, 1, 0},
                                           PcmCase{3, 1, 0, 0}, PcmCase{3, 1, 0, 7}, PcmCase{3, 2, 0, 2},
                                           PcmCase{3, 2, 1, 30}, PcmCase{3, 1, 0, 30}, PcmCase{4, 1, 0, 0},
                                           PcmCase{4, 2, 1, 5},
                                           PcmCase{3, 3, 2, 1}));

} // namespace
} // namespace vtb

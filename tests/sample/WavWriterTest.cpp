/*
 * Tests WavWriter, which sends a WAV file to a Sink callback in three steps: writeHeader, then
 * writeFrames until the announced frame count is reached, then finish. The output is compared with
 * the byte layout built by the test support helpers. It is also read back through readWavSampler
 * and readSamplePropertiesFromMemory to check that the sampler chunk and the frame count survive.
 * Other tests cover the order rules, a failing sink, and the formats and sizes the writer refuses
 * at construction. The last test covers how readWavSampler treats a sampler chunk that is absent,
 * too short, or claims more loops than it holds.
 */
#include "sample/WavWriter.h"

#include "sample/ByteSource.h"
#include "sample/SampleProperties.h"
#include "sample/WavSampler.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

namespace vtb {
namespace {

// Writes a whole file into a string.
struct StringSink {
    std::string bytes;
    // The returned sink captures this, so the StringSink must outlive any writer given the sink
    // and must not be copied or moved while that writer is in use.
    WavWriter::Sink sink() {
        return [this](const char* data, std::size_t count) {
            bytes.append(data, count);
            return true;
        };
    }
};

// The header fields all hold different values, and the two loops differ in every field, so a field
// written into the wrong slot shows up in the comparison.
WavSampler twoLoopSampler() {
    WavSampler sampler;
    sampler.manufacturer = 7;
    sampler.product = 8;
    sampler.samplePeriod = 22676;
    sampler.unityNote = 62;
    sampler.pitchFraction = 0x40000000u;
    sampler.smpteFormat = 25;
    sampler.smpteOffset = 0x01020304u;
    sampler.loops = {{1, 1, 10, 50, 0x80000000u, 0}, {2, 0, 3, 7, 0, 4}};
    return sampler;
}

// Compares every loop field the writer emits, in the order the sampler chunk stores them.
bool sameLoop(const WavSamplerLoop& a, const WavSamplerLoop& b) {
    return a.identifier == b.identifier && a.type == b.type && a.start == b.start && a.end == b.end &&
           a.fraction == b.fraction && a.playCount == b.playCount;
}

// Two stereo 24-bit frames give 4 samples × 3 bytes = 12 data bytes, including both 24-bit
// extremes; fileSize() must equal the number of bytes actually handed to the sink.
TEST(WavWriterTest, WritesTheLayoutTheTestWriterWouldWrite) {
    StringSink out;
    WavWriter writer(out.sink(), {wavFormatPcm, 2, 22050, 24}, 2, std::nullopt);
    ASSERT_TRUE(writer.valid());
    const std::string data = test::pcmBytes(24, {1, -1, 8388607, -8388608});
    ASSERT_TRUE(writer.writeHeader());
    ASSERT_TRUE(writer.writeFrames(data.data(), 2));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(out.bytes, test::wavFile({1, 2, 24, 22050}, data));
    EXPECT_EQ(writer.fileSize(), out.bytes.size());
}

TEST(WavWriterTest, TheSamplerChunkReadsBackAsWritten) {
    StringSink out;
    const WavSampler sampler = twoLoopSampler();
    // Three mono 8-bit frames make a 3-byte data chunk. The sampler chunk after it is 9 × 4 + 2 ×
    // 24 = 84 bytes.
    WavWriter writer(out.sink(), {wavFormatPcm, 1, 44100, 8}, 3, sampler);
    const std::string data = test::pcmBytes(8, {0, 5, -5});
    ASSERT_TRUE(writer.writeHeader() && writer.writeFrames(data.data(), 3) && writer.finish());
    // The odd data chunk is padded, and the sampler chunk follows it: nine header fields (no
    // sampler-specific data), then each loop record.
    std::string samplerFields;
    for (std::uint32_t field : {7u, 8u, 22676u, 62u, 0x40000000u, 25u, 0x01020304u, 2u, 0u, // header
                                1u, 1u, 10u,    50u, 0x80000000u, 0u,                       // loop 1
                                2u, 0u, 3u,     7u,  0u,          4u})                      // loop 2
        test::putU32(samplerFields, field);
    EXPECT_EQ(out.bytes, test::wavFile({1, 1, 8, 44100}, data, test::riffChunk("smpl", samplerFields)));
    MemoryByteSource source(out.bytes);
    const std::optional<WavSampler> back = readWavSampler(source);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->manufacturer, 7u);
    EXPECT_EQ(back->product, 8u);
    EXPECT_EQ(back->samplePeriod, 22676u);
    EXPECT_EQ(back->unityNote, 62u);
    EXPECT_EQ(back->pitchFraction, 0x40000000u);
    EXPECT_EQ(back->smpteFormat, 25u);
    EXPECT_EQ(back->smpteOffset, 0x01020304u);
    ASSERT_EQ(back->loops.size(), 2u);
    EXPECT_TRUE(sameLoop(back->loops[0], sampler.loops[0]));
    EXPECT_TRUE(sameLoop(back->loops[1], sampler.loops[1]));

    // Reading the properties back checks that the pad byte and the trailing chunk leave the length
    // at 3 frames.
    const auto properties = readSamplePropertiesFromMemory(out.bytes, "x.wav", false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 3);
    EXPECT_EQ(properties->bits, 8);
}

TEST(WavWriterTest, FramesMustComeAsAnnounced) {
    StringSink out;
    const std::string data = test::pcmBytes(16, {1, 2, 3});
    {
        // Each block uses a fresh writer that announces 2 frames over a default format.
        WavWriter writer(out.sink(), {}, 2, std::nullopt);
        EXPECT_FALSE(writer.writeFrames(data.data(), 1)) << "frames before the header";
    }
    {
        WavWriter writer(out.sink(), {}, 2, std::nullopt);
        ASSERT_TRUE(writer.writeHeader());
        // Three frames overrun the two announced, and after that refusal finish fails too.
        EXPECT_FALSE(writer.writeFrames(data.data(), 3)) << "more frames than announced";
        EXPECT_FALSE(writer.finish());
    }
    {
        WavWriter writer(out.sink(), {}, 2, std::nullopt);
        ASSERT_TRUE(writer.writeHeader());
        ASSERT_TRUE(writer.writeFrames(data.data(), 1));
        EXPECT_FALSE(writer.finish()) << "fewer frames than announced";
    }
    {
        // The sink's first failure already makes writeHeader fail.
        WavWriter writer([](const char*, std::size_t) { return false; }, {}, 2, std::nullopt);
        EXPECT_FALSE(writer.writeHeader()) << "a sink that fails";
    }
}

TEST(WavWriterTest, FilesBeyondTheRiffSizesAreRefused) {
    StringSink out;
    // 2^31 mono 16-bit frames are 2^32 data bytes, past what a 32-bit RIFF size can hold. 2^31 −
    // 64 frames are 2^32 − 128 bytes, which still fits once the headers are added.
    EXPECT_FALSE(
        WavWriter(out.sink(), {wavFormatPcm, 1, 44100, 16}, std::uint64_t{1} << 31, std::nullopt).valid());
    EXPECT_TRUE(
        WavWriter(out.sink(), {wavFormatPcm, 1, 44100, 16}, (std::uint64_t{1} << 31) - 64, std::nullopt)
            .valid());
    // Zero channels are refused. In the next format the byte rate, 1024 × 8 × 2147483647, is far
    // beyond 32 bits.
    EXPECT_FALSE(WavWriter(out.sink(), {wavFormatPcm, 0, 44100, 16}, 10, std::nullopt).valid());
    EXPECT_FALSE(WavWriter(out.sink(), {wavFormatPcm, 1024, 0x7FFFFFFF, 64}, 10, std::nullopt).valid());
    // Neither the refused writers nor the valid ones send anything to the sink just by being
    // constructed.
    EXPECT_TRUE(out.bytes.empty());
}

// Each loop record is 24 bytes, and only records wholly present are kept, so a chunk that claims 3
// loops but holds one yields 1.
TEST(WavChunksTest, ReadWavSamplerKeepsOnlyCompleteDeclaredLoops) {
    test::SamplerLoop loop;
    loop.start = 4;
    loop.end = 40;
    // Declares three loops, holds one.
    const std::string wav =
        test::silentPcm16Wav(100, test::riffChunk("smpl", test::samplerBody(60, 0, {loop}, 3)));
    MemoryByteSource source(wav);
    const auto sampler = readWavSampler(source);
    ASSERT_TRUE(sampler.has_value());
    ASSERT_EQ(sampler->loops.size(), 1u);
    EXPECT_EQ(sampler->loops[0].end, 40u);

    const std::string plain = test::silentPcm16Wav(100);
    MemoryByteSource none(plain);
    EXPECT_FALSE(readWavSampler(none).has_value());
    // A 20-byte smpl chunk is shorter than the 36 bytes of the nine header fields, so no sampler
    // is returned.
    const std::string cut = test::silentPcm16Wav(100, test::riffChunk("smpl", std::string(20, '\0')));
    MemoryByteSource shortChunk(cut);
    EXPECT_FALSE(readWavSampler(shortChunk).has_value());
}

} // namespace
} // namespace vtb

/*
 * Drives extendLoop, unwrapLoop, zeroPad, wavLength and derivedSamplePath against small WAV files
 * built in a scratch directory. Sources are ramps with a recognisable value per sample. Each
 * derived file's data chunk is rebuilt frame by frame with run, downFrom and framesOf and compared
 * byte for byte. Loop points are read back through loopIn. Further cases cover reuse of a current
 * derived file and rewriting of a stale or damaged one. Failures must leave neither the derived
 * file nor a '.part-' temporary behind. S, E, D = E - S, the lead-in P and the repeat count R in
 * the comments are loop start, loop end and the quantities derived from them.
 */
#include "sample/LoopProcessing.h"

#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/SampleProperties.h"
#include "sample/WavSampler.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace vtb {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<int>; // interleaved sample values

// A recognisable value for every sample, covering negative values, of a `bits`-bit sample.
int rampValue(int bits, std::int64_t frame, int channel) {
    // range is the number of values of the width, 65536 for 16 bits. Subtracting range / 2 puts
    // every value in [-range/2, range/2).
    const std::int64_t range = std::int64_t{1} << bits;
    // For 16 bits, 65536 / 1000 = 65, already odd. An odd step runs through every value of the
    // power-of-two range before repeating. 8-bit samples step by 3, since 256 / 1000 would give 0
    // | 1 = 1.
    const std::int64_t step = bits == 8 ? 3 : (range / 1000) | 1;
    // Each channel starts a third of the range further on, so channels 0 to 2 of a frame differ.
    // Example: 16 bits, frame 2, channel 1 gives (130 + 21845) % 65536 - 32768 = -10793.
    return static_cast<int>(((frame * step + channel * range / 3) % range) - range / 2);
}

// Samples are interleaved frame by frame with channel 0 first, the order of a PCM data chunk.
Samples ramp(int bits, int channels, std::int64_t frames) {
    Samples samples;
    for (std::int64_t frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < channels; ++channel)
            samples.push_back(rampValue(bits, frame, channel));
    return samples;
}

// The samples of the listed source frames, in that order.
Samples framesOf(const Samples& source, int channels, const std::vector<std::int64_t>& frames) {
    // Picks sample frame * channels + channel with no bounds check, so every listed frame must lie
    // inside source.
    Samples out;
    for (const std::int64_t frame : frames)
        for (int channel = 0; channel < channels; ++channel)
            out.push_back(source[static_cast<std::size_t>(frame * channels + channel)]);
    return out;
}

// Frame numbers first, first + 1, ..., first + count - 1.
std::vector<std::int64_t> run(std::int64_t first, std::int64_t count) {
    std::vector<std::int64_t> frames;
    for (std::int64_t i = 0; i < count; ++i)
        frames.push_back(first + i);
    return frames;
}

// Frame numbers from `high` down to `low`.
std::vector<std::int64_t> downFrom(std::int64_t high, std::int64_t low) {
    std::vector<std::int64_t> frames;
    // Both ends are included, so downFrom(24, 0) gives 25 frames and high below low gives none.
    for (std::int64_t frame = high; frame >= low; --frame)
        frames.push_back(frame);
    return frames;
}

// Concatenates frame lists, so an expected order reads as run(0, 26) + downFrom(24, 0).
std::vector<std::int64_t> operator+(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// This is the same for sample values. A separate overload is needed because Samples holds int, not
// std::int64_t.
Samples operator+(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Callers give type and fraction only when a case needs them; both default to 0.
test::SamplerLoop loopOf(std::uint32_t start, std::uint32_t end, std::uint32_t type = 0,
                         std::uint32_t fraction = 0) {
    test::SamplerLoop loop;
    loop.type = type;
    loop.start = start;
    loop.end = end;
    loop.fraction = fraction;
    return loop;
}

std::string readBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    // Returns the whole file as raw bytes. A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The first loop of a derived file as its "smpl" chunk holds it.
struct Loop {
    std::uint32_t count = 0;
    std::uint32_t type = 0;
    std::uint32_t start = 0;
    std::int64_t end = 0;
    std::uint32_t fraction = 0;
    // Field-wise equality lets EXPECT_EQ compare whole loop records, and operator<< below prints
    // them on failure.
    bool operator==(const Loop& other) const {
        return count == other.count && type == other.type && start == other.start && end == other.end &&
               fraction == other.fraction;
    }
};

std::ostream& operator<<(std::ostream& out, const Loop& loop) {
    return out << "{count " << loop.count << ", type " << loop.type << ", " << loop.start << ".." << loop.end
               << ", fraction " << loop.fraction << "}";
}

Loop loopIn(const std::string& path) {
    const std::optional<SampleMetadata> metadata = readSampleMetadata(path);
    // A missing or unreadable file gives the all-zero Loop. That never equals an expected record
    // here, since each has count 1.
    if (!metadata)
        return {};
    return {metadata->loopCount, metadata->loopType, metadata->loopStart, metadata->loopEnd,
            metadata->loopFraction};
}

// The data chunk of a file.
std::string dataOf(const std::string& path) {
    return test::chunkBody(readBytes(path), "data").value_or("<none>");
}

fs::file_time_type modified(const std::string& path) {
    return fs::last_write_time(path);
}

// Names in a directory that a failed write could leave behind.
std::vector<std::string> partialFiles(const std::string& directory) {
    // Matches '.part-' anywhere in a name. The directory must exist, or directory_iterator throws.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().find(".part-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

class LoopProcessingTest : public ::testing::Test {
  protected:
    // Each test gets its own scratch directory, so derived names such as 'Ramp.extended.wav' never
    // meet a file from another test.
    test::ScratchDirectory scratch;

    // A PCM file of ramp samples, with a "smpl" chunk holding `loops` when given.
    std::string writeRamp(const std::string& name, int bits, int channels, std::int64_t frames,
                          const std::optional<std::vector<test::SamplerLoop>>& loops = std::nullopt,
                          std::uint32_t unityNote = 60, std::uint32_t pitchFraction = 0) {
        // nullopt writes no 'smpl' chunk at all, while an empty vector writes one holding no
        // loops.
        const std::string chunks =
            loops ? test::samplerChunk(*loops, unityNote, pitchFraction) : std::string();
        // Format tag 1 is integer PCM at 44100 Hz. The returned path is where scratch wrote the
        // file.
        return scratch.write(name, test::wavFile({1, static_cast<std::uint16_t>(channels),
                                                  static_cast<std::uint16_t>(bits), 44100},
                                                 test::pcmBytes(bits, ramp(bits, channels, frames)), chunks));
    }
};

// ---- derivedSamplePath

TEST(DerivedSamplePathTest, TheEndingReplacesTheExtensionBesideTheSource) {
    // The extension is dropped whatever its case and the ending always gets a lower-case '.wav'.
    // Only the last dot of the file name counts, so a dot in a directory name is ignored. A name
    // with no extension just gets the ending, and backslash paths keep their directory.
    EXPECT_EQ(derivedSamplePath("Bass.wav", unwrappedEnding), "Bass.unwrapped.wav");
    EXPECT_EQ(derivedSamplePath("/samples/Bass.WAV", extendedEnding), "/samples/Bass.extended.wav");
    EXPECT_EQ(derivedSamplePath("/s/My.Bass.wav", zeroPaddedEnding), "/s/My.Bass.zeropadded.wav");
    EXPECT_EQ(derivedSamplePath("/dir.x/Bass", unwrappedEnding), "/dir.x/Bass.unwrapped.wav");
    EXPECT_EQ(derivedSamplePath("C:\\Samples\\Bass.wav", unwrappedEnding), "C:\\Samples\\Bass.unwrapped.wav");
}

// ---- wavLength

TEST_F(LoopProcessingTest, WavLengthAddsEightFramesWithoutALoop) {
    // An unlooped file reports eight frames more than it holds: 1000 frames give 1008, and 10
    // frames of 8-bit stereo give 18. An empty 'smpl' chunk counts as no loop.
    EXPECT_EQ(wavLength(writeRamp("Plain.wav", 16, 1, 1000)), 1008);
    EXPECT_EQ(wavLength(writeRamp("NoLoops.wav", 16, 1, 1000, std::vector<test::SamplerLoop>{})), 1008);
    EXPECT_EQ(wavLength(writeRamp("Looped.wav", 16, 1, 1000, std::vector{loopOf(100, 900)})), 1000);
    EXPECT_EQ(wavLength(writeRamp("Upper.WAV", 8, 2, 10)), 18);
}

// ---- extendLoop

TEST_F(LoopProcessingTest, ExtendLoopRepeatsAShortLoopUntilItIsLongEnough) {
    // S = 1000, E = 1010: D = 10, R = 3, E' = 1040; frames 0..1009 and four copies of 1000..1009.
    const std::string source = writeRamp("Ramp.wav", 16, 1, 1100);
    // The arguments are PlayBothLoopPoints, source path, S and E. After frames 0..E-1, R + 1
    // copies of the D loop frames follow and the loop end moves to E' = E + R * D. Every case in
    // this file fits R = 32 / D rounded down, here 32 / 10 = 3.
    const std::string derived = extendLoop(false, source, 1000, 1010);
    // The derived file sits beside the source, with '.extended.wav' in place of '.wav'.
    ASSERT_EQ(derived, scratch.file("Ramp.extended.wav"));
    const Samples values = ramp(16, 1, 1100);
    // 1010 + 4 * 10 = 1050 frames. One copy lies past E' = 1040.
    const auto frames = run(0, 1010) + run(1000, 10) + run(1000, 10) + run(1000, 10) + run(1000, 10);
    ASSERT_EQ(frames.size(), 1050u);
    EXPECT_EQ(dataOf(derived), test::pcmBytes(16, framesOf(values, 1, frames)));
    // Type 0 is a forward loop. With no 'smpl' chunk in the source, the derived one holds a single
    // loop.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1040, 0}));

    // Read with PlayBothLoopPoints off, the loop start comes back as stored, 1000.0.
    const auto properties = readSampleProperties(derived, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 1050);
    EXPECT_EQ(properties->loopType, loopTypeForward);
    EXPECT_EQ(properties->loopStart, 1000.0);
    EXPECT_EQ(properties->loopEnd, 1040);
    EXPECT_EQ(properties->bits, 16);
    EXPECT_EQ(properties->sampleRate, 44100);
    EXPECT_FALSE(properties->stereo);
}

TEST_F(LoopProcessingTest, ExtendLoopOfALongLoopAppendsOneCopyAndKeepsTheEnd) {
    // D = 40: R = 0; frames 0..139 and one copy of 100..139; the loop end stays 140.
    const std::string source = writeRamp("Long.wav", 16, 2, 200);
    // The file is stereo, so framesOf copies two samples per frame.
    const std::string derived = extendLoop(false, source, 100, 140);
    ASSERT_EQ(derived, scratch.file("Long.extended.wav"));
    EXPECT_EQ(dataOf(derived), test::pcmBytes(16, framesOf(ramp(16, 2, 200), 2, run(0, 140) + run(100, 40))));
    // With R = 0 the end stays E = 140, and the appended copy fills frames 140..179 after it.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 100, 140, 0}));
}

TEST_F(LoopProcessingTest, ExtendLoopOfALoopWithoutFramesMakesNoFile) {
    const std::string source = writeRamp("Zero.wav", 16, 1, 200, std::vector{loopOf(100, 100)});
    // S = E (D = 0) and E before S both give an empty path.
    EXPECT_EQ(extendLoop(false, source, 100, 100), "");
    EXPECT_EQ(extendLoop(false, source, 100, 90), "");
    // -1 takes a point from the file's 'smpl' chunk, here 100 and 100, so D = 0 again.
    EXPECT_EQ(extendLoop(false, source, -1, -1), "") << "S = E from the file";
    // Refusal comes before any writing, so neither the derived file nor a temporary exists.
    EXPECT_FALSE(fs::exists(scratch.file("Zero.extended.wav")));
    EXPECT_TRUE(partialFiles(scratch.path()).empty());
}

// ---- unwrapLoop

TEST_F(LoopProcessingTest, UnwrapLoopPlaysTheLoopForwardsThenBackwards) {
    // S = 5, E = 25: only 5 lead-in frames; frames 0..25, then 24 down to 0 (D + P = 25 frames).
    const std::string source = writeRamp("Alt.wav", 16, 2, 40);
    // The arguments are PlayBothLoopPoints, source, flip, S and E. Frames 0..E are written, then E
    // - 1 down to S - P, where P is S capped at 8. The new loop runs from S to 2E - S.
    const std::string derived = unwrapLoop(false, source, false, 5, 25);
    ASSERT_EQ(derived, scratch.file("Alt.unwrapped.wav"));
    const Samples values = ramp(16, 2, 40);
    const auto frames = run(0, 26) + downFrom(24, 0);
    // E + 1 = 26, D = 20 and P = 5 give 26 + 25 = 51.
    ASSERT_EQ(frames.size(), 51u); // E + 1 + D + P
    EXPECT_EQ(dataOf(derived), test::pcmBytes(16, framesOf(values, 2, frames)));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 5, 45, 0})); // 2E - S
    // Frame E + k holds source frame E - k.
    for (std::int64_t k = 1; k <= 25; ++k)
        EXPECT_EQ(frames[static_cast<std::size_t>(25 + k)], 25 - k);

    const auto properties = readSampleProperties(derived, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 51);
    EXPECT_EQ(properties->loopStart, 5.0);
    EXPECT_EQ(properties->loopEnd, 45);
    EXPECT_TRUE(properties->stereo);
}

TEST_F(LoopProcessingTest, UnwrapLoopTakesAtMostEightLeadInFrames) {
    const std::string source = writeRamp("Lead.wav", 16, 1, 60);
    // S = 20 gives P = 8, so the reversed run stops at 12. The result is 41 + 28 = 69 frames, with
    // loop end 2 * 40 - 20 = 60.
    const std::string derived = unwrapLoop(false, source, false, 20, 40);
    ASSERT_FALSE(derived.empty());
    EXPECT_EQ(dataOf(derived),
              test::pcmBytes(16, framesOf(ramp(16, 1, 60), 1, run(0, 41) + downFrom(39, 12))));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 20, 60, 0}));
}

TEST_F(LoopProcessingTest, UnwrapLoopOfASingleFrameLoop) {
    const std::string source = writeRamp("One.wav", 16, 1, 100);
    // S = E = 50 makes D = 0, so only the lead-in frames 49 down to 42 follow frame 50. The loop
    // end stays 2 * 50 - 50 = 50.
    const std::string derived = unwrapLoop(false, source, false, 50, 50);
    ASSERT_FALSE(derived.empty());
    EXPECT_EQ(dataOf(derived),
              test::pcmBytes(16, framesOf(ramp(16, 1, 100), 1, run(0, 51) + downFrom(49, 42))));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 50, 50, 0}));
    EXPECT_EQ(unwrapLoop(false, source, false, 50, 49), "") << "E < S";
}

// Flip negates the appended frames; the most negative value of each width becomes the most positive.
struct FlipCase {
    int bits;
    Samples source; // mono, 12 frames
};

void PrintTo(const FlipCase& c, std::ostream* out) {
    *out << c.bits << "-bit";
}

class FlipTest : public LoopProcessingTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(FlipTest, FlipNegatesTheAppendedFramesWithSaturation) {
    const FlipCase& c = GetParam();
    const std::string source = scratch.write("Flip.wav", test::pcmWav(1, c.bits, c.source));
    // S = 2, E = 10: frames 0..10, then 9 down to 0 negated.
    const std::string derived = unwrapLoop(false, source, true, 2, 10);
    ASSERT_FALSE(derived.empty());
    // highest is 2^(bits-1) - 1, 127 for 8 bits. The most negative value, -128, has no positive
    // counterpart, so it becomes 127.
    const std::int64_t highest = (std::int64_t{1} << (c.bits - 1)) - 1;
    Samples expected = framesOf(c.source, 1, run(0, 11));
    for (const std::int64_t frame : downFrom(9, 0)) {
        const std::int64_t value = c.source[static_cast<std::size_t>(frame)];
        expected.push_back(static_cast<int>(value == -highest - 1 ? highest : -value));
    }
    EXPECT_EQ(dataOf(derived), test::pcmBytes(c.bits, expected));
    // The loop end is 2 * 10 - 2 = 18. With S = 2 the lead-in is 2, so the reversed run reaches
    // frame 0.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 2, 18, 0}));
}

// Each width lists its most positive and most negative value, so saturation is exercised at every
// width. Names come out as '8Bit', '16Bit' and so on.
INSTANTIATE_TEST_SUITE_P(
    Widths, FlipTest,
    ::testing::Values(FlipCase{8, {0, 1, -1, 127, -128, 5, -6, 100, -100, 2, 3, 4}},
                      FlipCase{16, {0, 1, -1, 32767, -32768, 5, -6, 1000, -1000, 2, 3, 4}},
                      FlipCase{24, {0, 1, -1, 8388607, -8388608, 5, -6, 100000, -100000, 2, 3, 4}},
                      FlipCase{32,
                               {0, 1, -1, 2147483647, -2147483647 - 1, 5, -6, 1 << 30, -(1 << 30), 2, 3, 4}}),
    [](const auto& info) { return std::to_string(info.param.bits) + "Bit"; });

TEST_F(LoopProcessingTest, FlipOfFloatSamplesChangesTheirSign) {
    const std::vector<float> values{0.5f, -0.25f, 1.0f, -1.0f, 0.125f, 0.0f};
    const std::string source =
        scratch.write("Float.wav", test::wavFile({3, 1, 32}, test::floatBytes(values)));
    // S = 1 and E = 4 give P = 1, so frames 3 down to 0 are appended. Floats negate exactly: -1.0
    // becomes 1.0, with nothing to saturate.
    const std::string derived = unwrapLoop(false, source, true, 1, 4);
    ASSERT_FALSE(derived.empty());
    // Frames 0..4, then 3 down to 0 negated.
    EXPECT_EQ(dataOf(derived),
              test::floatBytes({0.5f, -0.25f, 1.0f, -1.0f, 0.125f, 1.0f, -1.0f, 0.25f, -0.5f}));
    // In the 'fmt ' body, byte 0 is the low byte of the little-endian format tag and byte 14 the
    // low byte of bits per sample.
    const std::string format = test::chunkBody(readBytes(derived), "fmt ").value_or("");
    ASSERT_GE(format.size(), 16u);
    EXPECT_EQ(format[0], 3) << "IEEE float";
    EXPECT_EQ(format[14], 32) << "bits per sample";
}

// ---- the sample data is copied exactly, whatever its encoding

struct FormatCase {
    const char* name;
    test::WavFormat format;
    std::string data; // 30 frames
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class FormatTest : public LoopProcessingTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, DerivedFramesAreTheSourceBytes) {
    const FormatCase& c = GetParam();
    const std::string source = scratch.write("Format.wav", test::wavFile(c.format, c.data));
    // Bytes per frame, for example 4 * 24 / 8 = 12 for Pcm24Quad. Each case's data holds 30 such
    // frames.
    const std::size_t frameBytes = c.format.channels * c.format.bitsPerSample / 8u;
    // Expected data is built by slicing whole frames out of the source bytes, so no sample format
    // needs decoding.
    auto bytesOf = [&](const std::vector<std::int64_t>& frames) {
        std::string out;
        for (const std::int64_t frame : frames)
            out += c.data.substr(static_cast<std::size_t>(frame) * frameBytes, frameBytes);
        return out;
    };
    // S = 10 and E = 20 give D = 10 and R = 3, so 20 + 4 * 10 = 60 frames.
    const std::string extended = extendLoop(false, source, 10, 20);
    ASSERT_FALSE(extended.empty());
    EXPECT_EQ(dataOf(extended), bytesOf(run(0, 20) + run(10, 10) + run(10, 10) + run(10, 10) + run(10, 10)));
    // P = 8 gives frames 0..20 then 19 down to 2, 21 + 18 = 39 frames. Flip is off, so the bytes
    // are copied unchanged.
    const std::string unwrapped = unwrapLoop(false, source, false, 10, 20);
    ASSERT_FALSE(unwrapped.empty());
    EXPECT_EQ(dataOf(unwrapped), bytesOf(run(0, 21) + downFrom(19, 2)));
    // Frames 0..14 are followed by nine silent frames, 24 in all.
    const std::string padded = zeroPad(source, 15);
    ASSERT_FALSE(padded.empty());
    // Silence is 0x80 for 8-bit PCM, whose WAV samples are unsigned. It is zero bytes for every
    // other width and for float.
    const char silence = c.format.formatTag == 1 && c.format.bitsPerSample == 8 ? '\x80' : '\0';
    EXPECT_EQ(dataOf(padded), bytesOf(run(0, 15)) + std::string(9 * frameBytes, silence));

    // The reader takes each back with its frames and loop.
    EXPECT_EQ(wavLength(extended), 60);
    // Every derived file carries a loop, so the lengths get no extra eight frames: 60, 39 and 24
    // are the exact frame counts.
    EXPECT_EQ(wavLength(unwrapped), 39);
    EXPECT_EQ(wavLength(padded), 24);
    // The first 16 bytes of 'fmt ' hold format tag, channels, rate, byte rate, block align and
    // bits per sample. They must match the source.
    for (const std::string& derived : {extended, unwrapped, padded}) {
        const std::string format = test::chunkBody(readBytes(derived), "fmt ").value_or("");
        EXPECT_EQ(format.substr(0, 16), test::chunkBody(readBytes(source), "fmt ").value_or("").substr(0, 16))
            << derived;
    }
}

// Float samples spread over [-1, 1).
std::string floatPattern(std::size_t count) {
    std::vector<float> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<float>(static_cast<int>(i * 37 % 64) - 32) / 32.0f +
                         1e-3f * static_cast<float>(i));
    return test::floatBytes(values);
}

// 64-bit IEEE float samples spread over [-1, 1).
std::string doublePattern(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const double value =
            static_cast<double>(static_cast<int>(i * 37 % 64) - 32) / 32.0 + 1e-9 * static_cast<double>(i);
        // memcpy takes the double's bit pattern without a type-punning cast. Writing the low half
        // first gives the 64-bit little-endian encoding.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        test::putU32(out, static_cast<std::uint32_t>(bits));
        test::putU32(out, static_cast<std::uint32_t>(bits >> 32));
    }
    return out;
}

// The odd multiplier 37 runs through all 256 byte values before repeating, so a misplaced frame
// changes the bytes.
std::string bytePattern(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    return out;
}

INSTANTIATE_TEST_SUITE_P(Encodings, FormatTest,
                         ::testing::Values(FormatCase{"Pcm8Mono", {1, 1, 8, 22050}, bytePattern(30)},
                                           FormatCase{"Pcm16Stereo", {1, 2, 16, 48000}, bytePattern(120)},
                                           FormatCase{"Pcm24Stereo", {1, 2, 24, 96000}, bytePattern(180)},
                                           FormatCase{"Pcm24Quad", {1, 4, 24, 44100}, bytePattern(360)},
                                           FormatCase{"Pcm32Mono", {1, 1, 32, 44100}, bytePattern(120)},
                                           FormatCase{"Float32Stereo", {3, 2, 32, 44100}, floatPattern(60)},
                                           FormatCase{"Float64Mono", {3, 1, 64, 44100}, doublePattern(30)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- zeroPad

TEST_F(LoopProcessingTest, ZeroPadNeedsNoFileNearTheEndOfAOneShot) {
    const std::string source = writeRamp("Shot.wav", 16, 1, 48000);
    // For a 48000-frame one-shot, any end from 47999 to 48008 returns the source path itself.
    // 48008 is the length wavLength reports for it.
    for (const std::int64_t endFrame : {47999, 48000, 48004, 48008})
        EXPECT_EQ(zeroPad(source, endFrame), source) << endFrame;
    EXPECT_FALSE(fs::exists(scratch.file("Shot.zeropadded.wav")));
}

TEST_F(LoopProcessingTest, ZeroPadEndsTheSampleWithASilentLoop) {
    const std::string source = writeRamp("Shot.wav", 16, 1, 48000);
    // An end of 30000 keeps frames 0..29999 and appends nine silent frames. The loop 30000..30008
    // covers the silence, 30009 frames in all.
    const std::string derived = zeroPad(source, 30000);
    ASSERT_EQ(derived, scratch.file("Shot.zeropadded.wav"));
    const Samples values = ramp(16, 1, 48000);
    EXPECT_EQ(dataOf(derived), test::pcmBytes(16, framesOf(values, 1, run(0, 30000)) + Samples(9, 0)));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 30000, 30008, 0}));
    const auto properties = readSampleProperties(derived, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 30009);

    // The call goes to the same derived path, now holding loop 47998..48006, the end plus 8.
    EXPECT_EQ(zeroPad(source, 47998), derived) << "one frame short of the end needs a file";
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 47998, 48006, 0}));
    EXPECT_EQ(zeroPad(source, 48009), "") << "past the sample's frames";
    EXPECT_EQ(zeroPad(source, -1), "") << "no loop end to take";
}

TEST_F(LoopProcessingTest, ZeroPadOfALoopedSampleTakesItsLoopEnd) {
    // A looped source always needs a file; its loop record is carried over with a new end and type.
    const std::string source = writeRamp("Looped.wav", 8, 1, 300, std::vector{loopOf(100, 200, 1, 0x100)});
    // -1 takes the source's loop end, 200: frames 0..199, nine silent frames, and loop end 200 + 8
    // = 208. Start 100 and fraction 0x100 are kept from the source record, while type 1 becomes
    // forward.
    const std::string derived = zeroPad(source, -1);
    ASSERT_EQ(derived, scratch.file("Looped.zeropadded.wav"));
    EXPECT_EQ(dataOf(derived), test::pcmBytes(8, framesOf(ramp(8, 1, 300), 1, run(0, 200)) + Samples(9, 0)));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 100, 208, 0x100}));

    // Each call writes the same path, so loopIn sees the latest end: 299 + 8 = 307.
    EXPECT_EQ(zeroPad(source, 299), derived);
    EXPECT_EQ(loopIn(derived).end, 307);
    EXPECT_EQ(zeroPad(source, 300), derived) << "all frames, then the silence";
    // 300 frames plus 9 silent ones, one byte each at 8-bit mono.
    EXPECT_EQ(dataOf(derived).size(), 309u);
    // For a looped source the frame count itself, 300, is still accepted; 301 is not.
    EXPECT_EQ(zeroPad(source, 301), "");
}

// ---- loop points from the file

TEST_F(LoopProcessingTest, NegativeLoopPointsComeFromTheFile) {
    const std::string source = writeRamp("Ramp.wav", 16, 1, 1100, std::vector{loopOf(1000, 1010, 1)});
    const Samples values = ramp(16, 1, 1100);

    // As the file says: S = 1000, E = 1010.
    std::string derived = extendLoop(false, source, -1, -1);
    ASSERT_EQ(derived, scratch.file("Ramp.extended.wav"));
    EXPECT_EQ(dataOf(derived), test::pcmBytes(16, framesOf(values, 1,
                                                           run(0, 1010) + run(1000, 10) + run(1000, 10) +
                                                               run(1000, 10) + run(1000, 10))));
    // The file's loop type 1 becomes forward (0) in the derived record.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1040, 0}));

    // PlayBothLoopPoints: S = 999, D = 11, R = 2, E' = 1032. The file keeps its own loop start, which the
    // pool reads back as 999 under the same setting.
    derived = extendLoop(true, source, -1, -1);
    // Three copies of 999..1009 follow frame 1009, giving 1010 + 3 * 11 = 1043 frames.
    EXPECT_EQ(
        dataOf(derived),
        test::pcmBytes(16, framesOf(values, 1, run(0, 1010) + run(999, 11) + run(999, 11) + run(999, 11))));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1032, 0}));
    // Read with PlayBothLoopPoints on, the same one-frame shift applies to the stored start 1000.
    const auto properties = readSampleProperties(derived, true);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->loopStart, 999.0);
    EXPECT_EQ(properties->loopEnd, 1032);

    // Only the negative one is taken from the file.
    derived = extendLoop(false, source, 1002, -1);
    // The stored start stays 1000 from the source record, although D was measured from S = 1002.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1042, 0})); // D = 8, R = 4
}

TEST_F(LoopProcessingTest, ALoopFractionOfHalfAFrameOrMoreMovesTheStartEarlier) {
    // The fraction 0x80000000 is half of 2^32, so it stands for half a frame.
    const std::string source = writeRamp("Frac.wav", 16, 1, 100, std::vector{loopOf(40, 60, 0, 0x80000000u)});
    // S = 40 - 1 = 39, E = 60: P = 8, D = 21, loop end 81.
    const std::string derived = unwrapLoop(false, source, false, -1, -1);
    ASSERT_FALSE(derived.empty());
    EXPECT_EQ(dataOf(derived),
              test::pcmBytes(16, framesOf(ramp(16, 1, 100), 1, run(0, 61) + downFrom(59, 31))));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 40, 81, 0x80000000u}));

    const std::string below = writeRamp("Below.wav", 16, 1, 100, std::vector{loopOf(40, 60, 0, 0x7FFFFFFFu)});
    // 0x7FFFFFFF is just under half, so S stays 40 and the end becomes 2 * 60 - 40 = 80.
    EXPECT_EQ(loopIn(unwrapLoop(false, below, false, -1, -1)).end, 80) << "S = 40";
}

TEST_F(LoopProcessingTest, PlayBothLoopPointsMovesTheEndOfALoopStartingAtZero) {
    // S cannot move below 0, so the end moves up by one instead. Loop 0..20 plays as S = 0, E =
    // 21, with no lead-in and a new end of 2 * 21 = 42.
    const std::string source = writeRamp("Start0.wav", 16, 1, 100, std::vector{loopOf(0, 20)});
    // S = 0, E = 21: no lead-in, frames 0..21 then 20 down to 0.
    const std::string derived = unwrapLoop(true, source, false, -1, -1);
    ASSERT_FALSE(derived.empty());
    EXPECT_EQ(dataOf(derived),
              test::pcmBytes(16, framesOf(ramp(16, 1, 100), 1, run(0, 22) + downFrom(20, 0))));
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 0, 42, 0}));
}

TEST_F(LoopProcessingTest, NegativeLoopPointsOfASampleWithoutLoopMakeNoFile) {
    const std::string source = writeRamp("Plain.wav", 16, 1, 100);
    // A point of -1 with no stored loop to take it from makes every call fail, whatever the other
    // arguments.
    EXPECT_EQ(unwrapLoop(false, source, false, -1, 50), "");
    EXPECT_EQ(unwrapLoop(true, source, true, 10, -1), "");
    EXPECT_EQ(extendLoop(false, source, -1, -1), "");
    EXPECT_FALSE(fs::exists(scratch.file("Plain.unwrapped.wav")));
    EXPECT_FALSE(fs::exists(scratch.file("Plain.extended.wav")));
}

// ---- what the derived "smpl" chunk carries over

TEST_F(LoopProcessingTest, TheSourceSamplerChunkIsCarriedOver) {
    // There are two loops, unity note 62 and pitch fraction 0x40000000. Only the first loop is
    // used and rewritten.
    const std::string source = writeRamp(
        "Harp.wav", 16, 1, 200, std::vector{loopOf(50, 150, 1, 0), loopOf(3, 7, 2)}, 62, 0x40000000u);
    const std::string derived = unwrapLoop(false, source, false, -1, -1);
    ASSERT_FALSE(derived.empty());
    FileByteSource bytes(derived);
    const auto sampler = readWavSampler(bytes);
    ASSERT_TRUE(sampler.has_value());
    EXPECT_EQ(sampler->unityNote, 62u);
    EXPECT_EQ(sampler->pitchFraction, 0x40000000u);
    ASSERT_EQ(sampler->loops.size(), 2u);
    EXPECT_EQ(sampler->loops[0].type, 0u);
    EXPECT_EQ(sampler->loops[0].start, 50u);
    // 250 = 2 * 150 - 50, and the type goes from 1 to forward.
    EXPECT_EQ(sampler->loops[0].end, 250u);
    EXPECT_EQ(sampler->loops[1].type, 2u) << "other loops stay as they were";
    EXPECT_EQ(sampler->loops[1].start, 3u);
    EXPECT_EQ(sampler->loops[1].end, 7u);
    const auto properties = readSampleProperties(derived, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->unityNote, 62);
    // 0x40000000 is a quarter of 2^32, a quarter of a semitone, which is reported as 25.
    EXPECT_EQ(properties->fineTune, 25);
}

TEST_F(LoopProcessingTest, ASourceWithoutSamplerChunkKeepsTheUnityNoteOfItsName) {
    // The derived name no longer ends with the note, so the note goes into the new chunk.
    const std::string source = writeRamp("Piano C4.wav", 16, 1, 100);
    const std::string derived = extendLoop(false, source, 40, 50);
    ASSERT_EQ(derived, scratch.file("Piano C4.extended.wav"));
    const auto properties = readSampleProperties(derived, false);
    ASSERT_TRUE(properties.has_value());
    // 72 is the note the properties reader took from 'C4' in the source name. Here it can come
    // only from the new 'smpl' chunk.
    EXPECT_EQ(properties->unityNote, 72);
    FileByteSource bytes(derived);
    const auto sampler = readWavSampler(bytes);
    ASSERT_TRUE(sampler.has_value());
    // 10^9 / 44100 is 22675.7, which is stored rounded to 22676.
    EXPECT_EQ(sampler->samplePeriod, 22676u); // 10^9 / 44100
}

// ---- reuse of an existing derived file

TEST_F(LoopProcessingTest, ACurrentDerivedFileIsReusedAsItIs) {
    const std::string source = writeRamp("Ramp.wav", 16, 1, 1100);
    const std::string derived = extendLoop(false, source, 1000, 1010);
    ASSERT_FALSE(derived.empty());
    // Make any rewrite visible in the modification time.
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    fs::last_write_time(source, past - std::chrono::seconds(60));
    fs::last_write_time(derived, past);
    struct stat before {};
    // Inode and modification time must both be unchanged for the file to count as untouched.
    ASSERT_EQ(::stat(derived.c_str(), &before), 0);

    EXPECT_EQ(extendLoop(false, source, 1000, 1010), derived);
    struct stat after {};
    ASSERT_EQ(::stat(derived.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(modified(derived), past);
}

TEST_F(LoopProcessingTest, ADerivedFileOlderThanItsSourceIsWrittenAgain) {
    const std::string source = writeRamp("Ramp.wav", 16, 1, 1100);
    const std::string derived = extendLoop(false, source, 1000, 1010);
    ASSERT_FALSE(derived.empty());
    const auto now = fs::file_time_type::clock::now();
    // The derived file is now older than its source, so it is written again even though its loop
    // and frames still match.
    fs::last_write_time(derived, now - std::chrono::seconds(120));
    // The source is touched (same content, newer time).
    fs::last_write_time(source, now - std::chrono::seconds(60));

    EXPECT_EQ(extendLoop(false, source, 1000, 1010), derived);
    EXPECT_GE(modified(derived), modified(source));
}

TEST_F(LoopProcessingTest, ADerivedFileWithAnotherLoopIsWrittenAgain) {
    std::string source = writeRamp("Ramp.wav", 16, 1, 1100, std::vector{loopOf(1000, 1010)});
    const std::string derived = extendLoop(false, source, -1, -1);
    ASSERT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1040, 0}));
    const auto past = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    fs::last_write_time(derived, past);

    // The source's loop changes, but its time stays older than the derived file's.
    source = writeRamp("Ramp.wav", 16, 1, 1100, std::vector{loopOf(1000, 1012)});
    // The source's time stays older, so only the changed loop can mark the derived file as stale.
    fs::last_write_time(source, past - std::chrono::seconds(60));
    EXPECT_EQ(extendLoop(false, source, -1, -1), derived);
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1036, 0})); // D = 12, R = 2
    // The data chunk holds 2 bytes * (1012 + 3 * 12) frames.
    EXPECT_EQ(dataOf(derived).size(), 2u * (1012 + 36));

    // Other loop points asked for.
    fs::last_write_time(derived, past);
    // Asking for points other than the stored loop also makes the file stale, so its time moves
    // off past.
    EXPECT_EQ(extendLoop(false, source, 1000, 1016), derived);
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 1000, 1048, 0})); // D = 16, R = 2
    EXPECT_NE(modified(derived), past);
}

TEST_F(LoopProcessingTest, ADamagedDerivedFileIsWrittenAgain) {
    const std::string source = writeRamp("Ramp.wav", 16, 1, 1100);
    const std::string derived = extendLoop(false, source, 1000, 1010);
    ASSERT_FALSE(derived.empty());
    const std::string whole = readBytes(derived);
    // A file cut short with its "smpl" chunk moved in front of the cut: the loop matches, the frames do not.
    scratch.write("Ramp.extended.wav",
                  test::wavFile({1, 1, 16, 44100}, test::chunkBody(whole, "data")->substr(0, 100),
                                test::samplerChunk({loopOf(1000, 1040)})));
    // The damaged file is newer than its source and its loop 1000..1040 matches. It holds only 50
    // frames instead of 1050, so it is rewritten to the original bytes.
    EXPECT_EQ(extendLoop(false, source, 1000, 1010), derived);
    EXPECT_EQ(readBytes(derived), whole);
}

// ---- failures leave nothing behind

TEST_F(LoopProcessingTest, AFailedWriteLeavesNoFile) {
    const std::string source = writeRamp("Shot.wav", 16, 1, 48000); // the derived file would be 60062 bytes
    // The size limit and the SIGXFSZ handler apply to the whole process. Both are restored
    // straight after the call, before any assertion can return early.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 50000 bytes is below the 60062 the file needs, so the write fails part way.
    small.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string result = zeroPad(source, 30000);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, "");
    EXPECT_FALSE(fs::exists(scratch.file("Shot.zeropadded.wav")));
    EXPECT_TRUE(partialFiles(scratch.path()).empty());
    // Without the limit the same file is written.
    EXPECT_EQ(zeroPad(source, 30000), scratch.file("Shot.zeropadded.wav"));
}

TEST_F(LoopProcessingTest, ADerivedNameTakenByADirectoryGivesNoFile) {
    const std::string source = writeRamp("Ramp.wav", 16, 1, 100);
    // A directory holding the derived name blocks the file, and it must be left in place.
    fs::create_directory(scratch.file("Ramp.unwrapped.wav"));
    EXPECT_EQ(unwrapLoop(false, source, false, 10, 50), "");
    EXPECT_TRUE(fs::is_directory(scratch.file("Ramp.unwrapped.wav")));
    EXPECT_TRUE(partialFiles(scratch.path()).empty());
}

TEST_F(LoopProcessingTest, ATemporaryNameThatCannotBeCreatedGivesNoFile) {
    // The derived name fits, the temporary name beside it is too long for the file system.
    const std::string stem(240, 'n');
    // With the 240-character stem, the derived name 'nnn….extended.wav' is 253 characters.
    const std::string source = writeRamp(stem + ".wav", 16, 1, 100);
    EXPECT_EQ(extendLoop(false, source, 10, 20), "");
    EXPECT_FALSE(fs::exists(scratch.file(stem + ".extended.wav")));
}

TEST_F(LoopProcessingTest, AnUnwritableDirectoryGivesNoFile) {
    // Root ignores directory permissions, so the write could not be made to fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    const std::string source = writeRamp("ro/Ramp.wav", 16, 1, 100);
    // Read and search only: the source stays readable, but nothing can be created in 'ro'.
    fs::permissions(scratch.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(extendLoop(false, source, 10, 20), "");
    // Write permission is given back before the checks, so the directory is writable again
    // whatever they find.
    fs::permissions(scratch.file("ro"), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(scratch.file("ro/Ramp.extended.wav")));
    EXPECT_TRUE(partialFiles(scratch.file("ro")).empty());
}

// ---- frame ranges stay inside the source

TEST_F(LoopProcessingTest, LoopsBeyondTheSampleMakeNoFile) {
    const std::string source = writeRamp("Short.wav", 16, 1, 100);
    // unwrapLoop copies frames 0..E, so E must be below 100. extendLoop reads only up to E - 1, so
    // E may equal 100.
    EXPECT_EQ(unwrapLoop(false, source, false, 10, 100), "") << "frame E must exist";
    EXPECT_FALSE(unwrapLoop(false, source, false, 10, 99).empty());
    EXPECT_EQ(extendLoop(false, source, 90, 101), "");
    EXPECT_FALSE(extendLoop(false, source, 90, 100).empty()) << "frames up to E - 1 are read";
    EXPECT_EQ(extendLoop(false, source, 200, 210), "");

    // A loop in the file that ends past the data.
    const std::string beyond = writeRamp("Beyond.wav", 16, 1, 100, std::vector{loopOf(50, 5000)});
    // The stored loop 50..5000 runs past the 100 frames, so all three functions refuse it.
    EXPECT_EQ(unwrapLoop(false, beyond, false, -1, -1), "");
    EXPECT_EQ(extendLoop(false, beyond, -1, -1), "");
    EXPECT_EQ(zeroPad(beyond, -1), "");
    EXPECT_TRUE(partialFiles(scratch.path()).empty());
}

TEST_F(LoopProcessingTest, LongLoopsAreReadInPieces) {
    // Stereo 16-bit, 300000 frames (1.2 MB): the reversed run crosses several reads.
    const std::string source = writeRamp("Big.wav", 16, 2, 300000);
    // S = 10 and E = 290000 with flip give 290001 forward frames, then 289999 down to 2 negated (P
    // = 8).
    const std::string derived = unwrapLoop(false, source, true, 10, 290000);
    ASSERT_FALSE(derived.empty());
    const Samples values = ramp(16, 2, 300000);
    Samples expected = framesOf(values, 2, run(0, 290001));
    for (const int value : framesOf(values, 2, downFrom(289999, 2)))
        expected.push_back(value == -32768 ? 32767 : -value);
    // EXPECT_TRUE keeps a mismatch from printing two strings of about 2.3 MB each.
    EXPECT_TRUE(dataOf(derived) == test::pcmBytes(16, expected));
    // 579990 = 2 * 290000 - 10.
    EXPECT_EQ(loopIn(derived), (Loop{1, 0, 10, 579990, 0}));
}

// ---- sources that are not readable WAV files

TEST_F(LoopProcessingTest, SourcesThatAreNotReadableWavFilesGiveNothing) {
    const std::string wav = test::pcmWav(1, 16, ramp(16, 1, 100));
    fs::create_directory(scratch.file("Folder.wav"));
    // The sources are an empty path, a missing file, a directory, WAV bytes under '.aif' and
    // '.bwf' names, text, a header cut at 30 bytes, a sample rate of 0, and format tag 2.
    const std::vector<std::string> sources{
        "",
        scratch.file("Missing.wav"),
        scratch.file("Folder.wav"),
        scratch.write("Other.aif", wav),
        scratch.write("Broadcast.bwf", wav),
        scratch.write("Text.wav", "not a sample at all"),
        scratch.write("Cut.wav", wav.substr(0, 30)),
        scratch.write("NoRate.wav", test::wavFile({1, 1, 16, 0}, test::pcmBytes(16, ramp(16, 1, 100)))),
        scratch.write("Adpcm.wav", test::wavFile({2, 1, 4, 44100}, std::string(100, '\0'))),
    };
    for (const std::string& source : sources) {
        // Every such source gives -1 from wavLength and an empty path from each derived-file
        // function. zeroPad is tried both at the frame count and inside it.
        EXPECT_EQ(wavLength(source), -1) << source;
        EXPECT_EQ(unwrapLoop(false, source, false, 10, 50), "") << source;
        EXPECT_EQ(extendLoop(false, source, 10, 20), "") << source;
        EXPECT_EQ(zeroPad(source, 100), "") << source;
        EXPECT_EQ(zeroPad(source, 30), "") << source;
    }
    // 100 frames with no loop give 100 + 8 = 108.
    EXPECT_EQ(wavLength(scratch.write("Upper.WAV", wav)), 108) << "the extension is compared ignoring case";
}

} // namespace
} // namespace vtb

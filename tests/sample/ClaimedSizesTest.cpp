// Files whose headers claim far more than they hold: chunk sizes of 4 GiB, frame counts of 2^32, loop
// and marker counts of 2^31, sample counts past the data. Every reader takes what the bytes really hold
// (or refuses the file), without reading or allocating by the claim.

#include "sample/ByteSource.h"
#include "sample/LoopProcessing.h"
#include "sample/SampleFrames.h"
#include "sample/SampleMetadata.h"
#include "sample/SampleProperties.h"
#include "sample/SmpConversion.h"
#include "sample/WavSampler.h"

#include "support/ScratchDirectory.h"
#include "support/SmpFiles.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtb {
namespace {

std::string withU32LE(std::string bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

void putU32BE(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putU16BE(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
}

std::string aiffChunk(const char* tag, const std::string& body, std::uint32_t claimedSize) {
    std::string out(tag, 4);
    putU32BE(out, claimedSize);
    return out + body;
}

// A mono 16-bit AIFF file holding four frames whose "COMM" chunk claims `claimedFrames`, the sound data
// chunk `claimedSoundBytes`; `chunks` follow the sound data.
std::string aiffFile(std::uint32_t claimedFrames, std::uint32_t claimedSoundBytes, const std::string& chunks = {}) {
    std::string comm;
    putU16BE(comm, 1);
    putU32BE(comm, claimedFrames);
    putU16BE(comm, 16);
    comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit extended real
    const std::string sound = std::string(8, '\0') + std::string(8, '\x01');
    std::string body = "AIFF" + aiffChunk("COMM", comm, 18) + aiffChunk("SSND", sound, claimedSoundBytes) + chunks;
    std::string out = "FORM";
    putU32BE(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// An "INST" chunk whose sustain loop plays forward from marker 1 to marker 2.
std::string instrumentChunk() {
    std::string body{'\x3C', 0, 0, '\x7F', 1, '\x7F', 0, 0};
    for (std::uint16_t value : {1, 1, 2, 0, 0, 0})
        putU16BE(body, value);
    return aiffChunk("INST", body, 20);
}

// A "MARK" chunk claiming `claimedMarkers` markers and `claimedSize` bytes, holding marker 1 at frame 1
// and marker 2 at frame 3.
std::string markerChunk(std::uint16_t claimedMarkers, std::uint32_t claimedSize) {
    std::string body;
    putU16BE(body, claimedMarkers);
    for (std::uint16_t id : {1, 2}) {
        putU16BE(body, id);
        putU32BE(body, 2 * id - 1);
        body += std::string("\x01m", 2);
    }
    return aiffChunk("MARK", body, claimedSize);
}

// A mono 16-bit RF64 file holding four frames whose "ds64" chunk claims `claimedDataBytes` of data.
std::string rf64File(std::uint64_t claimedDataBytes) {
    std::string ds64;
    test::putU32(ds64, 0xFFFFFFFFu); // RIFF size
    test::putU32(ds64, 0xFFFFFFFFu);
    test::putU32(ds64, static_cast<std::uint32_t>(claimedDataBytes));
    test::putU32(ds64, static_cast<std::uint32_t>(claimedDataBytes >> 32));
    test::putU32(ds64, 4); // frame count
    test::putU32(ds64, 0);
    test::putU32(ds64, 0); // table length
    std::string wav = test::pcmWav(1, 16, {1, 2, 3, 4});
    wav.replace(0, 4, "RF64");
    wav.insert(12, test::riffChunk("ds64", ds64));
    // The data chunk's own size field says to look in "ds64".
    return withU32LE(wav, wav.find("data") + 4, 0xFFFFFFFFu);
}

// Offsets in a file made by test::wavFile: the RIFF size, the data chunk's size, the first chunk after
// four frames of 16-bit mono data.
constexpr std::size_t riffSizeOffset = 4;
constexpr std::size_t dataSizeOffset = 40;
constexpr std::size_t afterFourFrames = 44 + 8;

struct ClaimCase {
    const char* what;
    std::string bytes;
    const char* name;
    int length;          // frames the file really holds
    std::uint32_t loops; // loops the metadata reports
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.what; }

const test::SamplerLoop someLoop{0, 1, 2, 0};
const std::string fourFrames = test::pcmWav(1, 16, {1, 2, 3, 4});
const std::string loopedFourFrames =
    test::wavFile({1, 1, 16, 44100}, test::pcmBytes(16, {1, 2, 3, 4}), test::samplerChunk({someLoop}));

class ClaimedSizesTest : public ::testing::TestWithParam<ClaimCase> {};

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimedSizesTest,
    ::testing::Values(
        ClaimCase{"data chunk claims 4 GiB", withU32LE(fourFrames, dataSizeOffset, 0xFFFFFFFFu), "a.wav", 4, 0},
        ClaimCase{"RIFF size claims 4 GiB", withU32LE(fourFrames, riffSizeOffset, 0xFFFFFFFFu), "a.wav", 4, 0},
        ClaimCase{"ds64 claims 2^40 bytes of data", rf64File(std::uint64_t{1} << 40), "a.wav", 4, 0},
        ClaimCase{"smpl claims 2^31 loops and holds one",
                  withU32LE(loopedFourFrames, afterFourFrames + 8 + 28, 0x80000000u), "a.wav", 4, 1},
        ClaimCase{"smpl claims 2^32 - 1 loops and holds one",
                  withU32LE(loopedFourFrames, afterFourFrames + 8 + 28, 0xFFFFFFFFu), "a.wav", 4, 1},
        ClaimCase{"smpl chunk claims 4 GiB",
                  withU32LE(loopedFourFrames, afterFourFrames + 4, 0xFFFFFFF0u), "a.wav", 4, 1},
        ClaimCase{"fact chunk claims 2^31 frames",
                  test::wavFile({3, 1, 32, 44100}, test::floatBytes({0.5f, -0.5f}),
                                test::riffChunk("fact", std::string("\0\0\0\x80", 4))),
                  "a.wav", 2, 0},
        ClaimCase{"COMM claims 2^32 - 1 frames, SSND 4 GiB", aiffFile(0xFFFFFFFFu, 0xFFFFFFF0u), "a.aiff", 4, 0},
        ClaimCase{"MARK claims 65535 markers and holds two",
                  aiffFile(4, 16, instrumentChunk() + markerChunk(65535, 18)), "a.aiff", 4, 1},
        ClaimCase{"MARK chunk claims 4 GiB", aiffFile(4, 16, instrumentChunk() + markerChunk(2, 0xFFFFFFF0u)),
                  "a.aiff", 4, 1}));

TEST_P(ClaimedSizesTest, ReadersTakeWhatTheFileHolds) {
    const ClaimCase& c = GetParam();
    const auto properties = readSamplePropertiesFromMemory(c.bytes, c.name, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, c.length);
    MemoryByteSource source(c.bytes);
    const bool isWav = startsLikeWav(source);
    const SampleMetadata metadata = isWav ? readWavMetadata(source) : readAiffMetadata(source);
    EXPECT_EQ(metadata.loopCount, c.loops);
    if (!isWav)
        return;
    const auto sampler = readWavSampler(source);
    EXPECT_EQ(sampler ? sampler->loops.size() : 0u, c.loops);

    // The frame readers read by path.
    test::ScratchDirectory scratch;
    const std::string path = scratch.write(c.name, c.bytes);
    const auto frames = readSampleFrames(path, 0, std::int64_t{1} << 40);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->frameCount(), static_cast<std::size_t>(c.length));
    EXPECT_EQ(wavLength(path), c.length + (c.loops > 0 ? 0 : 8));
}

// A ".SMP" header's sample count is checked against the bytes that follow it.
TEST(SmpClaimedSizes, ASampleCountPastTheDataWritesNothing) {
    const std::string smp = test::smpFile(0, 0, 0, 60, 44100); // three samples
    struct Case {
        const char* what;
        std::uint32_t count;
        bool converts;
    };
    for (const Case& c : {Case{"as held", 3, true}, Case{"one more than held", 4, false},
                          Case{"2^31", 0x80000000u, false}, Case{"2^32 - 1", 0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.what);
        std::string wav;
        const bool converted = writeSmpAsWav(withU32LE(smp, 112, c.count), [&wav](const char* bytes, std::size_t count) {
            wav.append(bytes, count);
            return true;
        });
        EXPECT_EQ(converted, c.converts);
        EXPECT_EQ(wav.empty(), !c.converts);
    }
}

} // namespace
} // namespace vtb

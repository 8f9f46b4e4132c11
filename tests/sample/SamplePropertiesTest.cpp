/*
 * Tests how sample properties are read from a path with readSampleProperties, and from bytes plus
 * a file name with readSamplePropertiesFromMemory, and how readSampleMetadata reports raw chunk
 * values. Fixture files made by other tools are checked through a parameter table. Files written
 * here through libsndfile check chunk layouts from a third program. Other tests build WAV bytes
 * with the test::silentPcm16Wav, riffChunk and samplerBody helpers, and AIFF bytes with the local
 * beChunk, aiffFile, instBody and markBody helpers. Together they cover the unity note and zone
 * tags taken from file names, the rules that keep, move or drop loops, and the inputs every reader
 * must reject.
 */
#include "sample/SampleProperties.h"

#include "sample/SampleMetadata.h"

#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace vtb {
namespace {

// The trailing slash lets fixture names be appended directly.
const std::string dataDirectory = std::string(VTB_SOURCE_DIR) + "/tests/sample/data/";

// Writes interleaved frames through libsndfile, with an optional instrument chunk and broadcast chunk:
// the reader must take files as another program lays them out, not only as the tests do.
bool writeWithSndfile(const std::string& path, int format, int channels, int rate,
                      const std::vector<double>& interleaved, const SF_INSTRUMENT* instrument = nullptr,
                      const SF_BROADCAST_INFO* broadcast = nullptr) {
    // Zero-initialising leaves the frame count and other fields at zero, as sf_open in write mode
    // expects.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    bool ok = true;
    // Each chunk command must return SF_TRUE, and a failed instrument command makes the whole
    // write report failure.
    if (instrument != nullptr)
        ok = sf_command(file, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(instrument),
                        sizeof(SF_INSTRUMENT)) == SF_TRUE;
    if (broadcast != nullptr)
        ok = ok && sf_command(file, SFC_SET_BROADCAST_INFO, const_cast<SF_BROADCAST_INFO*>(broadcast),
                              sizeof(SF_BROADCAST_INFO)) == SF_TRUE;
    // Frames are interleaved values divided by channels, so 240 values in 2 channels give 120
    // frames.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    // A short write counts as failure.
    ok = ok && sf_writef_double(file, interleaved.data(), frames) == frames;
    // The file is closed on every path after a successful open, including failed commands.
    sf_close(file);
    return ok;
}

// Expected properties of one fixture. loopStart is a double because chunk fractions can make it
// non-integral.
struct FixtureCase {
    const char* file;
    int bits;
    bool stereo;
    int sampleRate;
    int length;
    int unityNote;
    int fineTune;
    const char* loopType;
    double loopStart;
    int loopEnd;
};

// Lets gtest name each case by its file name in test output.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class FixturePropertiesTest : public ::testing::TestWithParam<FixtureCase> {};

// Values worked out from the fixtures' headers: the sox files hold no loop, so they are one-shot samples
// whose formal loop is their last 32 frames, and their unity note comes from the name's trailing number.
INSTANTIATE_TEST_SUITE_P(
    FilesFromOtherTools, FixturePropertiesTest,
    ::testing::Values(
        // sox, 16-bit PCM; "sox_mono16" ends in 16 (> 10, taken as the note)
        FixtureCase{"sox_mono16.wav", 16, false, 44100, 276, 16, 0, "One shot", 243, 275},
        // sox, 24-bit in WAVE_FORMAT_EXTENSIBLE
        FixtureCase{"sox_mono24.wav", 24, false, 48000, 300, 24, 0, "One shot", 267, 299},
        // sox, 32-bit float; no digits at the end of the name: note 60
        FixtureCase{"sox_float.wav", 32, false, 32000, 200, 60, 0, "One shot", 167, 199},
        // sox, unsigned 8-bit stereo; trailing 8 with no note letter before it: note 8
        FixtureCase{"sox_stereo8.wav", 8, true, 22050, 138, 8, 0, "One shot", 105, 137},
        // sox, AIFF without instrument chunk
        FixtureCase{"sox_mono16.aiff", 16, false, 44100, 276, 16, 0, "One shot", 243, 275},
        // smpl: unity 62, pitch fraction 2^31, alternate loop 100..299 with fraction 2^31
        FixtureCase{"smpl_fraction.wav", 16, false, 44100, 400, 62, 50, "Alternate", 99.5, 299},
        // INST: base note 48, forward-backward sustain loop from marker 50 to marker 350
        FixtureCase{"sustain_pingpong.aiff", 16, false, 22050, 400, 48, 0, "Alternate", 50, 349}));

TEST_P(FixturePropertiesTest, ReadsTheFileAsWritten) {
    const FixtureCase& c = GetParam();
    // The false argument is playBothLoopPoints; the loop rows above are values without that
    // option.
    const auto properties = readSampleProperties(dataDirectory + c.file, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_TRUE(properties->fileExists);
    EXPECT_EQ(properties->path, dataDirectory + c.file);
    EXPECT_GT(properties->fileDate, 0);
    EXPECT_EQ(properties->bits, c.bits);
    EXPECT_EQ(properties->stereo, c.stereo);
    EXPECT_EQ(properties->sampleRate, c.sampleRate);
    EXPECT_EQ(properties->length, c.length);
    EXPECT_EQ(properties->unityNote, c.unityNote);
    EXPECT_EQ(properties->fineTune, c.fineTune);
    EXPECT_EQ(properties->loopType, c.loopType);
    EXPECT_DOUBLE_EQ(properties->loopStart, c.loopStart);
    EXPECT_EQ(properties->loopEnd, c.loopEnd);
    // None of the fixture names carry zone tags, so every bound stays -1.
    EXPECT_EQ(properties->lowNote, -1);
    EXPECT_EQ(properties->highNote, -1);
    EXPECT_EQ(properties->lowVelocity, -1);
    EXPECT_EQ(properties->highVelocity, -1);
}

// readSampleMetadata keeps chunk values as stored, before the loop rules run. loopStart is 100
// here although the properties report 99.5. A pitch fraction of 0x80000000, half of 2^32, becomes
// a fineTune of 50.
TEST(SampleMetadataTest, KeepsTheRawLoopValues) {
    const auto wav = readSampleMetadata(dataDirectory + "smpl_fraction.wav");
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(wav->unityNote, 62u);
    EXPECT_EQ(wav->pitchFraction, 0x80000000u);
    EXPECT_EQ(wav->loopCount, 1u);
    EXPECT_EQ(wav->loopType, 1u);
    EXPECT_EQ(wav->loopStart, 100u);
    EXPECT_EQ(wav->loopEnd, 299);
    EXPECT_EQ(wav->loopFraction, 0x80000000u);
    const auto aiff = readSampleMetadata(dataDirectory + "sustain_pingpong.aiff");
    ASSERT_TRUE(aiff.has_value());
    EXPECT_EQ(aiff->unityNote, 48u);
    EXPECT_EQ(aiff->loopType, 1u);
    EXPECT_EQ(aiff->loopStart, 50u);
    // The AIFF end marker at 350 is reported as the inclusive end 349.
    EXPECT_EQ(aiff->loopEnd, 349);
    const auto none = readSampleMetadata(dataDirectory + "sox_mono16.wav");
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->hasUnityNote);
    EXPECT_EQ(none->loopCount, 0u);
    // A non-audio file gives no metadata.
    EXPECT_FALSE(readSampleMetadata(dataDirectory + "make_fixtures.py").has_value());
}

TEST(SamplePropertiesTest, LibsndfileLoopEndIsTheChunksInclusiveEnd) {
    test::ScratchDirectory scratch;
    SF_INSTRUMENT instrument{};
    instrument.basenote = 64;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 100;
    instrument.loops[0].end = 400; // libsndfile's end is one past the last frame: the chunk holds 399
    const std::string path = scratch.file("written.wav");
    // 1000 frames of a constant value; only the instrument chunk matters.
    ASSERT_TRUE(writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                                 std::vector<double>(1000, 0.25), &instrument));
    const auto properties = readSampleProperties(path, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 1000);
    EXPECT_EQ(properties->unityNote, 64);
    EXPECT_EQ(properties->loopType, "Forward");
    EXPECT_DOUBLE_EQ(properties->loopStart, 100);
    EXPECT_EQ(properties->loopEnd, 399);
}

TEST(SamplePropertiesTest, ReadsBroadcastWaveFiles) {
    test::ScratchDirectory scratch;
    SF_BROADCAST_INFO broadcast{};
    std::strncpy(broadcast.description, "test take", sizeof broadcast.description);
    std::strncpy(broadcast.originator, "vtb", sizeof broadcast.originator);
    const std::string path = scratch.file("Take F#4.bwf");
    ASSERT_TRUE(writeWithSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000,
                                 std::vector<double>(2 * 120, 0.1), nullptr, &broadcast));
    // Checks that the written bytes contain a "bext" tag, so the reader really meets a broadcast
    // chunk.
    ASSERT_NE(scratch.read("Take F#4.bwf").find("bext"), std::string::npos);
    const auto properties = readSampleProperties(path, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->bits, 24);
    EXPECT_TRUE(properties->stereo);
    EXPECT_EQ(properties->sampleRate, 96000);
    EXPECT_EQ(properties->length, 120);
    // Octave x 12 + 24, plus 5 for F and 1 for the sharp, gives 78. "C3" gives 3 x 12 + 24 = 60 in
    // the same way.
    EXPECT_EQ(properties->unityNote, 4 * 12 + 24 + 1 + 5); // F#4
}

struct NameCase {
    const char* name;
    int unityNote, lowNote, highNote, lowVelocity, highVelocity;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

// From the rows, a "-" tag KC sets the unity note, KL the low note, KH the high note, VL the low
// velocity and VH the high velocity. A trailing number or note name counts only when it gives a
// value below 128.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(NameCase{"Harp-KC062-KL048-KH072.wav", 62, 48, 72, -1, -1},
                      NameCase{"Bell-VL010-VH100.wav", 100, -1, -1, 10, 100}, // trailing 100 is the note
                      NameCase{"Pad_07.wav", 7, -1, -1, -1, -1},               // no note letter before 07
                      NameCase{"PadC7.wav", 7 * 12 + 24, -1, -1, -1, -1},
                      NameCase{"Strings G#2.wav", 2 * 12 + 24 + 1 + 7, -1, -1, -1, -1},
                      NameCase{"Piano C3.wav", 60, -1, -1, -1, -1},
                      NameCase{"Lowb0.wav", 60, -1, -1, -1, -1},      // no trailing number: 60
                      NameCase{"Bass a10.wav", 60, -1, -1, -1, -1},   // 10 * 12 + 24 + 9 = 153 >= 128
                      NameCase{"Lead 200.wav", 60, -1, -1, -1, -1},   // 200 >= 128
                      NameCase{"Kick-5.wav", 60, -1, -1, -1, -1},     // -5 is no note
                      NameCase{"Tone.wav", 60, -1, -1, -1, -1},
                      NameCase{"Organ-KC000.wav", 60, -1, -1, -1, -1}, // tag 0: the name decides
                      NameCase{"Flute-KC7x.wav", 7, -1, -1, -1, -1},   // leading digits of "7x."
                      NameCase{"KeysKC070.wav", 70, -1, -1, -1, -1}));  // no "-": tags ignored, 70 trails

TEST_P(FileNameTest, TagsAndUnityNoteComeFromTheName) {
    const NameCase& c = GetParam();
    test::ScratchDirectory scratch;
    const std::string path = scratch.file(c.name);
    // Every case copies the same file, whose sound data carries no unity note, so only the name
    // can change the result.
    std::filesystem::copy_file(dataDirectory + "sox_float.wav", path);
    const auto properties = readSampleProperties(path, false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->unityNote, c.unityNote);
    EXPECT_EQ(properties->lowNote, c.lowNote);
    EXPECT_EQ(properties->highNote, c.highNote);
    EXPECT_EQ(properties->lowVelocity, c.lowVelocity);
    EXPECT_EQ(properties->highVelocity, c.highVelocity);
}

TEST(SamplePropertiesTest, FileUnityNoteWinsOverTheNameButNotOverATag) {
    test::ScratchDirectory scratch;
    // A sampler chunk with unity note 62 and no loops.
    const std::string wav = test::silentPcm16Wav(100, test::riffChunk("smpl", test::samplerBody(62, 0, {})));
    // The chunk's 62 wins over the name's C3, which would be 60.
    const auto fromChunk = readSamplePropertiesFromMemory(wav, "Flute C3.wav", false);
    ASSERT_TRUE(fromChunk.has_value());
    EXPECT_EQ(fromChunk->unityNote, 62);
    const auto fromTag = readSamplePropertiesFromMemory(wav, "Flute-KC070.wav", false);
    ASSERT_TRUE(fromTag.has_value());
    // The KC070 tag wins over the chunk's 62.
    EXPECT_EQ(fromTag->unityNote, 70);
    // A note beyond the MIDI range in the chunk counts as none.
    const std::string outOfRange =
        test::silentPcm16Wav(100, test::riffChunk("smpl", test::samplerBody(300, 0, {})));
    EXPECT_EQ(readSamplePropertiesFromMemory(outOfRange, "Flute C3.wav", false)->unityNote, 60);
}

// loop holds type, start, end and fraction in that order, as the cases use it. lengthAfter is the
// length reported after the loop rules run.
struct LoopCase {
    const char* what;
    std::uint32_t length;
    test::SamplerLoop loop;
    bool playBothLoopPoints;
    const char* loopType;
    double loopStart;
    int loopEnd;
    int lengthAfter;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.what; }

class LoopRuleTest : public ::testing::TestWithParam<LoopCase> {};

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopRuleTest,
    ::testing::Values(
        LoopCase{"forward loop kept", 2000, {0, 100, 132, 0}, false, "Forward", 100, 132, 2000},
        LoopCase{"31 frames: one shot", 2000, {0, 100, 131, 0}, false, "One shot", 2000 - 33, 1999, 2000},
        LoopCase{"fraction moves the start earlier", 2000, {0, 1000, 1500, 0x80000000u}, false, "Forward", 999.5, 1500, 2000},
        LoopCase{"alternate", 2000, {1, 10, 1999, 0}, false, "Alternate", 10, 1999, 2000},
        LoopCase{"backward plays forward", 2000, {2, 10, 100, 0}, false, "Forward", 10, 100, 2000},
        LoopCase{"end at length: dropped", 2000, {0, 10, 2000, 0}, false, "One shot", 1967, 1999, 2000},
        LoopCase{"start past the end: dropped", 2000, {0, 2100, 0xFFFFFFFFu, 0}, false, "One shot", 1967, 1999, 2000},
        LoopCase{"short one shot keeps the formula", 20, {0, 0, 0, 0}, false, "One shot", -13, 19, 20},
        LoopCase{"both points: start moves back", 2000, {0, 100, 200, 0}, true, "Forward", 99, 200, 2000},
        LoopCase{"both points: start 0 moves the end", 2000, {0, 0, 200, 0}, true, "Forward", 0, 201, 2000},
        LoopCase{"both points: end reaches past the data", 2000, {0, 0, 1999, 0}, true, "Forward", 0, 2000, 2001},
        LoopCase{"both points: fraction below 1", 2000, {0, 0, 200, 0x80000000u}, true, "Forward", -0.5, 201, 2000}));

TEST_P(LoopRuleTest, AppliesTheLoopRules) {
    const LoopCase& c = GetParam();
    // Each case wraps one loop in a sampler chunk with unity note 60, so only the loop rules vary.
    const std::string wav =
        test::silentPcm16Wav(c.length, test::riffChunk("smpl", test::samplerBody(60, 0, {c.loop})));
    const auto properties = readSamplePropertiesFromMemory(wav, "loop.wav", c.playBothLoopPoints);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->loopType, c.loopType);
    EXPECT_DOUBLE_EQ(properties->loopStart, c.loopStart);
    EXPECT_EQ(properties->loopEnd, c.loopEnd);
    EXPECT_EQ(properties->length, c.lengthAfter);
}

// Builds an AIFF chunk: a 4-byte tag, the body size as a 32-bit big-endian value, then the body.
// An odd body gets one zero pad byte that the size does not count, so 9 body bytes give size 9 and
// a 14-byte chunk.
std::string beChunk(const char* tag, const std::string& body) {
    std::string out(tag, 4);
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((size >> shift) & 0xFF));
    return out + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

// A 16-bit mono AIFF file of 400 frames at 22050 Hz with the given "INST" and "MARK" bodies.
std::string aiffFile(const std::string& instrument, const std::string& markers, bool markersFirst) {
    // The length argument keeps the embedded zero bytes, where a C-string constructor would stop
    // at the first one.
    const std::string common("\x00\x01\x00\x00\x01\x90\x00\x10\x40\x0d\xac\x44\0\0\0\0\0\0", 18);
    // The 8 leading zero bytes are SSND's offset and block size fields. They are followed by 800
    // bytes, which make 400 16-bit mono frames.
    const std::string sound = std::string(8, '\0') + std::string(800, '\x01');
    std::string chunks = beChunk("COMM", common);
    const std::string inst = instrument.empty() ? "" : beChunk("INST", instrument);
    const std::string mark = markers.empty() ? "" : beChunk("MARK", markers);
    // markersFirst puts MARK ahead of INST, so the reader must resolve marker ids whichever chunk
    // comes first.
    chunks += markersFirst ? mark + inst : inst + mark;
    chunks += beChunk("SSND", sound);
    return beChunk("FORM", "AIFF" + chunks);
}

// INST body: base note 50, sustain loop with the play mode between the markers `begin` and `end`.
std::string instBody(char playMode, char begin, char end) {
    // The 9-byte prefix keeps its zero bytes through the explicit length. The play mode and both
    // marker ids follow, each with a zero byte, then six zero bytes, for a 20-byte body.
    return std::string("\x32\x00\x00\x7f\x01\x7f\x00\x00\x00", 9) + playMode + '\0' + begin + '\0' + end +
           std::string(6, '\0');
}

// MARK body: marker 1 at frame 40, marker 2 at frame 300 (names "a" and "bc").
const std::string markBody("\x00\x02\x00\x01\x00\x00\x00\x28\x01\x61\x00\x02\x00\x00\x01\x2c\x02\x62\x63\x00", 20);

TEST(SamplePropertiesTest, AiffSustainLoops) {
    struct Case {
        const char* what;
        std::string file;
        int unityNote;
        const char* loopType;
        double loopStart;
        int loopEnd;
    };
    // Markers at 40 and 300 give the loop 40..299, with the end marker minus one. Every case
    // without a usable loop gives the one-shot pair 367..399 for 400 frames. The chunk cut to 10
    // bytes loses its base note as well, so the unity note falls back to 60 from "Choir.aif".
    const std::vector<Case> cases{
        {"forward", aiffFile(instBody(1, 1, 2), markBody, false), 50, "Forward", 40, 299},
        {"forward-backward", aiffFile(instBody(2, 1, 2), markBody, false), 50, "Alternate", 40, 299},
        {"markers before the instrument chunk", aiffFile(instBody(2, 1, 2), markBody, true), 50, "Alternate", 40, 299},
        {"no looping", aiffFile(instBody(0, 1, 2), markBody, false), 50, "One shot", 367, 399},
        {"no markers", aiffFile(instBody(1, 1, 2), "", false), 50, "One shot", 367, 399},
        {"unknown marker", aiffFile(instBody(1, 1, 3), markBody, false), 50, "One shot", 367, 399},
        {"instrument chunk cut short", aiffFile(instBody(1, 1, 2).substr(0, 10), markBody, false), 60, "One shot", 367, 399},
    };
    for (const Case& c : cases) {
        const auto properties = readSamplePropertiesFromMemory(c.file, "Choir.aif", false);
        ASSERT_TRUE(properties.has_value()) << c.what;
        EXPECT_EQ(properties->length, 400) << c.what;
        EXPECT_EQ(properties->unityNote, c.unityNote) << c.what;
        EXPECT_EQ(properties->loopType, c.loopType) << c.what;
        EXPECT_DOUBLE_EQ(properties->loopStart, c.loopStart) << c.what;
        EXPECT_EQ(properties->loopEnd, c.loopEnd) << c.what;
    }
}

// The header claims one loop but the chunk holds no loop data, so no loop is read. A fraction of
// 0x40000000, a quarter of 2^32, gives a fineTune of 25. The one-shot end is 500 - 1 = 499.
TEST(SamplePropertiesTest, ASamplerChunkCutShortOfItsLoopHasNoLoop) {
    // The chunk claims one loop but ends after its header.
    const std::string wav =
        test::silentPcm16Wav(500, test::riffChunk("smpl", test::samplerBody(60, 0x40000000u, {}, 1)));
    const auto properties = readSamplePropertiesFromMemory(wav, "cut.wav", false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->fineTune, 25);
    EXPECT_EQ(properties->loopType, "One shot");
    EXPECT_EQ(properties->loopEnd, 499);
}

TEST(SamplePropertiesTest, FilesNoReaderAcceptsAreNotRead) {
    test::ScratchDirectory scratch;
    std::ifstream source(dataDirectory + "sox_mono16.wav", std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    std::ifstream aiffSource(dataDirectory + "sox_mono16.aiff", std::ios::binary);
    const std::string aiff((std::istreambuf_iterator<char>(aiffSource)), std::istreambuf_iterator<char>());
    // The fixed seed makes the noise bytes identical on every run.
    std::mt19937 generator(5);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(generator());

    // The extension picks the reader. AIFF bytes named .wav, WAV bytes named .aiff, an unknown
    // extension and no extension are all rejected even though the bytes are valid audio.
    const std::vector<std::pair<std::string, std::string>> files{
        {"empty.wav", ""},
        {"header-only.wav", wav.substr(0, 30)},
        {"riff-only.wav", wav.substr(0, 12)},
        {"noise.wav", noise},
        {"noise.aif", noise},
        {"aiff-inside.wav", aiff},
        {"wav-inside.aiff", wav},
        {"unknown.snd", wav},
        {"no-extension", wav},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = scratch.write(name, bytes);
        EXPECT_FALSE(readSampleProperties(path, false).has_value()) << name;
        // Both the file reader and the memory reader must reject each input.
        EXPECT_FALSE(readSamplePropertiesFromMemory(bytes, name, false).has_value()) << name;
    }
    EXPECT_FALSE(readSampleProperties(scratch.file("missing.wav"), false).has_value());
    std::filesystem::create_directory(scratch.file("folder.wav"));
    EXPECT_FALSE(readSampleProperties(scratch.file("folder.wav"), false).has_value());

    // Encodings the sample part cannot convert.
    ASSERT_TRUE(writeWithSndfile(scratch.file("ulaw.wav"), SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000,
                                 std::vector<double>(100, 0.5)));
    // libsndfile writes μ-law without complaint, but the properties reader must still refuse it.
    EXPECT_FALSE(readSampleProperties(scratch.file("ulaw.wav"), false).has_value());
}

TEST(SamplePropertiesTest, AWavFileCutInsideItsDataHasTheFramesItHolds) {
    std::ifstream source(dataDirectory + "sox_mono16.wav", std::ios::binary);
    const std::string wav((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // 44 header bytes, then 256 bytes of 16-bit frames.
    const auto properties = readSamplePropertiesFromMemory(wav.substr(0, 300), "cut.wav", false);
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->length, 128);
}

// Upper-case ".WAV" and ".AIF" must select the same readers as lower case.
TEST(SamplePropertiesTest, ExtensionsAreComparedIgnoringCase) {
    test::ScratchDirectory scratch;
    const std::string path = scratch.file("LOUD.WAV");
    std::filesystem::copy_file(dataDirectory + "sox_mono16.wav", path);
    EXPECT_TRUE(readSampleProperties(path, false).has_value());
    const std::string aiffPath = scratch.file("Soft.AIF");
    std::filesystem::copy_file(dataDirectory + "sox_mono16.aiff", aiffPath);
    EXPECT_TRUE(readSampleProperties(aiffPath, false).has_value());
}

} // namespace
} // namespace vtb

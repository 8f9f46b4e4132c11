/*
 * Tests SamplePool: adding files with duplicates merged by path regardless of case and separator,
 * placeholders for missing files, merging per-channel usage, reading record fields through string
 * keys, deriving usage from an instrument's splits, and the consistency report sent to a
 * SampleEntrySink. FakeInstrument serves split data from nested vectors through the
 * InstrumentSampleView interface, so splitUsage and recomputeInstrumentUsage can be driven without
 * a real instrument. The split() and used() helpers build that input and the expected ChannelUsage
 * values. Each test gets a fresh scratch directory and an empty pool from the fixture.
 * ConsistencyTest preloads nine records in a fixed order before each check.
 */
#include "sample/SamplePool.h"

#include "sample/InstrumentSampleView.h"
#include "sample/SampleEntrySink.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

namespace vtb {
namespace {

// VTB_SOURCE_DIR is supplied at build time; the trailing slash lets fixture names be appended
// directly.
const std::string dataDirectory = std::string(VTB_SOURCE_DIR) + "/tests/sample/data/";

// One split of the fake instrument, holding its wave attributes as text. Keeping the text lets
// tests feed values such as "20.5" or "ALTERNATE" unchanged.
struct FakeSplit {
    std::string path;
    // std::less<> allows find() with a string_view key without building a std::string.
    std::map<std::string, std::string, std::less<>> wave;
    double pitch = 0.0;
    std::string algorithm = "Sample";
};

class FakeInstrument : public InstrumentSampleView {
public:
    // Outer index is the layer and inner index is the split; layerCount and splitCount report
    // these sizes directly.
    std::vector<std::vector<FakeSplit>> layers;

    int layerCount() const override { return static_cast<int>(layers.size()); }
    // vector::at throws std::out_of_range for a layer past the end rather than reading out of
    // bounds.
    int splitCount(int layer) const override { return static_cast<int>(layers.at(layer).size()); }
    std::string splitAlgorithm(int layer, int split) const override { return at(layer, split).algorithm; }
    // An attribute the split does not hold reads as an empty string instead of throwing.
    std::string waveValue(int layer, int split, std::string_view attribute) const override {
        const auto& wave = at(layer, split).wave;
        const auto found = wave.find(attribute);
        return found == wave.end() ? std::string() : found->second;
    }
    std::string samplePath(int layer, int split) const override { return at(layer, split).path; }
    double highestPitchShift(int layer, int split) const override { return at(layer, split).pitch; }

private:
    // Both indexes are checked by vector::at, so a bad layer or split throws std::out_of_range.
    const FakeSplit& at(int layer, int split) const { return layers.at(layer).at(split); }
};

// Builds a split with the six wave attributes the pool reads. The numbers stay strings so
// fractional or malformed values reach splitUsage as a file would give them. The pitch becomes
// highestPitchShift.
FakeSplit split(std::string path, std::string channel, std::string sampleStart, std::string loopStart,
                std::string loopEnd, std::string bits, std::string loopType = "Forward", double pitch = 0.0) {
    return FakeSplit{std::move(path),
                     {{"Channel", std::move(channel)},
                      {"SampleStart", std::move(sampleStart)},
                      {"LoopStart", std::move(loopStart)},
                      {"LoopEnd", std::move(loopEnd)},
                      {"Bits", std::move(bits)},
                      {"LoopType", std::move(loopType)}},
                     pitch};
}

ChannelUsage used(int first, int last, int bits, int firstLooped = -1, bool forward = false) {
    ChannelUsage usage;
    usage.firstUsedSample = first;
    usage.lastUsedSample = last;
    usage.firstLoopedSample = firstLooped;
    usage.lastLoopedSample = firstLooped < 0 ? -1 : last;
    usage.usedIn8bits = bits == 8 || bits == 816;
    usage.usedIn16bits = bits == 16 || bits == 816;
    usage.forwardLoop = forward;
    return usage;
}

// scratch is declared before pool, so it is built first and destroyed last, and the pool never
// outlives the files it names.
class SamplePoolTest : public ::testing::Test {
protected:
    test::ScratchDirectory scratch;
    SamplePool pool;

    // A copy of a fixture under a new name inside the scratch directory.
    std::string copy(const char* fixture, const std::string& name) {
        // create_directories makes nested names such as "Piano/A.wav" possible. copy_file throws
        // if the target exists, so each name is copied once per test.
        const std::string path = scratch.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(dataDirectory + fixture, path);
        return path;
    }
};

// The second add matches the first record, so the usages merge: first used becomes min(100, 50) =
// 50, last used becomes max(200, 150) = 200, and the 16-bit and 8-bit flags accumulate.
TEST_F(SamplePoolTest, AddsEachFileOnceAndMergesItsUsage) {
    const std::string path = copy("sox_mono16.wav", "Piano/A.wav");
    UsageStats first;
    first.left = used(100, 200, 16);
    ASSERT_TRUE(pool.addSample(path, first));
    UsageStats second;
    second.left = used(50, 150, 8);
    // The same file named with another case and the other separator.
    std::string otherSpelling = scratch.path() + "\\piano\\a.WAV";
    ASSERT_TRUE(pool.addSample(otherSpelling, second));
    ASSERT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.findSample(otherSpelling), 0);
    // The record keeps the spelling from the first add, not the later one.
    EXPECT_EQ(pool.record(0).properties.path, path);
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.FirstUsedSampleLeft"), 50);
    // The Mono suffix reads the same left-channel field as Left, as PropertyKeys also shows.
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.LastUsedSampleMono"), 200);
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.UsedIn8bits0"), 1);
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.UsedIn16bits0"), 1);
    EXPECT_EQ(pool.findSample(scratch.file("Piano/B.wav")), -1);
}

// A missing path, an empty path and a directory each succeed and add a placeholder. A file that
// exists but no reader accepts makes addSample return false and adds nothing.
TEST_F(SamplePoolTest, MissingFilesGetPlaceholdersAndUnreadableFilesNothing) {
    UsageStats usage;
    usage.left = used(0, 99, 16);
    // A directory with an audio extension must be treated like a missing file, not opened.
    std::filesystem::create_directory(scratch.file("folder.wav"));
    for (const std::string& path : {scratch.file("gone.wav"), std::string(), scratch.file("folder.wav")})
        EXPECT_TRUE(pool.addSample(path, usage)) << path;
    ASSERT_EQ(pool.size(), 3);
    const SampleRecord& placeholder = pool.record(0);
    EXPECT_FALSE(placeholder.properties.fileExists);
    EXPECT_EQ(placeholder.properties.length, 0);
    // Placeholder defaults: unity note 60, loop type "Forward", and -1 for every note and velocity
    // bound.
    EXPECT_EQ(placeholder.properties.unityNote, 60);
    EXPECT_EQ(placeholder.properties.loopType, "Forward");
    EXPECT_EQ(placeholder.properties.lowNote, -1);
    EXPECT_EQ(placeholder.properties.highVelocity, -1);
    EXPECT_EQ(placeholder.usage, UsageStats{}); // the usage is not applied

    // 300 bytes of one repeated value with no header, so no reader accepts the file.
    EXPECT_FALSE(pool.addSample(scratch.write("noise.wav", std::string(300, '\x5A')), usage));
    // This call omits the usage argument, using addSample's default.
    EXPECT_FALSE(pool.addSample(scratch.write("empty.aif", "")));
    EXPECT_EQ(pool.size(), 3);
    pool.clear();
    EXPECT_EQ(pool.size(), 0);
}

// usage.right is moved to the left channel for a mono file because a mono record has only that
// channel.
TEST_F(SamplePoolTest, AMonoFileUsedAsRightChannelKeepsItsUsageOnTheLeft) {
    UsageStats usage;
    usage.right = used(10, 20, 8);
    ASSERT_TRUE(pool.addSample(copy("sox_mono16.wav", "mono.wav"), usage));
    EXPECT_EQ(pool.record(0).usage.left, used(10, 20, 8));
    EXPECT_EQ(pool.record(0).usage.right, ChannelUsage{});
    // A stereo file keeps it on the right.
    ASSERT_TRUE(pool.addSample(copy("sox_stereo8.wav", "stereo.wav"), usage));
    EXPECT_EQ(pool.record(1).usage.right, used(10, 20, 8));
    EXPECT_EQ(pool.record(1).usage.left, ChannelUsage{});
}

TEST_F(SamplePoolTest, PropertyKeys) {
    // The fixture is read in place rather than copied, so Path and FullPathName below can be
    // compared against dataDirectory.
    ASSERT_TRUE(pool.addSample(dataDirectory + "smpl_fraction.wav"));
    ASSERT_TRUE(pool.addSample(dataDirectory + "sox_stereo8.wav"));
    // record() returns a mutable reference, so the mapping is edited in place inside the pool.
    SampleMapping& mono = pool.record(0).mapping;
    mono.mapped = true;
    mono.address = 0x1234;
    mono.page = 2;
    mono.highByte = true;
    mono.isUnsigned = true;
    mono.addressRight = 0x999; // not used by a mono sample
    mono.bitScaling = 3;
    SampleMapping& stereo = pool.record(1).mapping;
    stereo.address = 0x100;
    stereo.addressRight = 0x200;
    stereo.pageRight = 7;
    UsageStats usage;
    usage.left = used(5, 300, 16, 100, true);
    // A fresh record has nothing to conflict with, so the merge reports no flags.
    EXPECT_EQ(pool.mergeUsage(0, usage), 0);

    // Each row holds a key, the expected getSampleValue result and the expected getSampleText
    // result. LoopStart is 99.5, which reads as 100 as an integer and "99.500" as text. Keys
    // expected to give empty text yield only a number. Path is dataDirectory without its trailing
    // slash.
    const std::vector<std::tuple<std::string, int, std::string>> monoKeys{
        {"FileExists", 1, "1"},
        {"SampleRate", 44100, "44100"},
        {"Stereo", 0, "0"},
        {"Bits", 16, "16"},
        {"Length", 400, "400"},
        {"UnityNote", 62, "62"},
        {"FineTune", 50, "50"},
        {"LoopStart", 100, "99.500"}, // 99.5 rounds half up
        {"LoopEnd", 299, "299"},
        {"LowNote", -1, "-1"},
        {"HighVelocity", -1, "-1"},
        {"Mapped", 1, "1"},
        {"LoopType", 0, "Alternate"},
        {"Name", 0, "smpl_fraction.wav"},
        {"Path", 0, dataDirectory.substr(0, dataDirectory.size() - 1)},
        {"FullPathName", 0, dataDirectory + "smpl_fraction.wav"},
        {"mapping.AddressMono", 0x1234, "4660"},
        {"mapping.AddressLeft", 0x1234, "4660"},
        {"mapping.Address0", 0x1234, "4660"},
        {"mapping.AddressRight", 0x1234, "4660"}, // a mono sample has only the left fields
        {"mapping.PageRight", 2, "2"},
        {"mapping.HighByteRight", 1, "1"},
        {"mapping.UnsignedMono", 1, ""},
        {"mapping.BitScaling", 3, "3"},
        {"mapping.Address", 0, ""}, // no channel suffix
        {"usageStats.FirstUsedSampleMono", 5, "5"},
        {"usageStats.FirstUsedSampleRight", -1, "5"}, // text falls back to the only channel
        {"usageStats.FirstLoopedSample0", 100, "100"},
        {"usageStats.LastLoopedSampleLeft", 300, "300"},
        {"usageStats.LastUsedSampleRight", -1, "300"},
        {"usageStats.ConsistentStartEndMono", 1, ""},
        {"usageStats.ForwardLoopLeft", 1, ""},
        {"usageStats.AlternateLoopLeft", 0, ""},
        {"usageStats.UsedIn16bitsRight", 0, ""},
        {"usageStats.Used", 1, ""},
        {"NoSuchKey", 0, ""},
    };
    // Streaming the key names the row that failed.
    for (const auto& [key, value, text] : monoKeys) {
        EXPECT_EQ(pool.getSampleValue(0, key), value) << key;
        EXPECT_EQ(pool.getSampleText(0, key), text) << key;
    }
    // The file date depends on the checkout, so only non-empty text is required.
    EXPECT_FALSE(pool.getSampleText(0, "FileDate").empty());

    // A stereo record reads Right keys from its own right-channel fields, unlike the mono fallback
    // above.
    EXPECT_EQ(pool.getSampleValue(1, "mapping.AddressRight"), 0x200);
    EXPECT_EQ(pool.getSampleValue(1, "mapping.PageRight"), 7);
    EXPECT_EQ(pool.getSampleValue(1, "mapping.AddressLeft"), 0x100);
    // Nothing was merged into record 1, so its right channel reads -1, and Used is 0.
    EXPECT_EQ(pool.getSampleText(1, "usageStats.FirstUsedSampleRight"), "-1");
    EXPECT_EQ(pool.getSampleValue(1, "usageStats.Used"), 0);

    // For a two-record pool, -1 and 2 are both outside it; value reads give 0 and text reads give
    // "".
    for (int outside : {-1, 2}) {
        EXPECT_EQ(pool.getSampleValue(outside, "Length"), 0);
        EXPECT_EQ(pool.getSampleText(outside, "Name"), "");
    }
}

// The splits cover the four channel values "Left", "Stereo", "Right" and "Mono", with loop types
// in mixed case.
TEST(SplitUsageTest, ReadsTheSplitsWaveValues) {
    FakeInstrument instrument;
    instrument.layers = {{split("a.wav", "Left", "500", "200", "900", "16", "forward", 7.5),
                          split("a.wav", "Stereo", "10", "20.5", "30", "8", "ALTERNATE"),
                          split("a.wav", "Right", "0", "0", "40", "24", "Flip"),
                          split("a.wav", "Mono", "3", "4", "50", "12", "Off")}};
    const UsageStats left = SamplePool::splitUsage(instrument, 0, 0);
    // The first used frame is min(SampleStart 500, LoopStart 200) = 200, and the last used frame
    // is LoopEnd 900.
    EXPECT_EQ(left.left.firstUsedSample, 200); // the loop starts before the sample start
    EXPECT_EQ(left.left.firstLoopedSample, 200);
    EXPECT_EQ(left.left.lastLoopedSample, 900);
    EXPECT_EQ(left.left.lastUsedSample, 900);
    EXPECT_TRUE(left.left.usedIn16bits);
    EXPECT_FALSE(left.left.usedIn8bits);
    EXPECT_TRUE(left.left.forwardLoop);
    // maxPitch is taken from highestPitchShift(0, 0), which is 7.5.
    EXPECT_DOUBLE_EQ(left.left.maxPitch, 7.5);
    // A "Left" split leaves the right channel at its defaults.
    EXPECT_EQ(left.right, ChannelUsage{});

    // A "Stereo" split fills both channels with identical usage.
    const UsageStats stereo = SamplePool::splitUsage(instrument, 0, 1);
    EXPECT_EQ(stereo.left, stereo.right);
    EXPECT_EQ(stereo.left.firstUsedSample, 10);
    EXPECT_EQ(stereo.left.firstLoopedSample, 21); // 20.5 rounds half up
    EXPECT_TRUE(stereo.left.usedIn8bits);
    EXPECT_TRUE(stereo.left.alternateLoop);

    const UsageStats right = SamplePool::splitUsage(instrument, 0, 2);
    // A "Right" split is the mirror case: only the right channel is filled.
    EXPECT_EQ(right.left, ChannelUsage{});
    EXPECT_TRUE(right.right.usedIn16bits);
    EXPECT_TRUE(right.right.flipLoop);

    // Bits "12" sets neither width and LoopType "Off" gives no loop.
    const UsageStats neither = SamplePool::splitUsage(instrument, 0, 3);
    EXPECT_FALSE(neither.left.usedIn8bits || neither.left.usedIn16bits);
    EXPECT_FALSE(neither.left.looped());
}

// The loop starts 100.4 and 100.6 round to 100 and 101, so the second left split conflicts with
// the first. The right splits end their loops at 500 and 600 and use different widths.
TEST_F(SamplePoolTest, MergeReportsInconsistentLoopsAndBothWidths) {
    ASSERT_TRUE(pool.addSample(copy("sox_stereo8.wav", "s.wav")));
    FakeInstrument instrument;
    instrument.layers = {{split(scratch.file("s.wav"), "Left", "0", "100.4", "500", "16"),
                          split(scratch.file("s.wav"), "Left", "0", "100.6", "500", "16"),
                          split(scratch.file("s.wav"), "Right", "0", "0", "500", "8"),
                          split(scratch.file("s.wav"), "Right", "0", "0", "600", "16", "Forward", 12)}};
    EXPECT_EQ(pool.mergeUsage(0, SamplePool::splitUsage(instrument, 0, 0)), 0);
    EXPECT_EQ(pool.mergeUsage(0, SamplePool::splitUsage(instrument, 0, 1)), usageInconsistentLoop);
    // The first merged loop start, 100, is kept after the conflict.
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.FirstLoopedSampleLeft"), 100);
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.ConsistentStartEndLeft"), 0);
    EXPECT_EQ(pool.getSampleValue(0, "usageStats.ConsistentStartEndRight"), 1);
    // This merge touches only the right channel, yet the flag still appears. The returned flags
    // describe the record, so the left channel's mismatch from the previous merge is still
    // reported.
    EXPECT_EQ(pool.mergeUsage(0, SamplePool::splitUsage(instrument, 0, 2)), usageInconsistentLoop);
    // Right channel: 8-bit then 16-bit, and the loop end moves from 500 to 600.
    EXPECT_EQ(pool.mergeUsage(0, SamplePool::splitUsage(instrument, 0, 3)),
              usageInconsistentLoop | usageUsedInBothWidths);
    const ChannelUsage& right = pool.record(0).usage.right;
    // The last used frame grows to max(500, 600) = 600, while the loop end stays at the first
    // value, 500.
    EXPECT_EQ(right.lastUsedSample, 600);
    EXPECT_EQ(right.lastLoopedSample, 500);
    EXPECT_FALSE(right.consistentStartEnd);
    // maxPitch takes the larger pitch shift, 12.
    EXPECT_DOUBLE_EQ(right.maxPitch, 12);
    // Values below 0 leave the record alone; an index outside the pool changes nothing.
    UsageStats unused;
    // A default UsageStats leaves the record unchanged, and the both-widths flag is still returned
    // because it describes the record's state.
    EXPECT_EQ(pool.mergeUsage(0, unused) & usageUsedInBothWidths, usageUsedInBothWidths);
    EXPECT_EQ(pool.record(0).usage.right.firstUsedSample, 0);
    // The pool holds one record, so index 1 is outside it and the merge returns 0.
    EXPECT_EQ(pool.mergeUsage(1, SamplePool::splitUsage(instrument, 0, 3)), 0);
}

// resetUsage returns every usage field to its default except the loop bounds. Widths, used range,
// loop direction, consistency and maxPitch are all cleared.
TEST_F(SamplePoolTest, ResetKeepsOnlyTheLoopPoints) {
    UsageStats usage;
    usage.left = used(5, 300, 816, 100, true);
    usage.left.consistentStartEnd = false;
    usage.left.maxPitch = 3;
    usage.right = used(1, 2, 8, 1);
    ASSERT_TRUE(pool.addSample(copy("sox_stereo8.wav", "s.wav"), usage));
    pool.resetUsage();
    ChannelUsage expectedLeft;
    expectedLeft.firstLoopedSample = 100;
    expectedLeft.lastLoopedSample = 300;
    ChannelUsage expectedRight;
    expectedRight.firstLoopedSample = 1;
    expectedRight.lastLoopedSample = 2;
    EXPECT_EQ(pool.record(0).usage.left, expectedLeft);
    EXPECT_EQ(pool.record(0).usage.right, expectedRight);
}

// recomputeInstrumentUsage first resets every record, then merges each split of the instrument
// whose path is in the pool. It returns the flags of the result.
TEST_F(SamplePoolTest, InstrumentUsageAndBytes) {
    const std::string mono = copy("sox_mono16.wav", "m.wav");
    const std::string stereo = copy("sox_stereo8.wav", "s.wav");
    const std::string other = copy("sox_float.wav", "o.wav");
    UsageStats earlier;
    earlier.left = used(0, 150, 16);
    // The earlier usage makes record 0 look used, so the reset is visible below.
    ASSERT_TRUE(pool.addSample(other, earlier)); // used by an earlier instrument only
    ASSERT_TRUE(pool.addSample(mono));
    ASSERT_TRUE(pool.addSample(stereo));

    FakeInstrument instrument;
    FakeSplit fm = split(mono, "Left", "0", "0", "999", "16");
    fm.algorithm = "FM";
    // Two mono splits disagree: one is 16-bit with loop 0..99 and the other 8-bit with loop
    // 60..199. This gives both the width flag and the loop flag. The FM split is skipped,
    // otherwise lastUsedSample would be 999.
    instrument.layers = {{split(mono, "Left", "0", "0", "99", "16"), fm},
                         {split(mono, "Left", "50", "60", "199", "8"), split(stereo, "Stereo", "10", "12", "19", "8"),
                          split(scratch.file("not-in-pool.wav"), "Left", "0", "0", "5000", "16")}};
    EXPECT_EQ(pool.recomputeInstrumentUsage(instrument), usageUsedInBothWidths | usageInconsistentLoop);
    EXPECT_EQ(pool.record(0).usage.left.firstUsedSample, -1); // reset, not named by this instrument
    EXPECT_EQ(pool.record(1).usage.left.firstUsedSample, 0);
    EXPECT_EQ(pool.record(1).usage.left.lastUsedSample, 199);
    // Mono: frames 0..199 played as 16-bit (two bytes each); stereo: 10..19 on each channel as 8-bit.
    EXPECT_EQ(pool.instrumentSampleBytes(instrument), 200 * 2 + 10 + 10);
}

// Records each sink call in arrival order so tests can compare the exact sequence.
struct RecordingPart : SampleEntrySink {
    std::vector<SampleEntryRequest> entries;
    std::vector<std::string> missing;
    std::vector<std::string> remarks;
    void addEntry(const SampleEntryRequest& entry) override { entries.push_back(entry); }
    void addMissing(const std::string& message) override { missing.push_back(message); }
    void addRemark(const std::string& message) override { remarks.push_back(message); }
};

using EntryRow = std::tuple<std::string, int, int, int, int, bool, int>; // name, index, first, looped from, last, looped, code

// Flattens each captured entry into an EntryRow tuple so the whole list compares with one
// EXPECT_EQ.
std::vector<EntryRow> rows(const RecordingPart& part) {
    std::vector<EntryRow> out;
    for (const SampleEntryRequest& e : part.entries)
        out.emplace_back(e.name, e.poolIndex, e.first, e.firstLooped, e.last, e.looped, e.code);
    return out;
}

// The numbered trailing comments in SetUp are pool indexes, which the entries' poolIndex values
// refer to. dirA and dirB are the directories quoted in the messages.
class ConsistencyTest : public SamplePoolTest {
protected:
    std::string dirA, dirB;

    void SetUp() override {
        dirA = scratch.file("a");
        dirB = scratch.file("b");
        // An ASSERT failing inside this lambda returns only from the lambda, so SetUp goes on to
        // the next add.
        auto add = [&](const char* fixture, const std::string& name, ChannelUsage left, ChannelUsage right) {
            UsageStats usage{left, right};
            // No fixture means no file is created, so the record is a missing-file placeholder.
            if (fixture == nullptr)
                ASSERT_TRUE(pool.addSample(scratch.file(name), usage));
            else
                ASSERT_TRUE(pool.addSample(copy(fixture, name), usage));
            // size() - 1 is the record just appended, because every name in SetUp is distinct.
            pool.record(pool.size() - 1).usage = usage; // placeholders take no usage; set it anyway
        };
        add(nullptr, "a/gone.wav", used(0, 10, 16), {});                          // 0: missing
        add("sox_mono16.wav", "a/one.wav", used(0, 99, 816), {});                 // 1: both widths
        add("sox_mono24.wav", "a/two.wav", used(0, 99, 12, 10, true), {});        // 2: neither
        add("sox_stereo8.wav", "b/st.wav", used(5, 60, 8), used(0, 50, 816));     // 3: right both, left 8
        add("sox_stereo8.wav", "b/st2.wav", used(1, 9, 12), used(7, 7, 8));       // 4: right discarded, left neither
        add("sox_mono16.wav", "a/three.wav", used(3, 3, 16), {});                 // 5: discarded
        add("sox_mono16.wav", "a/four.wav", {}, {});                              // 6: unused
        add("sox_mono16.wav", "a/five.wav", used(0, 20, 12), {});                 // 7: neither, other directory
        add("sox_stereo8.wav", "b/left.wav", used(0, 9, 16), {});                 // 8: left only
    }
};

TEST_F(ConsistencyTest, EntriesAndMessagesForSndfWithBothWidthsWarning) {
    RecordingPart part;
    // Record 0 is missing, record 5 has first == last and is discarded, and record 6 is unused;
    // none of them yields an entry. Only record 0 appears in `missing`.
    pool.checkSampleConsistency(part, true, true);
    // Comparing this list with the next test shows that the 0x02 bit is the one that changes when
    // a neither-width sample is made 8-bit instead of 16-bit. Examples are 0x22 versus 0x20 and
    // 0x06 versus 0x04.
    const std::vector<EntryRow> expectedEntries{
        {"one.wav", 1, 0, -1, 99, false, 0x12},
        {"two.wav", 2, 0, 10, 99, true, 0x22},  // neither width: 16-bit on SNDF
        {"st.wav", 3, 0, -1, 50, false, 0x0E},  // right: stereo, 16-bit, right channel
        {"st.wav", 3, 5, -1, 60, false, 0x06},  // left follows the right channel's 16 bits
        {"st2.wav", 4, 1, -1, 9, false, 0x06},
        {"five.wav", 7, 0, -1, 20, false, 0x12},
        {"left.wav", 8, 0, -1, 9, false, 0x06},
    };
    EXPECT_EQ(rows(part), expectedEntries);
    // The missing line uses the file name and its directory, not the full path.
    EXPECT_EQ(part.missing, std::vector<std::string>{"  'gone.wav' \t{'" + dirA + "'} not found!"});
    // Remarks are compared exactly, including tabs, quotes, spacing and directory suffixes. The
    // header text is attached to the first remark only.
    const std::vector<std::string> expectedRemarks{
        "Check consistency in instrument definition about the following samples:\n  'one.wav'\t is both used in "
        "16bits and 8bits by instrument definition. {'" + dirA + "'}",
        "! 'two.wav'\t NEITHER used in 16bits NOR 8bits!",
        "  'st.wav'\t (right channel) is both used in 16bits and 8bits by instrument definition. {'" + dirB + "'}",
        "! right channel of 'st2.wav' used by instrument with StartSmp= EndSmp! discarded!   {'" + dirB + "'}",
        "! 'st2.wav'\t NEITHER used in 16bits NOR 8bits!",
        "! 'three.wav' used by instrument with StartSmp= EndSmp! discarded!   {'" + dirA + "'}",
        "! 'five.wav'\t NEITHER used in 16bits NOR 8bits! {'" + dirA + "'}",
    };
    EXPECT_EQ(part.remarks, expectedRemarks);
}

TEST_F(ConsistencyTest, OtherTargetWithoutBothWidthsWarning) {
    RecordingPart part;
    // Without the both-widths warning, no remarks appear for one.wav and st.wav, and the header
    // attaches to the first remaining remark.
    pool.checkSampleConsistency(part, false, false);
    const std::vector<EntryRow> expectedEntries{
        {"one.wav", 1, 0, -1, 99, false, 0x12},
        {"two.wav", 2, 0, 10, 99, true, 0x20}, // neither width stays 8-bit
        {"st.wav", 3, 0, -1, 50, false, 0x0E},
        {"st.wav", 3, 5, -1, 60, false, 0x06},
        {"st2.wav", 4, 1, -1, 9, false, 0x04},
        {"five.wav", 7, 0, -1, 20, false, 0x10},
        {"left.wav", 8, 0, -1, 9, false, 0x06},
    };
    EXPECT_EQ(rows(part), expectedEntries);
    const std::vector<std::string> expectedRemarks{
        "Check consistency in instrument definition about the following samples:\n! two.wav\t NEITHER used in "
        "16bits NOR 8bits! {'" + dirA + "'}",
        "! right channel of 'st2.wav' used by instrument with StartSmp= EndSmp! discarded!   {'" + dirB + "'}",
        "! 'st2.wav'\t NEITHER used in 16bits NOR 8bits! {'" + dirB + "'}",
        "! 'three.wav' used by instrument with StartSmp= EndSmp! discarded!   {'" + dirA + "'}",
        "! 'five.wav'\t NEITHER used in 16bits NOR 8bits! {'" + dirA + "'}",
    };
    EXPECT_EQ(part.remarks, expectedRemarks);
}

// Both paths contain '|'. Here the message names "C:/Banks/Drums.SPK" when the part before '|'
// ends in ".SPK", but keeps "Old|Kit" whole for the other. Neither file exists, so no entries are
// produced.
TEST_F(SamplePoolTest, MissingSamplesInsideASoundPackageNameThePackage) {
    ASSERT_TRUE(pool.addSample("C:\\Banks\\Drums.SPK|Kit\\snare.wav"));
    ASSERT_TRUE(pool.addSample("C:\\Banks\\Old|Kit\\tom.wav"));
    RecordingPart part;
    pool.checkSampleConsistency(part, false, false);
    // Directories are named with "/" separators, as every path the library composes.
    const std::vector<std::string> expected{"  'snare.wav' \t{'C:/Banks/Drums.SPK'} not found!",
                                            "  'tom.wav' \t{'C:/Banks/Old|Kit'} not found!"};
    EXPECT_EQ(part.missing, expected);
    EXPECT_TRUE(part.entries.empty());
}

} // namespace
} // namespace vtb

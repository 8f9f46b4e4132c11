// The sample map of a compilation: a written map reads back into the same list, samples are looked up
// in it, its regions are reserved in the image, and a parameters-only compilation places its samples
// from it with remarks on the frames the new usage no longer matches.

#include "compiler/samplepart/MapList.h"
#include "compiler/image/MemoryImage.h"
#include "compiler/samplepart/MapPlacement.h"
#include "sample/SampleFormatCode.h"
#include "sample/SampleMapText.h"
#include "sample/SamplePart.h"
#include "sample/SamplePool.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using namespace sampleformat;

// The right channel differs from the left only by the rightChannel flag, so the two codes map the
// two halves of one stereo sample.
constexpr int stereoLeft16 = output16 | highByte | stereo;
constexpr int stereoRight16 = stereoLeft16 | rightChannel;

// Sets only the name, directory, code and frame range that findInMap matches on; every other
// SampleEntry field keeps its default.
SampleEntry sampleEntry(std::string name, std::string dir, int code, std::int64_t first, std::int64_t last) {
    SampleEntry entry;
    entry.name = std::move(name);
    entry.dir = std::move(dir);
    entry.code = code;
    entry.first = first;
    entry.last = last;
    return entry;
}

// The written list is also kept in address order, so written and read entries can be compared
// index by index.
TEST(MapList, WrittenMapReadsBackIntoTheSameEntries) {
    test::ScratchDirectory scratch;
    const std::string smp = scratch.file("smp");
    MapList written;
    // SNDB pages (0x400000 words): pages 0 and 1 read back through the page recomputation.
    written.addMapEntry("piano.wav", smp, 0x400010, stereoRight16, 768, 0, false);
    // 0x3F0000 lies below 0x400000, so it reads as page 00 offset 3F0000; 768 = 0x300 words give
    // last 0x3F02FF.
    written.addMapEntry("piano.wav", smp, 0x3F0000, stereoLeft16, 768, 0, false);
    // The doubled spaces in the name and the directory make the writer quote both fields, as the
    // expected text below shows.
    written.addMapEntry("a  b.wav", "C:/other  dir", 0x400400, 0, 40, 0x10, false);
    // An empty directory with the same address as "a  b.wav" checks the tie between entries at one
    // address.
    written.addMapEntry("high.wav", "", 0x400400, highByte, 40, 0, false);
    // A directory with "|" marks a package member; the true flag is what isPackage reads back as.
    written.addMapEntry("kick.wav", smp + "/kit.spk|drums", 0x400500, output16 | highByte, 64, 3, true);
    const std::string path = scratch.file("bank.map");
    ASSERT_TRUE(written.writeMap(path, targetSNDB));

    const std::string text = scratch.read("bank.map");
    // rfind with position 0 only matches at the start, so this checks that the text begins with
    // the header line.
    EXPECT_EQ(text.rfind(mapHeaderLine(path), 0), 0u) << text;
    // The left entry's line ends with a tab, the directory and a newline; the right entry below is
    // matched without its directory tail.
    EXPECT_NE(text.find("piano.wav                      00    3F0000 3F02FF  0000      L2     1.5      \t" +
                        smp + "\n"),
              std::string::npos)
        << text;
    // 0x400010 is page 01 offset 000010, and its 0x300 words end at 0x10 + 0x2FF = 0x30F.
    EXPECT_NE(text.find("piano.wav                      01    000010 00030F  0000      R2     1.5"),
              std::string::npos);
    // 40 entries of an 8-bit sample give last 0x400400 + 0x27, and the removed count 0x10 is
    // written as 0010.
    EXPECT_NE(text.find("\"a  b.wav\"                     01    000400 000427  0010       0    40 bytes      "
                        "\t\"C:/other  dir\"\n"),
              std::string::npos);
    // The package entry comes last, scrambled.
    EXPECT_EQ(text.find("kick"), std::string::npos);
    // Searched from the end and with a leading newline so it only matches a line that starts with
    // this tag.
    EXPECT_NE(text.rfind("\ninfoMAPP"), std::string::npos);

    // Read with the same target as written so the page fields turn back into the same absolute
    // addresses.
    MapList read;
    ASSERT_TRUE(read.readMap(path, targetSNDB).ok());
    EXPECT_TRUE(read.read());
    ASSERT_EQ(read.entries().size(), written.entries().size());
    for (std::size_t i = 0; i < read.entries().size(); ++i) {
        const MapEntry& back = read.entries()[i];
        const MapEntry& original = written.entries()[i];
        EXPECT_EQ(back.name, original.name) << i;
        EXPECT_EQ(back.address, original.address) << i;
        EXPECT_EQ(back.code, original.code) << i;
        EXPECT_EQ(back.length, original.length) << i;
        EXPECT_EQ(back.removed, original.removed) << i;
        EXPECT_EQ(back.isPackage, original.isPackage) << i;
        // Directories are compared through directoryOf, so quoted and package directories must
        // come back as the same text.
        EXPECT_EQ(read.directoryOf(back), written.directoryOf(original)) << i;
    }
    // Entries in address order; at one address the smaller code & 3 first.
    EXPECT_EQ(read.entries()[2].name, "a  b.wav");
    EXPECT_EQ(read.entries()[3].name, "high.wav");
}

// A map whose samples all lie on one page other than 0 names that page in the page unit of its target;
// read for the same target it gives back the addresses written.
TEST(MapList, OnePageMapReadsBackForItsTarget) {
    test::ScratchDirectory scratch;
    for (const int targetId : {targetSNDA, targetSNDB, targetSNDE, targetSNDD, targetSNDF}) {
        SCOPED_TRACE(targetId);
        // With a shift of 22, for example, a page is 0x400000 words and a.wav starts at 0xC00109;
        // the third page keeps both samples off page 0.
        const std::uint64_t page = std::uint64_t{1} << samplePageShift(targetId);
        MapList written;
        written.addMapEntry("a.wav", "/smp", 3 * page + 0x109, output16 | highByte, 0x48, 0, false);
        written.addMapEntry("b.wav", "/smp", 3 * page + 0x200, highByte, 0x30, 0, false);
        const std::string path = scratch.file("bank.map");
        // The same file name is rewritten on each pass, so each target reads only its own map.
        ASSERT_TRUE(written.writeMap(path, targetId));
        MapList read;
        ASSERT_TRUE(read.readMap(path, targetId).ok());
        ASSERT_EQ(read.entries().size(), 2u);
        EXPECT_EQ(read.entries()[0].address, 3 * page + 0x109);
        EXPECT_EQ(read.entries()[1].address, 3 * page + 0x200);
    }
}

TEST(MapList, EntriesAreKeptInAddressOrderThenCodeThenOrderOfAdding) {
    struct Added {
        const char* name;
        std::uint64_t address;
        int code;
    };
    // Sorted by address then code: at 0x100 "first" (code 0) goes before "a" (highByte); at 0x200
    // b, c and d keep the order they were added and "high" comes last.
    MapList map;
    for (const Added& added :
         {Added{"b", 0x200, 0}, Added{"a", 0x100, highByte}, Added{"c", 0x200, 0},
          Added{"high", 0x200, highByte}, Added{"first", 0x100, 0}, Added{"d", 0x200, 0}})
        map.addMapEntry(added.name, "/smp", added.address, added.code, 10, 0, false);
    std::vector<std::string> names;
    for (const MapEntry& entry : map.entries())
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "a", "b", "c", "d", "high"}));
}

// Neither an empty path nor a directory counts as a failure; both leave the list empty.
TEST(MapList, PathThatIsEmptyOrADirectoryReadsNothing) {
    test::ScratchDirectory scratch;
    MapList map;
    // The path is empty here.
    EXPECT_TRUE(map.readMap("", targetSNDD).ok());
    // The scratch directory itself stands in as a path that is not a file.
    EXPECT_TRUE(map.readMap(scratch.path(), targetSNDD).ok());
    EXPECT_TRUE(map.entries().empty());
}

TEST(MapList, UnreadableLinesNameTheFileAndLine) {
    MapList map;
    const MapReadResult result =
        map.readMapText("; header\ngood.wav 00 000100 0001FF 0 2 0.5\nbad.wav 00 00010Z 0001FF 0 2 0.5\n",
                        "/banks/bank.map", targetSNDD);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0], "Map file '/banks/bank.map', line 3: the start field '00010Z' is not a "
                                  "hexadecimal number below 0x100000000");

    // 25 unreadable lines: the last problem sums up the ones not reported one by one, 5 of them
    // here.
    std::string garbage;
    for (int i = 0; i < 25; ++i)
        garbage += "?\n";
    EXPECT_EQ(map.readMapText(garbage, "m.map", targetSNDD).problems.back(),
              "Map file 'm.map': 5 more lines cannot be read.");
}

// code is the code the entry holds after the lookup, taken from the map, not the one asked for.
struct LookupCase {
    const char* what;
    SampleEntry entry;
    std::int64_t address; // -1: not found
    int code;
};

TEST(MapList, FindsSamplesByNameDirectoryAndChannel) {
    MapList map;
    // A .smp entry, so a .wav sample of the same stem is found in it whatever its directory.
    map.addMapEntry("piano.smp", "/old", 0x2000, output16 | highByte, 1000, 0, false);
    map.addMapEntry("st.wav", "/smp", 0x3000, stereoLeft16, 100, 0, false);
    map.addMapEntry("st.wav", "/smp", 0x4000, stereoRight16, 100, 0, false);
    // 20 frames removed before the mapped data, so a sample starting at frame 30 begins 10 frames
    // into it.
    map.addMapEntry("lane.wav", "/smp", 0x5000, highByte, 100, 20, false);
    // A package member: the part after "|" is not what decides the match.
    map.addMapEntry("drum.wav", "/smp/kit.spk|a", 0x6000, output16 | highByte, 10, 0, true);
    const std::vector<LookupCase> cases = {
        {"a wav file found through its .smp name, in any directory",
         sampleEntry("Piano.WAV", "/new", output16, 0, 99), 0x2000, output16 | highByte},
        {"right channel", sampleEntry("st.wav", "/SMP", stereoRight16 & ~highByte, 0, 99), 0x4000,
         stereoRight16},
        {"left channel", sampleEntry("st.wav", "/smp", stereoLeft16 & ~highByte, 0, 99), 0x3000,
         stereoLeft16},
        {"another directory", sampleEntry("st.wav", "/elsewhere", stereoLeft16, 0, 99), -1, 0},
        {"first frame after the map's first", sampleEntry("lane.wav", "/smp", 0, 30, 99), 0x5000 + 10,
         highByte},
        {"package sample compared by its package", sampleEntry("drum.wav", "/smp/kit.spk|b", output16, 0, 9),
         0x6000, output16 | highByte},
        {"not in the map", sampleEntry("organ.wav", "/smp", output16, 0, 9), -1, 0},
    };
    for (const LookupCase& c : cases) {
        // Copied because findInMap writes the address and code into the entry it is given.
        SampleEntry entry = c.entry;
        const bool found = map.findInMap(entry);
        EXPECT_EQ(found, c.address >= 0) << c.what;
        if (!found)
            continue;
        EXPECT_EQ(entry.address, c.address) << c.what;
        EXPECT_EQ(entry.code, c.code) << c.what;
    }
    // A match also copies the map entry's removed count and length into mapFirst and mapLength.
    SampleEntry lane = sampleEntry("lane.wav", "/smp", 0, 30, 99);
    ASSERT_TRUE(map.findInMap(lane));
    EXPECT_EQ(lane.mapFirst, 20);
    EXPECT_EQ(lane.mapLength, 100);
}

TEST(MapList, RegionsJoinTouchingDataAndAreReservedInTheImage) {
    MapList map;
    map.addMapEntry("a.wav", "/s", 0x1000, output16 | highByte, 0x100, 0, false);
    // b.wav starts where a.wav's 0x100 words end, so the two make one region 0x1000..0x11FF.
    map.addMapEntry("b.wav", "/s", 0x1100, output16 | highByte, 0x100, 0, false); // touches a.wav
    map.addMapEntry("h.wav", "/s", 0x1300, highByte, 0x80, 0, false);
    // Both 8-bit samples start at 0x1300; the region takes the longer, 0x100 words, and ends at
    // 0x1400.
    map.addMapEntry("l.wav", "/s", 0x1300, 0, 0x100, 0, false); // shares h.wav's words
    // 0x1402 leaves a two-word gap after 0x1400, so c.wav starts a third region.
    map.addMapEntry("c.wav", "/s", 0x1402, output16 | highByte, 0x10, 0, false);
    const std::vector<MapRegion> regions = map.regions(targetSNDD);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].start, 0x1000u);
    EXPECT_EQ(regions[0].length, 0x200u);
    EXPECT_EQ(regions[1].start, 0x1300u);
    EXPECT_EQ(regions[1].length, 0x100u);
    EXPECT_EQ(regions[2].start, 0x1402u);
    // On SNDF each region begins one word earlier.
    EXPECT_EQ(map.regions(targetSNDF)[2].start, 0x1401u);
    // The region grows by the same word it gains at the front, so it still ends at 0x1412.
    EXPECT_EQ(map.regions(targetSNDF)[2].length, 0x11u);

    // A region below the image start is left out, one across it is cut there.
    MemoryImage image;
    std::string problem;
    // Reserved before setUp, with the image start given here; 0x1000..0x11FF crosses 0x1180 and
    // keeps 0x1180..0x11FF, 0x80 words.
    ASSERT_TRUE(reserveMapRegions(map, image, targetSNDD, 0x1180, problem)) << problem;
    ASSERT_TRUE(image.setUp("bank", 0x1180, 0x3000, 0x1000000, targetSNDD, 0));
    // Only file-backed blocks are compared; other kinds of blocks the image sets up are ignored.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fileBlocks;
    for (const ImageBlock& block : image.blocks())
        if (block.type == BlockType::FileBacked)
            fileBlocks.emplace_back(block.start, block.length);
    EXPECT_EQ(fileBlocks, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                              {0x1180, 0x80}, {0x1300, 0x100}, {0x1402, 0x10}}));
}

struct RangeCase {
    const char* what;
    std::int64_t first;
    std::int64_t last;
    // Empty when the usage raises no remark.
    std::vector<std::string> remarks;
};

// The map holds frames 100..1099 of "s.wav" (removed 100, length 1000).
TEST(MapPlacement, RemarksTellWhereTheUsageLeavesTheMappedFrames) {
    // Each remark ends with a newline, a tab, the quoted sample name and its directory in braces.
    const std::string tail = "\n\tfor 's.wav' {/smp}";
    const std::vector<RangeCase> cases = {
        {"same frames", 100, 1099, {}},
        {"starts 500 frames later", 600, 1099, {}},
        {"starts 600 frames later",
         700,
         1099,
         {"   Optimisation! Amount of sample data (0x258 data at beginning) present in .map no longer used "
          "=> "
          "may recompile the PCM part" +
          tail}},
        {"starts 10 frames earlier",
         90,
         1099,
         {"WARNING! Using sample data NOT existing in .map (0xa sample data before) => Wrong sample will be "
          "played at beginning" +
          tail}},
        {"ends 5 frames later",
         100,
         1104,
         {"WARNING! Using sample data NOT existing in .map (0x5 data after) => Wrong sample will be played "
          "at "
          "end" +
          tail}},
        {"ends 600 frames earlier",
         100,
         500,
         {"   Optimisation! Amount of sample data (0x258 data at end) present in .map no longer used => may "
          "recompile the PCM part" +
          tail}},
    };
    for (const RangeCase& c : cases) {
        MapList map;
        // A fresh map, pool and part for each case so remarks from one case do not carry into the
        // next.
        map.addMapEntry("s.wav", "/smp", 0x20000, output16 | highByte, 1000, 100, false);
        SamplePool pool;
        SamplePart part;
        SampleEntryRequest request;
        request.name = "s.wav";
        request.dir = "/smp";
        request.first = static_cast<int>(c.first);
        request.last = static_cast<int>(c.last);
        request.code = output16;
        part.addEntry(request);
        // gone.wav is not in the map, so it stays unplaced and placeFromMap counts only s.wav.
        request.name = "gone.wav";
        part.addEntry(request);
        double progress = 0;
        MapPlacementRequest placement;
        placement.targetId = targetSNDD;
        // Records the last value reported.
        placement.progress = [&](double value) { progress = value; };
        EXPECT_EQ(placeFromMap(part, pool, map, placement), 1) << c.what;
        EXPECT_EQ(part.remarks().texts(), c.remarks) << c.what;
        EXPECT_EQ(part.unplacedCount(), 1) << c.what;
        EXPECT_DOUBLE_EQ(progress, 4.0 / 5.0) << c.what;
        // Found by name, not by position, since the part may not keep the order of adding.
        const SampleEntry& placed = part.entries()[0].name == "s.wav" ? part.entries()[0] : part.entries()[1];
        // The address moves with the first frame: 600 gives 0x20000 + 500, while 90 gives 0x20000
        // - 10, before the mapped data, as the warning says.
        EXPECT_EQ(placed.address, 0x20000 + c.first - 100) << c.what;
        EXPECT_EQ(placed.mapFirst, 100) << c.what;
    }
}

TEST(MapPlacement, PoolRecordsGetTheMappedAddressAndStopEndsIt) {
    test::ScratchDirectory scratch;
    SamplePool pool;
    ASSERT_TRUE(pool.addSample(scratch.file("a.wav")));
    MapList map;
    // Mapped in the directory the pool sample lives in, with no frames removed.
    map.addMapEntry("a.wav", scratch.path(), 0x1234567, output16 | highByte, 100, 0, false);
    SamplePart part;
    SampleEntryRequest request;
    request.name = "a.wav";
    request.dir = scratch.path();
    request.poolIndex = 0;
    request.first = 10;
    request.last = 99;
    request.code = output16;
    // The same request twice, so stopping after the first one leaves exactly one unplaced.
    part.addEntry(request);
    part.addEntry(request);
    MapPlacementRequest placement;
    placement.targetId = targetSNDD;
    // Asks to stop at every check; placeFromMap then returns -1 instead of a count.
    placement.stopRequested = [] { return true; };
    EXPECT_EQ(placeFromMap(part, pool, map, placement), -1);
    // Stopped after the first entry.
    EXPECT_EQ(part.unplacedCount(), 1);
    const SampleMapping& mapping = pool.record(0).mapping;
    EXPECT_TRUE(mapping.mapped);
    // first = 10 with nothing removed puts the used data 10 words past the mapped address.
    EXPECT_EQ(mapping.address, 0x1234567 + 10);
    EXPECT_EQ(mapping.page, 1);
    EXPECT_TRUE(mapping.highByte);
    EXPECT_EQ(mapping.bitScaling, 0);
}

} // namespace
} // namespace vtb

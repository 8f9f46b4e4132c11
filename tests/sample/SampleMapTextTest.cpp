// The lines of a sample map: the columns the writer lays out, the package encodings, and the reader on
// good lines, pages and malformed input.

#include "sample/SampleMapText.h"
#include "sample/SampleMapScrambling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// The arguments follow the member order of MapLineFields, which the braced return relies on; an
// entry is not a package unless asked.
MapLineFields fields(std::string name, std::string dir, std::uint64_t address, int code, std::int64_t length,
                     std::int64_t removed, bool isPackage = false) {
    return {std::move(name), std::move(dir), address, code, length, removed, isPackage};
}

struct LineCase {
    const char* what;
    MapLineFields entry;
    int pageShift;
    std::string line;
};

// With page shift 18, address 0x123456 splits into page 4 and offset 0x23456, and its 5 words end
// at 0x2345A. With shift 24, 768 words from 0x1000009 end at 0x308 and take 1.5 kB. A name or
// directory holding two blanks in a row is quoted.
TEST(SampleMapText, EntryLinesHoldTheirColumns) {
    const std::vector<LineCase> cases = {
        {"16-bit left channel of 1.5 kB, SNDD pages",
         fields("piano.wav", "/banks/smp", 0x1000009, 0x07, 768, 0), 24,
         "piano.wav                      01    000009 000308  0000      L2     1.5      \t/banks/smp\n"},
        {"right channel in the high bytes", fields("piano.wav", "/banks/smp", 0x400100, 0x0D, 100, 0x2A), 22,
         "piano.wav                      01    000100 000163  002a      R1     0.1      \t/banks/smp\n"},
        {"name with two spaces, 40 bytes in the low lane, no directory",
         fields("a  b.wav", "", 0x20, 0x00, 40, 0x10), 24,
         "\"a  b.wav\"                     00    000020 000047  0010       0    40 bytes      \t\n"},
        {"directory with two spaces, SNDA pages", fields("s.wav", "C:/my  dir", 0x123456, 0x03, 5, 0), 18,
         "s.wav                          04    023456 02345A  0000       2    10 bytes      \t\"C:/my  "
         "dir\"\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(mapEntryLine(c.entry, c.pageShift, mapNameWidth), c.line) << c.what;
}

// The width grows by one step of five when a name passes it: 31 characters move 30 to 35, but 50
// characters move 35 only to 40.
TEST(SampleMapText, HeaderAndNameWidth) {
    EXPECT_EQ(
        mapHeaderLine("/banks/bank.map"),
        "; sample name                 page    start  end   removed    h/l  size(kB)\t; /banks/bank.map\n");
    EXPECT_EQ(growMapNameWidth(30, std::string(30, 'n')), 30u);
    EXPECT_EQ(growMapNameWidth(30, std::string(31, 'n')), 35u);
    EXPECT_EQ(growMapNameWidth(35, std::string(50, 'n')), 40u);
}

TEST(SampleMapText, WrittenLinesReadBack) {
    const std::vector<MapLineFields> written = {
        fields("piano.wav", "/banks/smp", 0x1000009, 0x07, 768, 0),
        fields("piano.wav", "/banks/smp", 0x1000400, 0x0F, 768, 0),
        fields("a  b.wav", "", 0x1000800, 0x00, 40, 0x10),
        fields("hi.wav", "C:\\old  samples", 0x1000800, 0x01, 40, 0),
        fields("drum.wav", "/banks/kit.spk|drums", 0x1000900, 0x03, 64, 0, true),
    };
    std::string text = mapHeaderLine("/banks/bank.map");
    for (const MapLineFields& entry : written)
        text += mapEntryLine(entry, 24, mapNameWidth);
    const MapTextContent read = parseMapText(text, 24);
    EXPECT_EQ(read.problemCount, 0) << (read.problems.empty() ? "" : read.problems[0].reason);
    ASSERT_EQ(read.entries.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const MapLineFields& back = read.entries[i].fields;
        EXPECT_EQ(back.name, written[i].name) << i;
        EXPECT_EQ(back.dir, written[i].dir) << i;
        EXPECT_EQ(back.address, written[i].address) << i;
        EXPECT_EQ(back.code, written[i].code) << i;
        EXPECT_EQ(back.length, written[i].length) << i;
        EXPECT_EQ(back.removed, written[i].removed) << i;
        EXPECT_EQ(back.isPackage, written[i].isPackage) << i;
        EXPECT_EQ(read.entries[i].line, static_cast<int>(i) + 2) << i;
    }
}

// substr skips the eight prefix characters and the closing newline, so every encoded character in
// between is checked to lie in 0x20..'F'.
TEST(SampleMapText, PackageLinesAreScrambledIntoPrintableText) {
    const std::string line =
        mapEntryLine(fields("drum.wav", "/banks/kit.spk|drums", 0x100, 0x03, 64, 0, true), 24, mapNameWidth);
    ASSERT_EQ(line.rfind("infoMAPP", 0), 0u) << line;
    EXPECT_EQ(line.find("drum"), std::string::npos) << line;
    for (const char c : line.substr(8, line.size() - 9))
        EXPECT_TRUE(c >= 0x20 && c <= 'F') << line;

    // The scrambling undoes itself; every byte survives the printable form.
    std::string allBytes;
    // Bytes 1 to 255 cover every value the printable form must carry; byte 0 is left out.
    for (int c = 1; c < 256; ++c)
        allBytes += static_cast<char>(c);
    const std::string text = "drum.wav   00    000100  \t/banks/kit.spk|drums";
    EXPECT_EQ(scrambleMapText(scrambleMapText(text)), text);
    EXPECT_EQ(decodePrintableMapText(printableMapText(allBytes)), allBytes);
    EXPECT_FALSE(decodePrintableMapText("A"));  // prefix without its second character
    EXPECT_FALSE(decodePrintableMapText("Gx")); // not a prefix letter
    EXPECT_FALSE(decodePrintableMapText("Cz")); // second character outside 0x20..0x3F

    // An "infoMAP" line (scrambled bytes below 0x80 written as they are) is read too.
    const std::string plain = scrambleMapText("p.wav 00 000100 000101 0 2 4 bytes\t/pk.spk|x");
    const MapTextContent read = parseMapText("infoMAP" + plain + "\n", 24);
    ASSERT_EQ(read.entries.size(), 1u) << (read.problems.empty() ? "" : read.problems[0].reason);
    // A line with this prefix is read as a package entry, and its directory keeps the part after
    // the '|'.
    EXPECT_TRUE(read.entries[0].fields.isPackage);
    EXPECT_EQ(read.entries[0].fields.dir, "/pk.spk|x");
}

struct PageCase {
    const char* what;
    // The target's page shift the map is read for.
    int pageShift;
    std::string text;
    std::vector<std::uint64_t> addresses;
};

// A map using one page takes the target's page size, so page 3 at shift 22 puts 0xF000 at
// 0xC0F000. A map using several pages gets its page size from its largest start; in these cases it
// is the smallest power of two above that start, but at least 0x10000. A largest start of 0x500000
// therefore gives 0x800000-word pages, and page 2 starts at 0x1000000 even when the target shift
// is 22.
TEST(SampleMapText, PagesOfOnePageMapsFollowTheTargetAndSeveralPageMapsAreRecomputed) {
    const std::vector<PageCase> cases = {
        {"one page, SNDD and SNDF: pages of 0x1000000 words",
         24,
         "a.wav 01 00F000 00F0FF 0 2 0.5\n",
         {0x100F000}},
        {"one page, SNDB and SNDE: pages of 0x400000 words",
         22,
         "a.wav 03 00F000 00F0FF 0 2 0.5\nb.wav 03 010000 0100FF 0 2 0.5\n",
         {0xC0F000, 0xC10000}},
        {"one page, SNDA: pages of 0x40000 words", 18, "a.wav 01 00F000 00F0FF 0 2 0.5\n", {0x4F000}},
        {"pages 0 and 1, starts below 0x10000: 64K-word pages",
         24,
         "a.wav 00 00F000 00F0FF 0 2 0.5\nb.wav 01 000010 00010F 0 2 0.5\n",
         {0xF000, 0x10010}},
        {"largest start 0x20000: 0x40000-word pages",
         24,
         "a.wav 00 020000 0200FF 0 2 0.5\nb.wav 01 000010 00010F 0 2 0.5\n",
         {0x20000, 0x40010}},
        {"largest start 0x500000: 0x800000-word pages",
         24,
         "a.wav 00 500000 5000FF 0 2 0.5\nb.wav 02 000010 00010F 0 2 0.5\n",
         {0x500000, 0x1000010}},
        {"largest start above 0x7FFFFF: addresses kept",
         22,
         "a.wav 00 900000 9000FF 0 2 0.5\nb.wav 01 000010 00010F 0 2 0.5\n",
         {0x900000, 0x1000010}},
    };
    for (const PageCase& c : cases) {
        const MapTextContent read = parseMapText(c.text, c.pageShift);
        ASSERT_EQ(read.problemCount, 0) << c.what;
        std::vector<std::uint64_t> addresses;
        for (const ReadMapEntry& entry : read.entries)
            addresses.push_back(entry.fields.address);
        EXPECT_EQ(addresses, c.addresses) << c.what;
    }
}

TEST(SampleMapText, CommentsBlankLinesAndAddressZeroAddNothing) {
    const MapTextContent read = parseMapText("; comment\n  \t; indented comment\n\n   \r\n"
                                             "zero.wav 00 000000 0000FF 0 2 0.5\n"
                                             "crlf.wav 00 000100 0001FF 0 2 0.5\r\n",
                                             24);
    EXPECT_EQ(read.problemCount, 0);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].fields.name, "crlf.wav");
    EXPECT_EQ(read.entries[0].line, 6);
}

struct MalformedCase {
    const char* what;
    std::string text;
    int line;
    std::string reason;
};

// Each text has exactly one problem, matched by substring. Fields are taken from the right: in
// 'cut.wav 00 000100', 000100 is read as the size and '00' fails as h/l. Page FF at shift 24 puts
// FFFFFF at 0xFFFFFFFF, so a second word passes 32 bits. When two lines overlap, the earlier good
// line is kept and the later one is reported.
TEST(SampleMapText, MalformedLinesAreReportedWithTheirLine) {
    const std::string good = "good.wav 00 000100 0001FF 0 2 0.5\n";
    // The binary case passes its length, 33, so that the string keeps the NUL byte after x.wav.
    const std::vector<MalformedCase> cases = {
        {"truncated after the start", good + "cut.wav 00 000100", 2, "the h/l field '00'"},
        {"nothing but a name", "lonely.wav\n", 1, "the size field 'lonely.wav' is not a number"},
        {"bad hexadecimal",
         good + "other.wav 00 000300 0003FF 0 2 0.5\n" + "x.wav 00 0001G0 0001FF 0 2 0.5\n", 3,
         "the start field '0001G0' is not a hexadecimal number"},
        {"number beyond 32 bits", "x.wav 00 000100 1FFFFFFFFFF 0 2 0.5\n", 1,
         "the end field '1FFFFFFFFFF' is not a hexadecimal number below 0x100000000"},
        {"address beyond 32 bits", "x.wav FF FFFFFF 1000000 0 2 0.5\n", 1,
         "put the sample data beyond the 32-bit word address range"},
        {"end before start", "x.wav 00 000200 000100 0 2 0.5\n", 1,
         "the end 0x100 lies before the start 0x200"},
        {"bad h/l", "x.wav 00 000100 0001FF 0 X2 0.5\n", 1, "the h/l field 'X2'"},
        {"bad size", "x.wav 00 000100 0001FF 0 2 1.2.3\n", 1, "the size field '1.2.3' is not a number"},
        {"byte count not a number", "x.wav 00 000100 0001FF 0 2 ab bytes\n", 1,
         "the byte count before \"bytes\""},
        {"no name", "00 000100 0001FF 0 2 0.5\n", 1, "the line names no sample"},
        {"quoted name only", "\"\" 00 000100 0001FF 0 2 0.5\n", 1, "the line names no sample"},
        {"unclosed quote", "x.wav 00 000100 0001FF 0 2 0.5\t/a/b\"\n", 1, "a double quote is not closed"},
        {"binary bytes", good + std::string("x.wav\0\x01 00 000100 0001FF 0 2 0.5\n", 33), 2,
         "the line holds control characters or binary data"},
        {"package line that is not its encoding", "infoMAPP\x7f\x7f\n", 1,
         "the package line holds characters its encoding never writes"},
        {"16-bit data overlapping 16-bit data", good + "y.wav 00 0001F0 0002FF 0 2 0.5\n", 2,
         "the sample data of 'y.wav' overlaps that of 'good.wav' (line 1)"},
        {"8-bit data in a lane a 16-bit sample takes", good + "z.wav 00 000180 0002FF 0 1 0.5\n", 2,
         "the sample data of 'z.wav' overlaps that of 'good.wav' (line 1)"},
        {"two 8-bit samples in the same lane",
         "a.wav 00 000100 0001FF 0 0 0.5\nb.wav 00 000100 00010F 0 0 0.5\n", 2,
         "overlaps that of 'a.wav' (line 1)"},
    };
    for (const MalformedCase& c : cases) {
        const MapTextContent read = parseMapText(c.text, 24);
        ASSERT_EQ(read.problemCount, 1) << c.what;
        EXPECT_EQ(read.problems[0].line, c.line) << c.what;
        EXPECT_NE(read.problems[0].reason.find(c.reason), std::string::npos)
            << c.what << ": " << read.problems[0].reason;
    }
}

TEST(SampleMapText, EightBitSamplesShareWordsInDifferentLanes) {
    const MapTextContent read =
        parseMapText("high.wav 00 000100 0001FF 0 1 0.3\nlow.wav 00 000100 00017F 0 0 0.1\n", 24);
    EXPECT_EQ(read.problemCount, 0);
    EXPECT_EQ(read.entries.size(), 2u);
}

// problemCount counts all 100 bad lines while problems stops at maxMapProblemsKept, so the two can
// differ.
TEST(SampleMapText, ProblemsOfAGarbageFileAreCountedButFewAreKept) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "garbage line\n";
    const MapTextContent read = parseMapText(text, 24);
    EXPECT_EQ(read.problemCount, 100);
    EXPECT_EQ(read.problems.size(), maxMapProblemsKept);
}

TEST(SampleMapText, BlanksAtTheEdgeOfANameOrDirectorySurviveTheRoundTrip) {
    // Found by the map fuzzer: a quoted directory ending in a blank was written without quotes and read
    // back without its blank.
    const MapTextContent read = parseMapText("x.wav 00 000100 0001FF 0 2 0.5\t\"C:0 bytes \"\n", 24);
    ASSERT_EQ(read.entries.size(), 1u);
    ASSERT_EQ(read.entries[0].fields.dir, "C:0 bytes ");
    // A quote inside a directory does not open it; a blank after the tab is not part of it.
    const MapTextContent inner = parseMapText("x.wav 00 000100 0001FF 0 2 0.5\t 0/banks/sm\"a p \n"
                                              "y.wav 00 000200 0002FF 0 2 0.5\t\"/a\"b  c\"\n"
                                              "z.wav 00 000300 0003FF 0 2 0.5\t\"C:/q\"\"\"\n",
                                              24);
    ASSERT_EQ(inner.entries.size(), 3u);
    // An unquoted directory loses the blank after the tab and its trailing blank. A quoted one
    // ends at its last quote, so the z line keeps two inner quotes.
    EXPECT_EQ(inner.entries[0].fields.dir, "0/banks/sm\"a p");
    EXPECT_EQ(inner.entries[1].fields.dir, "/a\"b  c");
    EXPECT_EQ(inner.entries[2].fields.dir, "C:/q\"\"");
    // Each of these directories must come back unchanged after being written by mapEntryLine and
    // read again.
    for (const ReadMapEntry& entry : inner.entries)
        EXPECT_EQ(parseMapText(mapEntryLine(entry.fields, 24, mapNameWidth), 24).entries.at(0).fields.dir,
                  entry.fields.dir);
    const MapTextContent again = parseMapText(mapEntryLine(read.entries[0].fields, 24, mapNameWidth), 24);
    ASSERT_EQ(again.entries.size(), 1u);
    EXPECT_EQ(again.entries[0].fields.dir, "C:0 bytes ");

    // A name that starts with a blank and holds a tab must survive a round trip at name width 30.
    const MapTextContent tabbed =
        parseMapText(mapEntryLine(fields(" t\tab.wav", "/d", 0x100, 3, 4, 0), 24, 30), 24);
    ASSERT_EQ(tabbed.entries.size(), 1u);
    EXPECT_EQ(tabbed.entries[0].fields.name, " t\tab.wav");
}

} // namespace
} // namespace vtb

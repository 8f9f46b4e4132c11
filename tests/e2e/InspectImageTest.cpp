// The account `vtbc inspect` gives of compiled images: the demo bank and a bank built here, checked against
// values worked out by hand, damaged copies of the latter, and the program's exit status.

#include "BankFixture.h"
#include "support/JsonValue.h"

#include "compiler/CompileService.h"
#include "inspect/ImageInspection.h"
#include "inspect/InspectionJson.h"
#include "inspect/InspectionText.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

namespace fs = std::filesystem;

ImageInspection inspect(const std::string& image, const std::optional<std::string>& map = std::nullopt) {
    return inspectImage({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()},
                        map ? std::optional<std::string_view>(*map) : std::nullopt);
}

std::string problemList(const ImageInspection& inspection) {
    std::string list;
    for (const InspectionProblem& problem : inspection.problems)
        list += std::to_string(problem.offset) + ": " + problem.message + "\n";
    return list;
}

struct ExpectedSlot {
    int key;
    std::optional<std::uint32_t> address; // none: the empty-key entry
};

void expectSlots(const InspectedDrumset& drumset, const std::vector<ExpectedSlot>& expected) {
    ASSERT_EQ(drumset.slots.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE("key " + std::to_string(expected[index].key));
        EXPECT_EQ(drumset.slots[index].key, expected[index].key);
        EXPECT_EQ(drumset.slots[index].empty, !expected[index].address);
        if (expected[index].address) {
            EXPECT_EQ(drumset.slots[index].address, *expected[index].address);
        }
    }
}

struct ExpectedDefinition {
    std::uint32_t address;
    DefinitionKind kind;
    std::string name;
    std::size_t words;
};

void expectDefinitions(const ImageInspection& inspection, const std::vector<ExpectedDefinition>& expected) {
    ASSERT_EQ(inspection.definitions.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const InspectedDefinition& definition = inspection.definitions[index];
        SCOPED_TRACE(expected[index].name);
        EXPECT_EQ(definition.address, expected[index].address);
        EXPECT_EQ(definition.kind, expected[index].kind);
        EXPECT_EQ(definition.name, expected[index].name);
        EXPECT_EQ(definition.words, expected[index].words);
    }
}

class InspectImageTest : public BankFixture {
  protected:
    // Two drumsets and two instruments on SNDF, instrument names stored, a 32-bit key (8 digits). Every
    // instrument has one split on s16.wav (64 mono 16-bit frames).
    void writeTwoDrumsetBank() {
        std::vector<std::int16_t> s16;
        for (int i = 0; i < 64; ++i)
            s16.push_back(static_cast<std::int16_t>(100 * i - 3000));
        writeWav16("s16.wav", s16);
        for (const auto& [directory, name] :
             {std::pair{"drums", "Kick"}, std::pair{"drums", "Snare"}, std::pair{"drums", "Tom"},
              std::pair{"inst", "A"}, std::pair{"inst", "B"}})
            writeInstrument(directory, name, {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
        writeDrumset("Kit", {{"Kick", 36, "Hats"}, {"Snare", 38, "Hats"}}, {"Hats"});
        writeDrumset("Kit2", {{"Tom", 40, ""}}, {});
        writeBank("SNDF", {{"A", "inst", 0, 0}, {"B", "inst", 3, 2}},
                  {{"Kit", "drums", 10, 0}, {"Kit2", "drums", 11, 0}},
                  "Relocatable=\"0\" Encryption=\"1\" EncryptionKey=\"1234ABCD\" InstrumentNames=\"1\" "
                  "StartAddress=\"80000\"");
    }

    void compileTwoDrumsetBank() {
        writeTwoDrumsetBank();
        ASSERT_TRUE(compile()) << output(".log");
        image = output(".bin");
        map = output(".map");
    }

    std::string image;
    std::string map;
};

// The working, with names stored (every display name is the entry's Name: no comment has brackets):
//   MIDI mapping table, SNDF (P = 64), two drumsets, programs 0 and 3 with one variation each, and the
//   free word of the 32-bit key: 64 + 129 + 3*2 + 3 + 1 = 203 (first variation list), + 4 + 4 = 211
//   words at 0x80000 + 0xE8 = 0x800E8; the instrument part starts at 0x800E8 + 211 = 0x801BB.
//   Name areas: (c + 1) / 2 name words and the count word: Kick 3, Snare 4, Kit 3, Tom 3, Kit2 3, A 2, B 2.
//   One-split instrument 47 words (as in the small SNDF bank); Kit: keys 36..38 (K = 3), 2 instruments: 2 + 3
//   + 4 / 2 + 2 = 9 words; Kit2: key 40 only, no group: 2 + 1 + 2 / 2 (end byte and its pad) = 4 words.
//   Registry order (drum instruments before their drumset, drumsets before the instruments):
//   Kick 0x801BB + 3 = 0x801BE; Snare 0x801BE + 47 + 4 = 0x801F1; Kit 0x801F1 + 47 + 3 = 0x80223;
//   Tom 0x80223 + 9 + 3 = 0x8022F; Kit2 0x8022F + 47 + 3 = 0x80261; A 0x80261 + 4 + 2 = 0x80267;
//   B 0x80267 + 47 + 2 = 0x80298; end 0x80298 + 47 = 0x802C7.
//   s16.wav follows: its SNDF prefix of two zero words at 0x802C7, its frames 0..63 at 0x802C9 up to
//   0x80308; the image ends at 0x80309.
constexpr std::uint32_t kick = 0x801BE, snare = 0x801F1, kit = 0x80223, tom = 0x8022F, kit2 = 0x80261,
                        instrumentA = 0x80267, instrumentB = 0x80298, sampleStart = 0x802C9,
                        imageEnd = 0x80309;

TEST_F(InspectImageTest, TwoDrumsetsWithNamesAndA32BitKeyReadAsWorkedOutByHand) {
    compileTwoDrumsetBank();
    const ImageInspection inspection = inspect(image, map);
    EXPECT_FALSE(inspection.damaged()) << problemList(inspection);

    EXPECT_EQ(inspection.fileBytes, (imageEnd - bankStart) * 2);
    ASSERT_TRUE(inspection.header);
    const InspectedHeader& header = *inspection.header;
    EXPECT_EQ(header.target, TargetFormat::SNDF);
    EXPECT_EQ(header.targetDigits, "7200");
    EXPECT_EQ(header.flags, 4 + 32); // encryption, names; 2 clear: a 32-bit key is in use
    EXPECT_EQ(header.startAddress, bankStart);
    EXPECT_EQ(header.usedEnd, imageEnd);
    EXPECT_EQ(header.blockSize, 0x800000u);
    EXPECT_EQ(header.formatMajor, 1);
    EXPECT_EQ(header.formatMinor, 31);
    EXPECT_EQ(header.bankPath, bankPath());
    EXPECT_TRUE(header.samplesCompiled);
    EXPECT_EQ(header.copyright, "");

    // No copyright: 31 entries. One free region from the end of the used image to the 16 words reserved
    // below the end of the image's address range at 0x1000000: 0xFFFFF0 - 0x80309 = 0xF7FCE7 words.
    EXPECT_EQ(inspection.memoryTableEntries, 31);
    ASSERT_EQ(inspection.memoryTable.size(), 1u);
    EXPECT_EQ(inspection.memoryTable[0].type, 1);
    EXPECT_EQ(inspection.memoryTable[0].start, imageEnd);
    EXPECT_EQ(inspection.memoryTable[0].length, 0xF7FCE7u);

    EXPECT_EQ(inspection.mappingTableAddress, 0x800E8u);
    EXPECT_EQ(inspection.mappingTableWords, 211u);
    EXPECT_EQ(inspection.pageTableSize, 64);
    EXPECT_EQ(inspection.pageTable, std::vector<std::uint32_t>{8});
    EXPECT_TRUE(inspection.key32Mark);
    ASSERT_EQ(inspection.mappings.size(), 4u);
    const struct {
        bool drumset;
        int program, variation;
        std::uint32_t address;
    } rows[] = {
        {true, 10, 0, kit}, {true, 11, 0, kit2}, {false, 0, 0, instrumentA}, {false, 3, 2, instrumentB}};
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(index);
        const MappingRow& row = inspection.mappings[index];
        EXPECT_EQ(row.drumset, rows[index].drumset);
        EXPECT_EQ(row.program, rows[index].program);
        EXPECT_EQ(row.variation, rows[index].variation);
        EXPECT_EQ(row.pageIndex, 0);
        EXPECT_EQ(row.address, rows[index].address);
    }

    expectDefinitions(inspection, {{kick, DefinitionKind::DrumInstrument, "Kick", 47},
                                   {snare, DefinitionKind::DrumInstrument, "Snare", 47},
                                   {kit, DefinitionKind::Drumset, "Kit", 9},
                                   {tom, DefinitionKind::DrumInstrument, "Tom", 47},
                                   {kit2, DefinitionKind::Drumset, "Kit2", 4},
                                   {instrumentA, DefinitionKind::Instrument, "A", 47},
                                   {instrumentB, DefinitionKind::Instrument, "B", 47}});
    EXPECT_EQ(inspection.definitions.back().end, DefinitionEnd::SamplePart);

    ASSERT_EQ(inspection.drumsets.size(), 2u);
    const InspectedDrumset& first = inspection.drumsets[0];
    EXPECT_EQ(first.address, kit);
    EXPECT_EQ(first.firstKey, 36);
    EXPECT_EQ(first.lastKey, 38);
    EXPECT_FALSE(first.longForm);
    expectSlots(first, {{36, kick}, {37, std::nullopt}, {38, snare}});
    EXPECT_EQ(first.exclusionGroups, (std::vector<std::vector<int>>{{36, 38}}));
    const InspectedDrumset& second = inspection.drumsets[1];
    EXPECT_EQ(second.firstKey, 40);
    EXPECT_EQ(second.lastKey, 40);
    expectSlots(second, {{40, tom}});
    EXPECT_TRUE(second.exclusionGroups.empty());

    ASSERT_EQ(inspection.samples.size(), 1u);
    EXPECT_EQ(inspection.samples[0].name, "s16.wav");
    EXPECT_EQ(inspection.samples[0].dir, sampleDirectory());
    EXPECT_EQ(inspection.samples[0].first, sampleStart);
    EXPECT_EQ(inspection.samples[0].last, sampleStart + 63);

    const std::string text = inspectionText(inspection);
    for (const std::string& line :
         {std::string("  target            SNDF (\"7200\")\n"),
          std::string("  flags             0x0024: encryption, instrument names\n"),
          std::string("  encryption        32-bit key\n"),
          std::string("  32-bit key mark: one free word before the variation lists\n"),
          std::string("  drumset  program  11 variation   0 -> 0x00080261 (page 0) \"Kit2\"\n"),
          std::string("           program   3 variation   2 -> 0x00080298 (page 0) \"B\"\n"),
          std::string("  0x00080223  drumset          9 words \"Kit\"\n"),
          std::string("  0x00080298  instrument       47 words (up to the sample part) \"B\"\n"),
          std::string("  key  37 -> empty\n"), std::string("  exclusion group 0: keys 36 38\n"),
          std::string("  0x000802C9..0x00080308  16-bit           \"s16.wav\"")})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
}

// The JSON parses as one document and carries the values of the record the text is written from.
TEST_F(InspectImageTest, JsonParsesAndHoldsTheSameValues) {
    compileTwoDrumsetBank();
    const ImageInspection inspection = inspect(image, map);
    const std::string json = inspectionJson(inspection);
    JsonReader reader(json);
    const std::optional<JsonValue> document = reader.read();
    ASSERT_TRUE(document) << "not JSON at byte " << reader.position() << ":\n" << json;
    const JsonValue& root = *document;

    EXPECT_EQ(root["fileBytes"].integer(), static_cast<std::int64_t>(inspection.fileBytes));
    EXPECT_EQ(root["header"]["target"].text, "SNDF");
    EXPECT_EQ(root["header"]["flags"].integer(), 36);
    EXPECT_EQ(root["header"]["flagNames"][0].text, "encryption");
    EXPECT_EQ(root["header"]["flagNames"][1].text, "instrument names");
    EXPECT_EQ(root["header"]["startAddress"].integer(), bankStart);
    EXPECT_EQ(root["header"]["endAddress"].integer(), imageEnd);
    EXPECT_EQ(root["header"]["path"].text, bankPath());
    EXPECT_EQ(root["memoryTable"]["entries"].integer(), 31);
    EXPECT_EQ(root["memoryTable"]["used"][0]["length"].integer(), 0xF7FCE7);
    EXPECT_EQ(root["mappingTable"]["words"].integer(), 211);
    EXPECT_TRUE(root["mappingTable"]["key32Mark"].boolean);
    EXPECT_EQ(root["mappingTable"]["pages"][0].integer(), 8);
    const JsonValue& entries = root["mappingTable"]["entries"];
    ASSERT_EQ(entries.items.size(), inspection.mappings.size());
    for (std::size_t index = 0; index < entries.items.size(); ++index) {
        EXPECT_EQ(entries[index]["kind"].text, inspection.mappings[index].drumset ? "drumset" : "instrument");
        EXPECT_EQ(entries[index]["program"].integer(), inspection.mappings[index].program);
        EXPECT_EQ(entries[index]["variation"].integer(), inspection.mappings[index].variation);
        EXPECT_EQ(entries[index]["address"].integer(), *inspection.mappings[index].address);
        EXPECT_EQ(entries[index]["name"].text,
                  inspection.nameAt(*inspection.mappings[index].address).value());
    }
    const JsonValue& definitions = root["definitions"];
    ASSERT_EQ(definitions.items.size(), inspection.definitions.size());
    for (std::size_t index = 0; index < definitions.items.size(); ++index) {
        EXPECT_EQ(definitions[index]["address"].integer(), inspection.definitions[index].address);
        EXPECT_EQ(definitions[index]["name"].text, *inspection.definitions[index].name);
        EXPECT_EQ(definitions[index]["words"].integer(),
                  static_cast<std::int64_t>(*inspection.definitions[index].words));
    }
    const JsonValue& kitSlots = root["drumsets"][0]["slots"];
    ASSERT_EQ(kitSlots.items.size(), 3u);
    EXPECT_EQ(kitSlots[0]["address"].integer(), kick);
    EXPECT_EQ(kitSlots[0]["name"].text, "Kick");
    EXPECT_EQ(kitSlots[1]["address"].type, JsonValue::Type::Null);
    EXPECT_EQ(root["drumsets"][0]["exclusionGroups"][0][1].integer(), 38);
    EXPECT_EQ(root["samples"][0]["name"].text, "s16.wav");
    EXPECT_EQ(root["samples"][0]["first"].integer(), sampleStart);
    EXPECT_TRUE(root["problems"].items.empty());
    EXPECT_FALSE(root["damaged"].boolean);
}

// Damaged copies of the image above: each account says where it stops making sense, keeps what it could
// read before, and never reads outside the bytes it is given.
TEST_F(InspectImageTest, DamagedImagesSayWhereTheyStopMakingSense) {
    compileTwoDrumsetBank();
    // Byte offsets: the table's word i at 464 + 2 i; the word at address a at 2 (a - 0x80000).
    const auto word = [](std::size_t offset, std::uint16_t value) {
        return [offset, value](std::string& bytes) {
            bytes[offset] = static_cast<char>(value & 0xFF);
            bytes[offset + 1] = static_cast<char>(value >> 8);
        };
    };
    const auto cut = [](std::size_t length) {
        return [length](std::string& bytes) { bytes.resize(length); };
    };
    const auto offsetOf = [](std::uint32_t address) {
        return static_cast<std::size_t>(2 * (address - bankStart));
    };
    const struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool withMap;
        std::uint64_t offset;
        std::string message;
    } cases[] = {
        {"not a soundbank", [](std::string& bytes) { bytes.replace(0, 4, "RIFF"); }, false, 0,
         "not a soundbank image"},
        {"truncated header", cut(100), false, 100,
         "the image ends after 100 bytes, inside the header's first block"},
        {"header without its second block", cut(300), false, 300, "inside the header (464 bytes)"},
        {"unknown target id", [](std::string& bytes) { bytes.replace(146, 4, "9999"); }, false, 146,
         "unknown target id \"9999\""},
        {"cut inside the mapping table", cut(500), false, 500,
         "the image ends inside the MIDI mapping table"},
        {"cut inside the instrument part", cut(offsetOf(0x80240)), false, offsetOf(0x80240),
         "before the end address 0x00080309"},
        {"drumset list without its end", word(464, 150), false, 464 + 2 * 193,
         "the drumset list of the MIDI mapping table runs into its variation lists (word 150)"},
        {"first variation list misplaced", word(464, 210), false, 464,
         "places its first variation list at word 210, but its drumset list ends at word 202"},
        {"program pointer past the end", word(464 + 2 * 68, 0xFFF0), false, 1554,
         "the variation list of program 3 (word 65288 of the MIDI mapping table) runs past the end of the "
         "image"},
        {"program pointer into the fixed part", word(464 + 2 * 68, 0x00E8 + 100), false, 464 + 2 * 68,
         "program 3 points to word 100 of the MIDI mapping table, before its variation lists (word 203)"},
        {"page table overflow", word(464 + 2 * 203, 0x4600), false, 464 + 2 * 203,
         "the instrument of program 0 variation 0 names page 70, beyond the page table of 64 entries"},
        {"definition pointer past the end", word(464 + 2 * 204, 0xFFFF), false, 464 + 2 * 203,
         "the instrument of program 0 variation 0 lies at 0x0008FFFF, outside the instrument part "
         "(0x000801BB to 0x00080309)"},
        {"drumset pointer into the table", word(464 + 2 * 195, 0x0100), false, 464 + 2 * 194,
         "the drumset of program 10 variation 0 lies at 0x00080100, outside the instrument part"},
        {"drumset without its mark", word(offsetOf(kit), 0x1234), false, offsetOf(kit),
         "the drumset of program 10 variation 0 at 0x00080223 does not begin with 0xFFFF or 0xFFFE (0x1234)"},
        {"drumset key range inverted", word(offsetOf(kit + 1), 0x2426), false, offsetOf(kit + 1),
         "the drumset of program 10 variation 0 has the key range 38..36"},
        {"exclusion group of one member", word(offsetOf(kit + 5), 0x2401), false, offsetOf(kit + 5),
         "exclusion group 0 of the drumset of program 10 variation 0 gives 1 members"},
        {"name area count word", word(offsetOf(instrumentA - 1), 0x0001), false, offsetOf(instrumentA - 1),
         "the name area in front of the definition at 0x00080267 cannot be read"},
        {"name area longer than the part", word(offsetOf(kick - 1), 0x0900), false, offsetOf(kick - 1),
         "the name area in front of the definition at 0x000801BE cannot be read"},
        {"sample beyond the image", cut(offsetOf(0x802D0)), true, offsetOf(sampleStart),
         "sample 's16.wav' of the map (0x000802C9 to 0x00080308) lies outside the image (0x00080000 to "
         "0x000802D0)"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::string damaged = image;
        testCase.damage(damaged);
        const ImageInspection inspection =
            inspect(damaged, testCase.withMap ? std::optional<std::string>(map) : std::nullopt);
        ASSERT_TRUE(inspection.damaged());
        bool found = false;
        for (const InspectionProblem& problem : inspection.problems)
            found = found || (problem.offset == testCase.offset &&
                              problem.message.find(testCase.message) != std::string::npos);
        EXPECT_TRUE(found) << "expected at " << testCase.offset << ": " << testCase.message << "\ngot:\n"
                           << problemList(inspection);
        // Both accounts are written whatever was read.
        EXPECT_NE(inspectionText(inspection).find("Problems:"), std::string::npos);
        EXPECT_TRUE(JsonReader(inspectionJson(inspection)).read());
    }
}

// The demo bank, whose instruments name their own samples. Its entries have no bracketed comment once
// the documents' public comments are taken in, so every display name is the entry's Name. Mapping table:
// SNDF (P = 64), one drumset, programs 0, 1, 2 with one variation each: 64 + 129 + 3 + 3 = 199, + 3 * 4 =
// 211 words at 0x800E8. The first definition is the drum instrument Kick, behind its name area of 2 + 1
// words at 0x800E8 + 211 = 0x801BB. DemoKit: keys 36..46 (K = 11), 4 instruments on 36, 38, 42 and 46,
// the hi-hats (42, 46) in one exclusion group: 2 + 11 + 4 / 2 + 2 = 17 words. The copyright text of 25
// bytes takes 13 words, rounded up to 15: 3 of the 31 memory table entries.
TEST(InspectDemoBankTest, TheDemoBankReadsAsWorkedOutByHand) {
    ScratchDirectory scratch;
    const fs::path demo = scratch.file("demo");
    fs::copy(VTB_SOURCE_DIR "/examples/demo", demo, fs::copy_options::recursive);
    const std::string command =
        std::string(VTB_DEMO_SAMPLES_TOOL) + " '" + (demo / "samples").string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(compileBankFile((demo / "demo.vtb").string().c_str()));

    const ImageInspection inspection = inspect(scratch.read("demo/demo.bin"), scratch.read("demo/demo.map"));
    EXPECT_FALSE(inspection.damaged()) << problemList(inspection);
    ASSERT_TRUE(inspection.header);
    EXPECT_EQ(inspection.header->target, TargetFormat::SNDF);
    EXPECT_EQ(inspection.header->flags, 2 + 32);
    EXPECT_EQ(inspection.header->startAddress, 0x80000u);
    EXPECT_EQ(inspection.header->blockSize, 0x800000u);
    EXPECT_EQ(inspection.header->bankVersion, "1.0");
    EXPECT_EQ(inspection.header->copyright, "Demo samples, free to use");
    EXPECT_EQ(inspection.memoryTableEntries, 28);
    EXPECT_EQ(inspection.mappingTableAddress, 0x800E8u);
    EXPECT_EQ(inspection.mappingTableWords, 211u);
    EXPECT_FALSE(inspection.key32Mark);

    const struct {
        bool drumset;
        int program;
        const char* name;
    } rows[] = {{true, 0, "DemoKit"}, {false, 0, "SineLead"}, {false, 1, "SawPad"}, {false, 2, "SquareBass"}};
    ASSERT_EQ(inspection.mappings.size(), std::size(rows));
    std::map<std::uint32_t, std::string> names;
    for (const InspectedDefinition& definition : inspection.definitions)
        names[definition.address] = definition.name.value_or("");
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].name);
        EXPECT_EQ(inspection.mappings[index].drumset, rows[index].drumset);
        EXPECT_EQ(inspection.mappings[index].program, rows[index].program);
        EXPECT_EQ(inspection.mappings[index].variation, 0);
        ASSERT_TRUE(inspection.mappings[index].address);
        EXPECT_EQ(names[*inspection.mappings[index].address], rows[index].name);
    }

    ASSERT_EQ(inspection.definitions.size(), 8u);
    EXPECT_EQ(inspection.definitions[0].address, 0x801BEu);
    EXPECT_EQ(inspection.definitions[0].name, "Kick");
    ASSERT_EQ(inspection.drumsets.size(), 1u);
    const InspectedDrumset& kit = inspection.drumsets[0];
    EXPECT_EQ(kit.words, 17u);
    const auto at = [&](const char* name) {
        for (const auto& [address, named] : names)
            if (named == name)
                return std::optional<std::uint32_t>(address);
        return std::optional<std::uint32_t>();
    };
    expectSlots(kit, {{36, at("Kick")},
                      {37, {}},
                      {38, at("Snare")},
                      {39, {}},
                      {40, {}},
                      {41, {}},
                      {42, at("HiHatClosed")},
                      {43, {}},
                      {44, {}},
                      {45, {}},
                      {46, at("HiHatOpen")}});
    EXPECT_EQ(kit.exclusionGroups, (std::vector<std::vector<int>>{{42, 46}}));

    // Seven sample files, each placed once, all behind the instrument part and inside the image.
    ASSERT_EQ(inspection.samples.size(), 7u);
    std::set<std::string> sampleNames;
    for (const SampleRange& sample : inspection.samples) {
        sampleNames.insert(sample.name);
        EXPECT_GT(sample.first, inspection.definitions.back().address);
        EXPECT_LT(sample.last, inspection.header->usedEnd);
    }
    EXPECT_EQ(sampleNames,
              (std::set<std::string>{"hihat_closed.wav", "hihat_open.wav", "kick.wav", "saw_a4.wav",
                                     "sine_a4.wav", "snare.wav", "square_a4.wav"}));
}

// Every target, and a 128-bit key whose encryption covers only the sample data: the parameter part
// reads the same way. One instrument on program 5 and a one-key drumset on program 6.
class InspectTargetTest : public InspectImageTest,
                          public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(InspectTargetTest, EveryTargetReadsWithoutProblems) {
    const auto [target, settings] = GetParam();
    std::vector<std::int16_t> s16(64, 1000);
    writeWav16("s16.wav", s16);
    writeInstrument("drums", "Kick", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeInstrument("inst", "A", {{1, 127, "s16.wav", "Mono", 16, "One shot", 31, 63}});
    writeDrumset("Kit", {{"Kick", 36, ""}}, {});
    writeBank(target, {{"A", "inst", 5, 1}}, {{"Kit", "drums", 6, 0}}, settings);
    ASSERT_TRUE(compile()) << output(".log");

    const ImageInspection inspection = inspect(output(".bin"), output(".map"));
    EXPECT_FALSE(inspection.damaged()) << problemList(inspection);
    ASSERT_TRUE(inspection.header);
    EXPECT_EQ(targetFormatName(*inspection.header->target), std::string(target));
    const bool oldFormat =
        std::string(target) == "SNDA" || std::string(target) == "SNDB" || std::string(target) == "SNDE";
    EXPECT_EQ(inspection.pageTableSize, oldFormat ? 16 : 64);
    ASSERT_EQ(inspection.mappings.size(), 2u);
    EXPECT_EQ(inspection.mappings[1].program, 5);
    EXPECT_EQ(inspection.mappings[1].variation, 1);
    // Kick, Kit (key 36 only: 2 + 1 + 1 words) and A, in registry order.
    ASSERT_EQ(inspection.definitions.size(), 3u);
    EXPECT_EQ(inspection.definitions[1].kind, DefinitionKind::Drumset);
    EXPECT_EQ(inspection.definitions[1].words, 4u);
    EXPECT_EQ(inspection.definitions[0].address, 0x80000 + 0xE8 + inspection.mappingTableWords);
    EXPECT_EQ(inspection.drumsets.at(0).slots.at(0).address, inspection.definitions[0].address);
    EXPECT_EQ(inspection.samples.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, InspectTargetTest,
    ::testing::Values(
        std::pair{"SNDF", standardSettings.c_str()}, std::pair{"SNDD", standardSettings.c_str()},
        std::pair{"SNDE", standardSettings.c_str()}, std::pair{"SNDB", standardSettings.c_str()},
        std::pair{"SNDA", standardSettings.c_str()},
        std::pair{"SNDF", "Relocatable=\"0\" Encryption=\"1\" "
                          "EncryptionKey=\"00112233445566778899AABBCCDDEEFF\" StartAddress=\"80000\""}));

// vtbc inspect: 0 for a readable image, 1 for a damaged one (after printing what it read), 2 for usage
// errors and files it cannot read.
TEST_F(InspectImageTest, VtbcInspectExitStatus) {
    compileTwoDrumsetBank();
    scratch.write("cut.bin", image.substr(0, 300));
    const struct {
        std::string arguments;
        int status;
        std::string printed;
    } cases[] = {
        {"inspect '" + scratch.file("bank.bin") + "'", 0, "Map:   " + scratch.file("bank.map")},
        {"inspect --json '" + scratch.file("bank.bin") + "'", 0, "\"key32Mark\": true"},
        {"inspect '" + scratch.file("cut.bin") + "'", 1, "inside the header (464 bytes)"},
        {"inspect '" + scratch.file("missing.bin") + "'", 2, ""},
        {"inspect", 2, ""},
        {"inspect --verbose '" + scratch.file("bank.bin") + "'", 2, ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.arguments);
        const std::string command = std::string(VTBC_PROGRAM) + " " + testCase.arguments + " > '" +
                                    scratch.file("out.txt") + "' 2>/dev/null";
        const int result = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(result));
        EXPECT_EQ(WEXITSTATUS(result), testCase.status);
        EXPECT_NE(scratch.read("out.txt").find(testCase.printed), std::string::npos)
            << scratch.read("out.txt");
    }
}

} // namespace
} // namespace vtb::test

/*
 * Tests the reader of legacy bank list files and their conversion into bank and drumset documents.
 * readLegacyBankList turns list text into settings, instruments, drumsets and messages; the
 * settings start with TargetFormat from the default target. Each malformed line gives one message
 * with the list path and line number and adds nothing to the result. SoundBank::load recognizes a
 * list by its extension and writes a .vtb bank and one .vtd per defining drumset block beside it,
 * leaving existing files alone. The conversion messages are kept until the next load, and the list
 * file itself is never written.
 */
#include "bank/LegacyBankList.h"
#include "bank/Drumset.h"
#include "bank/SoundBank.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vtb {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The whole warning text produced for a "$format SNDE" line, compared exactly.
constexpr std::string_view obsoleteFormatWarning = "WARNING: Obsolete target format for Exxx series. SNDE "
                                                   "format is no longer supported. SNDD format will be "
                                                   "selected instead.";

// Reads `text` as the list banks/list.sal with SNDA as the default target, so messages begin with
// that path.
LegacyBankList read(std::string_view text) {
    return readLegacyBankList(text, "banks/list.sal", "SNDA");
}

// The target follows the extension regardless of case (BANK.SBL gives SNDB); .vtb, an unknown
// extension or a name with no dot gives none.
TEST(LegacyBankListTest, DefaultTargetComesFromTheExtension) {
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases{
        {"a/bank.sal", "SNDA"},     {"a/BANK.SBL", "SNDB"},     {"bank.vtl", "SNDD"},
        {"bank.vtb", std::nullopt}, {"bank.txt", std::nullopt}, {"sal", std::nullopt}};
    for (const auto& [path, target] : cases)
        EXPECT_EQ(legacyListTarget(path), target) << path;
}

// A directive line and the settings it should add after the default TargetFormat.
struct SettingCase {
    std::string line;
    Settings settings;
};

TEST(LegacyBankListTest, SettingDirectivesWriteTheirRootAttributes) {
    const std::vector<SettingCase> cases{
        {"$format SNDF", {{"TargetFormat", "SNDF"}}},
        {"  $FORMAT\tsndb  ", {{"TargetFormat", "SNDB"}}},
        {"$startaddress 0x80000", {{"StartAddress", "80000"}}},
        {"$startaddress 0X00abc", {{"StartAddress", "ABC"}}},
        {"$endaddress 3fffff", {{"EndAddressFlag", "1"}, {"EndAddress", "3FFFFF"}}},
        {"$parameter maps/old.map",
         {{"SeparateBinaries", "1"}, {"CompileParameters", "1"}, {"MapFile", "maps/old.map"}}},
        {"$parameter", {{"SeparateBinaries", "1"}, {"CompileParameters", "1"}, {"MapFile", ""}}},
        {"$sampleData 0x100000",
         {{"SeparateBinaries", "1"}, {"CompileSamples", "1"}, {"SampleStartAddress", "100000"}}},
        {"$sampledata", {{"SeparateBinaries", "1"}, {"CompileSamples", "1"}, {"SampleStartAddress", ""}}},
        {"$encryption", {{"Encryption", "1"}}},
        {"$encryption 0", {{"Encryption", "0"}}},
        {"$key 0x0000ABcd", {{"EncryptionKey", "0000ABcd"}}},
        {"$key 0123456789abcdef0123456789ABCDEF", {{"EncryptionKey", "0123456789abcdef0123456789ABCDEF"}}},
        {"$copyright (c) 2004, Velto; all rights reserved ",
         {{"Copyright", "(c) 2004, Velto; all rights reserved"}}},
    };
    for (const SettingCase& setting : cases) {
        const LegacyBankList list = read(setting.line);
        // Every list starts with the default target, so each case's settings follow it.
        Settings expected{{"TargetFormat", "SNDA"}};
        expected.insert(expected.end(), setting.settings.begin(), setting.settings.end());
        EXPECT_EQ(list.settings, expected) << setting.line;
        // front() is streamed only on failure, so an empty message list is never indexed.
        EXPECT_TRUE(list.messages.empty()) << setting.line << ": " << list.messages.front();
    }
}

// SNDE is replaced by SNDD with one warning, and the \r of a CRLF line end raises no
// control-character message.
TEST(LegacyBankListTest, ObsoleteFormatSelectsSnddWithTheWarning) {
    const LegacyBankList list = read("$format SNDE\r\n");
    EXPECT_EQ(list.settings.back(), (std::pair<std::string, std::string>{"TargetFormat", "SNDD"}));
    EXPECT_EQ(list.messages, std::vector<std::string>{std::string(obsoleteFormatWarning)});
}

// Lines starting with ";" and blank lines are skipped. In the second $ins, the ";" after the file
// separates it from the program like a comma. The backslash path and the upper-case .SAI extension
// are kept, and the comment keeps its inner blanks.
TEST(LegacyBankListTest, InstrumentLinesBecomeInstruments) {
    const LegacyBankList list = read("; two instruments\n"
                                     "$ins piano.sbi, 0, 0\n"
                                     "\n"
                                     "$ins ..\\inst\\Strings.SAI ; 48 ,127, [Strings] slow\n");
    ASSERT_EQ(list.instruments.size(), 2u);
    EXPECT_EQ(list.instruments[0].file, "piano.sbi");
    EXPECT_EQ(list.instruments[0].program, 0);
    EXPECT_EQ(list.instruments[1].file, "..\\inst\\Strings.SAI");
    EXPECT_EQ(list.instruments[1].program, 48);
    EXPECT_EQ(list.instruments[1].variation, 127);
    EXPECT_EQ(list.instruments[1].comment, "[Strings] slow");
    EXPECT_TRUE(list.messages.empty());
}

// In a $drm block, each $ins gives a file, an optional key (-1 when absent or empty) and an
// optional group, up to $end. $ref matches its source regardless of case ("kit" finds Kit) and
// copies the source's keys and document name. It gets a generated comment in place of its own.
TEST(LegacyBankListTest, DrumsetBlocksAndReferences) {
    const LegacyBankList list = read("$drm Kit, 0, 1, 35, 81, [Standard] kit\n"
                                     "  $ins drums/kick.sbi, 36, Kicks\n"
                                     "  $ins drums/snare.vti\n"
                                     "  $ins drums/hat.sai, , Hats\n"
                                     "$end\n"
                                     "$ref Room, 0, 2, kit\n");
    EXPECT_TRUE(list.messages.empty());
    ASSERT_EQ(list.drumsets.size(), 2u);
    const LegacyDrumset& kit = list.drumsets[0];
    EXPECT_EQ(kit.name, "Kit");
    EXPECT_TRUE(kit.definesDocument);
    EXPECT_EQ(kit.variation, 1);
    EXPECT_EQ(kit.startKey, 35);
    EXPECT_EQ(kit.endKey, 81);
    EXPECT_EQ(kit.comment, "[Standard] kit");
    ASSERT_EQ(kit.drums.size(), 3u);
    EXPECT_EQ(kit.drums[0].key, 36);
    EXPECT_EQ(kit.drums[0].group, "Kicks");
    EXPECT_EQ(kit.drums[1].key, -1);
    EXPECT_EQ(kit.drums[1].group, "");
    EXPECT_EQ(kit.drums[2].key, -1);
    EXPECT_EQ(kit.drums[2].group, "Hats");
    const LegacyDrumset& room = list.drumsets[1];
    EXPECT_FALSE(room.definesDocument);
    EXPECT_EQ(room.documentName, "Kit");
    EXPECT_EQ(room.variation, 2);
    EXPECT_EQ(room.startKey, 35);
    EXPECT_EQ(room.endKey, 81);
    EXPECT_EQ(room.comment, "[Room] $ref drumset from Kit");
    EXPECT_TRUE(list.instruments.empty());
}

// A $ref can only name a drumset defined above it; the later Kit is still read.
TEST(LegacyBankListTest, ReferenceToALaterDrumsetIsIgnored) {
    const LegacyBankList list = read("$ref Room, 0, 2, Kit\n"
                                     "$drm Kit, 0, 1, 35, 81\n"
                                     "$ins kick.sbi\n"
                                     "$end\n");
    EXPECT_EQ(list.messages,
              std::vector<std::string>{"ERROR: source Drumset does not exist. Drumset definition "
                                       "for 'Room' by reference ($ref) to a non-existing drumset "
                                       "'Kit'.\n\tIgnored."});
    ASSERT_EQ(list.drumsets.size(), 1u);
    EXPECT_EQ(list.drumsets[0].name, "Kit");
}

// A bad line and a part of the message it must produce.
struct MalformedCase {
    std::string line;
    std::string reason;
};

// Every case stands on line 2 of a list; nothing of it may reach the result.
TEST(LegacyBankListTest, MalformedLinesAreReportedWithTheirLineAndIgnored) {
    // Covers unknown directives, non-instrument extensions, numbers outside 0 to 127 or too long
    // to parse, wrong field counts, bad hexadecimal addresses and keys, and names that cannot be
    // file names. It also covers control characters, among them a NUL, which is why that string is
    // given its length of 21.
    const std::vector<MalformedCase> cases{
        {"ins piano.sbi, 0, 0", "a line begins with a directive"},
        {"$inst piano.sbi, 0, 0", "unknown directive \"$inst\""},
        {"$ins piano.wav, 0, 0", "\"piano.wav\" is not an instrument file"},
        {"$ins .sbi, 0, 0", "\".sbi\" is not an instrument file"},
        {"$ins piano.sbi, 128, 0", "are numbers from 0 to 127"},
        {"$ins piano.sbi, 0, -1", "are numbers from 0 to 127"},
        {"$ins piano.sbi, 99999999999999999999, 0", "are numbers from 0 to 127"},
        {"$ins piano.sbi, 1 2, 0", "are numbers from 0 to 127"},
        {"$ins piano.sbi, 0", "expected \"$ins file, program, variation[, comment]\""},
        {"$ins piano.sbi, 0, 0, a, b", "expected \"$ins file, program, variation[, comment]\""},
        {"$format", "expected \"$format SNDA|SNDB|SNDC|SNDD|SNDE|SNDF\""},
        {"$format Universal", "unknown target format \"Universal\""},
        {"$startaddress 0x123456789", "\"0x123456789\" is not a hexadecimal address"},
        {"$startaddress 80000h", "\"80000h\" is not a hexadecimal address"},
        {"$endaddress 0x", "\"0x\" is not a hexadecimal address"},
        {"$sampleData 8:0000", "\"8:0000\" is not a hexadecimal address"},
        {"$key 0x", "is not a key of 1 to 32 hexadecimal digits"},
        {"$key 0123456789abcdef0123456789ABCDEF0", "is not a key of 1 to 32 hexadecimal digits"},
        {"$encryption yes", "encryption is \"0\" or \"1\", not \"yes\""},
        {"$end", "\"$end\" outside a drumset block"},
        {"$ins pi\x01"
         "ano.sbi, 0, 0",
         "control characters in the line"},
        {std::string("$ins piano.sbi, 0, 0\0", 21), "control characters in the line"},
        {"$ref Room, 0, 0", "expected \"$ref name, program, variation, source drumset[, comment]\""},
        {"$ref a/b, 0, 0, Kit", "\"a/b\" cannot name a drumset file"},
        {"$drm .., 0, 0, 35, 81\n$end", "\"..\" cannot name a drumset file"},
        {"$drm Kit2, 0, 0, 35, 128\n$end", "start key \"35\" and end key \"128\" are numbers from 0 to 127"},
    };
    for (const MalformedCase& malformed : cases) {
        const LegacyBankList list = read("; first\n" + malformed.line + "\n");
        ASSERT_EQ(list.messages.size(), 1u) << malformed.line;
        // rfind from position 0 checks that the message starts with the path and line number.
        EXPECT_EQ(list.messages[0].rfind("banks/list.sal, line 2: ", 0), 0u) << list.messages[0];
        EXPECT_NE(list.messages[0].find(malformed.reason), std::string::npos) << list.messages[0];
        EXPECT_NE(list.messages[0].find("; line ignored"), std::string::npos) << list.messages[0];
        // Only the default TargetFormat is left in the settings.
        EXPECT_EQ(list.settings.size(), 1u) << malformed.line;
        EXPECT_TRUE(list.instruments.empty()) << malformed.line;
        EXPECT_TRUE(list.drumsets.empty()) << malformed.line;
    }
}

// Inside a $drm block only $ins and $end are allowed, and other lines are reported against the
// block's first line. A drum's $ins takes at most three fields, a key up to 127 and a group name
// starting with a letter or "_". A name already used, compared regardless of case, skips the whole
// block through $end, so lost.sbi never appears. A block still open at the end of the list is
// closed there with a message.
TEST(LegacyBankListTest, DrumsetBlockRules) {
    const LegacyBankList list = read("$drm Kit, 0, 0, 35, 81\n"
                                     "$startaddress 0\n"
                                     "$drm Other, 0, 1, 35, 81\n"
                                     "$ins kick.sbi, 36, 9lives\n"
                                     "$ins kick.sbi, 36, Kicks, extra\n"
                                     "$ins snare.sbi, 128\n"
                                     "$end\n"
                                     "$drm KIT, 0, 2, 35, 81\n"
                                     "$ins lost.sbi, 0, 0\n"
                                     "$end\n"
                                     "$drm Open, 0, 3, 35, 81\n"
                                     "$ins tom.sbi\n");
    const std::vector<std::string> expected{
        "banks/list.sal, line 2: \"$startaddress\" is not allowed inside the drumset block of line 1 (a "
        "block "
        "ends with \"$end\"); line ignored.",
        "banks/list.sal, line 3: \"$drm\" is not allowed inside the drumset block of line 1 (a block ends "
        "with "
        "\"$end\"); line ignored.",
        "banks/list.sal, line 4: \"9lives\" cannot name an exclusion group (a letter or \"_\", then letters, "
        "digits, \"_\", \"-\" or \".\"); line ignored.",
        "banks/list.sal, line 5: expected \"$ins file[, key[, group]]\"; line ignored.",
        "banks/list.sal, line 6: key \"128\" is a number from 0 to 127; line ignored.",
        "banks/list.sal, line 8: a drumset named \"KIT\" is already defined; line ignored with its block up "
        "to "
        "\"$end\".",
        "banks/list.sal: the drumset block of line 11 has no \"$end\"; it ends with the list.",
    };
    EXPECT_EQ(list.messages, expected);
    EXPECT_EQ(list.settings.size(), 1u);
    EXPECT_TRUE(list.instruments.empty());
    ASSERT_EQ(list.drumsets.size(), 2u);
    EXPECT_TRUE(list.drumsets[0].drums.empty());
    ASSERT_EQ(list.drumsets[1].drums.size(), 1u);
    EXPECT_EQ(list.drumsets[1].drums[0].file, "tom.sbi");
}

// A $pcm line gives one message and adds nothing beyond the default target.
TEST(LegacyBankListTest, PcmLinesAreNotedAndIgnored) {
    const LegacyBankList list = read("$pcm piano.smp, 0x80000\n");
    ASSERT_EQ(list.messages.size(), 1u);
    EXPECT_EQ(list.messages[0].rfind("banks/list.sal, line 1: \"$pcm\" lines are not converted", 0), 0u);
    EXPECT_EQ(list.settings.size(), 1u);
}

// Conversion of list files: the documents written beside the list and what the bank holds.
class LegacyBankImportTest : public ::testing::Test {
  protected:
    // Writes `text` as a list file, loads it into the bank and checks that the list file is
    // unchanged; returns the list's path.
    [[nodiscard]] std::string convert(const std::string& listName, const std::string& text) {
        const std::string path = scratch.write(listName, text);
        EXPECT_TRUE(bank.load(path)) << listName;
        EXPECT_EQ(scratch.read(listName), text) << "the list itself is never written";
        return path;
    }

    // True when any conversion message contains `part`.
    [[nodiscard]] bool mentions(const std::string& part) const {
        for (const std::string& message : bank.conversionMessages())
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Declared before the bank, so the drumset exists when the bank is built on it.
    test::ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank{drumset};
};

// A start address, one instrument, a defining drumset with two drums and a reference to that
// drumset.
constexpr std::string_view sampleList = "; a small bank\n"
                                        "$startaddress 0x100000\n"
                                        "$ins inst/piano.sbi, 1, 0, [Grand] piano\n"
                                        "$drm Kit, 0, 0, 35, 81, [Standard]\n"
                                        "$ins drums/kick.sbi, 36, Kicks\n"
                                        "$ins drums/snare.sbi\n"
                                        "$end\n"
                                        "$ref Room, 0, 1, Kit\n";

// The .sal list becomes bank.vtb beside it, with target SNDA and version 1.05. An entry's Path is
// its directory relative to the list, and its Name is the file name without its extension. Both
// drumset entries name the Kit document and differ only in variation and comment.
TEST_F(LegacyBankImportTest, ListWithoutFormatConvertsToItsExtensionsTarget) {
    const std::string path = convert("bank.sal", std::string(sampleList));
    EXPECT_EQ(bank.file(), scratch.file("bank.vtb"));
    EXPECT_EQ(bank.property("TargetFormat"), "SNDA");
    EXPECT_EQ(bank.property("StartAddress"), "100000");
    EXPECT_EQ(bank.property("Version"), "1.05");

    ASSERT_EQ(bank.entryCount("InstrumentList"), 1);
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Name"), "piano");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Path"), "inst");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Program"), "1");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Active"), "1");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Comment"), "[Grand] piano");
    EXPECT_EQ(bank.entryFile(bank.entry("InstrumentList", 0), ".sbi"), scratch.file("inst/piano.sbi"));

    ASSERT_EQ(bank.entryCount("DrumsetList"), 2);
    for (int index : {0, 1}) {
        EXPECT_EQ(bank.entryAttribute("DrumsetList", index, "Name"), "Kit");
        EXPECT_EQ(bank.entryAttribute("DrumsetList", index, "Path"), ".");
        EXPECT_EQ(bank.entryAttribute("DrumsetList", index, "StartKey"), "35");
        EXPECT_EQ(bank.entryAttribute("DrumsetList", index, "EndKey"), "81");
        EXPECT_EQ(bank.entryAttribute("DrumsetList", index, "Variation"), std::to_string(index));
    }
    EXPECT_EQ(bank.entryAttribute("DrumsetList", 1, "Comment"), "[Room] $ref drumset from Kit");

    // The written bank reads back as the document in memory; the drumset as its block.
    Drumset writtenDrumset;
    SoundBank written(writtenDrumset);
    ASSERT_TRUE(written.load(scratch.file("bank.vtb")));
    EXPECT_EQ(written.property("TargetFormat"), "SNDA");
    EXPECT_EQ(written.entryAttribute("DrumsetList", 1, "StartKey"), "35");
    ASSERT_TRUE(writtenDrumset.load(scratch.file("Kit.vtd")));
    ASSERT_EQ(writtenDrumset.entryCount("InstrumentList"), 2);
    EXPECT_EQ(writtenDrumset.entryAttribute("InstrumentList", 0, "Name"), "kick");
    EXPECT_EQ(writtenDrumset.entryAttribute("InstrumentList", 0, "Path"), "drums");
    EXPECT_EQ(writtenDrumset.entryAttribute("InstrumentList", 0, "Key"), "36");
    // The snare line gave no key, so its Key attribute is empty.
    EXPECT_EQ(writtenDrumset.entryAttribute("InstrumentList", 1, "Key"), "");
    EXPECT_EQ(writtenDrumset.groupIndex("Kicks"), 0);
    // The comment of the $drm line becomes the drumset's PublicComment.
    EXPECT_EQ(writtenDrumset.property("PublicComment"), "[Standard]");
    // A reference writes no document of its own.
    EXPECT_FALSE(std::filesystem::exists(scratch.file("Room.vtd")));
    EXPECT_TRUE(mentions("Bank list " + path + " converted: 1 instrument(s), 2 drumset(s)."));
}

// The .vtl list targets SNDD. The existing kit.vtd blocks Kit.vtd, which is reported as existing
// and never created, so the existence check ignores the case of the name.
TEST_F(LegacyBankImportTest, ExistingDocumentsAreNotOverwritten) {
    scratch.write("bank.vtb", "kept bank");
    scratch.write("kit.vtd", "kept drumset");
    (void)convert("bank.vtl", std::string(sampleList));
    EXPECT_EQ(scratch.read("bank.vtb"), "kept bank");
    EXPECT_EQ(scratch.read("kit.vtd"), "kept drumset");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("Kit.vtd")));
    EXPECT_TRUE(mentions(scratch.file("bank.vtb") + " already exists and was not overwritten"));
    EXPECT_TRUE(mentions(scratch.file("Kit.vtd") + " already exists and was not overwritten"));
    // The compilation still gets the converted bank.
    EXPECT_EQ(bank.property("TargetFormat"), "SNDD");
    EXPECT_EQ(bank.entryCount("DrumsetList"), 2);
}

// A file that is neither XML nor a list by its extension is refused even when it holds list text.
// TargetFormat then reads SNDF, and no bank is written for notes.txt.
TEST_F(LegacyBankImportTest, FilesThatAreNeitherXmlNorListsDoNotLoad) {
    for (const char* name : {"notes.txt", "broken.vtb"}) {
        EXPECT_FALSE(bank.load(scratch.write(name, "$format SNDB\n"))) << name;
        EXPECT_EQ(bank.property("TargetFormat"), "SNDF") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.file("notes.vtb")));
}

// The unknown $bogus line gives a message, but the .sbl list still converts with SNDB; loading the
// written first.vtb then clears the conversion messages.
TEST_F(LegacyBankImportTest, LoadingADocumentAfterAListForgetsTheListsMessages) {
    (void)convert("first.sbl", "$bogus\n");
    EXPECT_EQ(bank.property("TargetFormat"), "SNDB");
    EXPECT_TRUE(mentions("unknown directive"));
    ASSERT_TRUE(bank.load(scratch.file("first.vtb")));
    EXPECT_TRUE(bank.conversionMessages().empty());
}

} // namespace
} // namespace vtb

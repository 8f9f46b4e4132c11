/*
 * Exercises the sound bank document. A fixture builds a bank on a drumset and a scratch directory.
 * Each test either inspects the default document, or writes a file, loads it and reads back root
 * attributes, list entries and the last message. Loading upgrades older formats step by step to
 * version 1.05, refuses newer ones and keeps the defaults when it fails. Entries are refreshed
 * from their instrument or drumset files. Further tests cover entry creation, path expansion
 * relative to the bank file, display names, and column comparison and limits.
 */
#include "bank/Drumset.h"
#include "platform/Version.h"
#include "bank/SoundBank.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Collects attribute names in document order, so tests compare both the set and its sequence.
std::vector<std::string> attributeNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_attribute attribute : node.attributes())
        names.emplace_back(attribute.name());
    return names;
}

class SoundBankTest : public ::testing::Test {
protected:
    // Declared before bank so it is constructed first, since bank is built from it.
    Drumset drumset;
    SoundBank bank{drumset};
    test::ScratchDirectory scratch;
};

TEST_F(SoundBankTest, DefaultContentHasTheSettingsInOrder) {
    const std::vector<std::string> expected{
        "Version",          "CompilerVersion", "Path",         "TargetFormat",       "TargetMemory",
        "TargetSampleRate", "Relocatable",     "Encryption",   "EncryptionKey",      "InstrumentNames",
        "StartAddress",     "EndAddressFlag",  "EndAddress",   "SeparateBinaries",   "CompileSamples",
        "SampleStartAddress", "CompileParameters", "MapFile",  "Vendor",             "Product",
        "Comment",          "Copyright",       "BankVersion",  "Build"};
    // The expected list pins the order of the default root's attributes, not only which ones
    // exist.
    EXPECT_EQ(attributeNames(bank.root()), expected);
    EXPECT_EQ(std::string(bank.root().name()), "soundbank");
    EXPECT_EQ(bank.property("Version"), "1.05");
    EXPECT_EQ(bank.property("TargetFormat"), "SNDF");
    EXPECT_EQ(bank.property("StartAddress"), "80000");
    EXPECT_EQ(bank.property("Vendor"), "Velto");
    EXPECT_EQ(bank.property("Build"), "Never");
    // An absent attribute reads as an empty string rather than as an error.
    EXPECT_EQ(bank.property("NoSuchAttribute"), "");
    // The default root has exactly two lists, and DrumsetList is the last child.
    EXPECT_EQ(bank.listCount(), 2);
    EXPECT_EQ(std::string(bank.list("InstrumentList").attribute("MultiSelection").value()), "0");
    EXPECT_EQ(std::string(bank.root().last_child().name()), "DrumsetList");
}

TEST_F(SoundBankTest, OldDocumentIsUpgradedStepByStep) {
    // Version 1.00 with target SNDE and a NAND memory: every upgrade step applies to this file.
    const std::string path = scratch.write("old.vtb", R"(<?xml version="1.0"?>
<soundbank Version="1.00" TargetFormat="SNDE" TargetMemory="NAND 2k" BankVersion="v9" InstrumentNames="1">
  <InstrumentList MultiSelection="0"/><DrumsetList MultiSelection="0"/>
</soundbank>)");
    ASSERT_TRUE(bank.load(path));
    // SNDE is replaced by SNDD, and the replacement is reported through lastMessage.
    EXPECT_EQ(bank.property("TargetFormat"), "SNDD");
    // Below version 1.01 the memory type is reset to Standard, as the parameterised rows below
    // also show.
    EXPECT_EQ(bank.property("TargetMemory"), "Standard");
    EXPECT_EQ(bank.property("BankVersion"), "");
    EXPECT_EQ(bank.property("InstrumentNames"), "0");
    EXPECT_EQ(bank.property("Version"), "1.05");
    // After loading, CompilerVersion holds this build's version text, not anything read from the
    // file.
    EXPECT_EQ(bank.property("CompilerVersion"), vtb::versionText);
    EXPECT_EQ(bank.lastMessage(), "Obsolete target format: target format in this sound bank was set to SNDE, which "
                                  "is no longer supported. It was changed to SNDD format.");
    EXPECT_TRUE(bank.loaded());
    EXPECT_EQ(bank.file(), path);
}

// One row per starting version, with what TargetMemory, BankVersion and InstrumentNames should
// read after the upgrade.
struct UpgradeCase {
    std::string version;
    std::string expectedTargetMemory;
    std::string expectedBankVersion;
    std::string expectedInstrumentNames;
};

class SoundBankUpgradeTest : public SoundBankTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(SoundBankUpgradeTest, EachVersionStepAppliesBelowItsVersion) {
    const UpgradeCase& upgradeCase = GetParam();
    // An empty version leaves the attribute out, so the file has no Version at all.
    std::string versionAttribute = upgradeCase.version.empty() ? "" : "Version=\"" + upgradeCase.version + "\"";
    const std::string path = scratch.write(
        "bank.vtb", "<soundbank " + versionAttribute +
                        R"( TargetFormat="SNDC" TargetMemory="NAND 4k" BankVersion="v2" InstrumentNames="1"/>)");
    ASSERT_TRUE(bank.load(path));
    // SNDC survives loading unchanged, unlike SNDE, so no message is set.
    EXPECT_EQ(bank.property("TargetFormat"), "SNDC");
    EXPECT_EQ(bank.property("TargetMemory"), upgradeCase.expectedTargetMemory);
    EXPECT_EQ(bank.property("BankVersion"), upgradeCase.expectedBankVersion);
    EXPECT_EQ(bank.property("InstrumentNames"), upgradeCase.expectedInstrumentNames);
    EXPECT_EQ(bank.property("Version"), "1.05");
    EXPECT_EQ(bank.lastMessage(), "");
}

// Across the rows: below 1.01 the memory becomes Standard, below 1.04 BankVersion is cleared, and
// below 1.05 InstrumentNames is reset to 0. Each file value survives only from its own version on.
INSTANTIATE_TEST_SUITE_P(Versions, SoundBankUpgradeTest,
                         ::testing::Values(UpgradeCase{"", "Standard", "", "0"},        // no version: oldest
                                           UpgradeCase{"1.00", "Standard", "", "0"},
                                           UpgradeCase{"1.01", "NAND 4k", "", "0"},
                                           UpgradeCase{"1.03", "NAND 4k", "", "0"},
                                           UpgradeCase{"1.04", "NAND 4k", "v2", "0"},
                                           UpgradeCase{"1.05", "NAND 4k", "v2", "1"}));

TEST_F(SoundBankTest, NewerDocumentIsRefusedAndDefaultsStay) {
    const std::string path = scratch.write("new.vtb", R"(<soundbank Version="1.06" TargetFormat="SNDA" Vendor="X">
  <InstrumentList><Instrument Name="a"/></InstrumentList></soundbank>)");
    // 1.06 is newer than the 1.05 the bank writes, so load fails. Nothing from the file is kept:
    // target, vendor and the instrument entry all stay at their defaults.
    EXPECT_FALSE(bank.load(path));
    EXPECT_EQ(bank.lastMessage(),
              "Software update required: this sound bank was made with a more recent version of the Velto Soundbank "
              "Comp\xC3\xAEler than this one.\n Its format is incompatible with this version of the Velto Soundbank "
              "Compiler. Please update to the most recent version of this compiler.");
    EXPECT_EQ(bank.property("TargetFormat"), "SNDF");
    EXPECT_EQ(bank.property("Vendor"), "Velto");
    EXPECT_EQ(bank.entryCount("InstrumentList"), 0);
    EXPECT_FALSE(bank.loaded());
}

TEST_F(SoundBankTest, MissingOrUnreadableFilesGiveDefaults) {
    // A missing file, an empty path and a directory all return false with the same message.
    EXPECT_FALSE(bank.load(scratch.file("absent.vtb")));
    EXPECT_EQ(bank.lastMessage(), "File not found");
    EXPECT_FALSE(bank.load(""));
    EXPECT_EQ(bank.lastMessage(), "File not found");
    EXPECT_FALSE(bank.load(scratch.path()));
    EXPECT_EQ(bank.lastMessage(), "File not found");

    // Not XML and not a legacy list either: where the XML went wrong.
    EXPECT_FALSE(bank.load(scratch.write("junk.vtb", "this is <not xml")));
    // The message carries the XML parser's line, column and description.
    EXPECT_EQ(bank.lastMessage(), "not a valid XML document: line 1, column 17: Error parsing element attribute");
    // The defaults are still in place after every failed load.
    EXPECT_EQ(bank.property("Version"), "1.05");
    EXPECT_EQ(bank.listCount(), 2);
}

TEST_F(SoundBankTest, AnyRootTagLoadsItsAttributesAndChildren) {
    const std::string path = scratch.write("other.vtb", R"(<whatever Version="1.05" Product="P">
  <InstrumentList MultiSelection="0"><Instrument Name="lead" Program="5"/></InstrumentList>
  <DrumsetList MultiSelection="0"/></whatever>)");
    // The file's root tag is not checked, and after loading the root is named soundbank whatever
    // the file used.
    ASSERT_TRUE(bank.load(path));
    EXPECT_EQ(std::string(bank.root().name()), "soundbank");
    EXPECT_EQ(bank.property("Product"), "P");
    ASSERT_EQ(bank.entryCount("InstrumentList"), 1);
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Program"), "5");
    // An entry without "Active" has no such attribute: its integer reading is 0, inactive.
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Active"), "");
}

TEST_F(SoundBankTest, EntriesAreRefreshedFromTheirFilesOnLoad) {
    // The instrument file carries new Type, Style, PublicComment and Size values, which loading
    // copies into the matching bank entry.
    scratch.write("instruments/Lead.vti", R"(<instrument Version="2.03" Type="Synth" Style="Lead"
        PublicComment="[Big Lead] bright" Size="1234"/>)");
    // The bank refers to this drumset through a path with a backslash and a dot segment, and
    // loading still finds the file.
    scratch.write("drums/Kit.vtd", R"(<drumset Version="1.02" Type="Kit"/>)");
    const std::string path = scratch.write("bank.vtb", R"(<soundbank Version="1.05">
  <InstrumentList MultiSelection="0">
    <Instrument Name="Lead" Path="instruments" Type="old" Comment="mine" Size="9"/>
    <Instrument Name="Gone" Path="instruments" Type="kept" Comment="[Kept]" Size="7"/>
  </InstrumentList>
  <DrumsetList MultiSelection="0"><Instrument Name="Kit" Path=".\drums" Size="3"/></DrumsetList>
</soundbank>)");
    ASSERT_TRUE(bank.load(path));
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Type"), "Synth");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Style"), "Lead");
    // Comment takes the whole PublicComment text, brackets included.
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Comment"), "[Big Lead] bright");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 0, "Size"), "1234");
    // An entry whose file cannot be read keeps what it had.
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 1, "Type"), "kept");
    EXPECT_EQ(bank.entryAttribute("InstrumentList", 1, "Size"), "7");
    // A file without "Size" gives "N/A".
    EXPECT_EQ(bank.entryAttribute("DrumsetList", 0, "Type"), "Kit");
    EXPECT_EQ(bank.entryAttribute("DrumsetList", 0, "Size"), "N/A");
}

TEST_F(SoundBankTest, CreateEntryTakesNamePathAndDisplayAttributes) {
    const std::string vti = scratch.write("Piano.VTI", R"(<instrument Type="Keys" Style="Grand" PublicComment="c"/>)");
    // The entry is appended to the given list. Name comes from the file name without its extension
    // and Path from its directory. The upper-case .VTI extension is still read as an instrument
    // file, so Type comes from it.
    pugi::xml_node entry = bank.createEntry(bank.list("InstrumentList"), vti);
    const std::vector<std::string> expectedOrder{"Name", "Path", "Program", "Variation", "Active", "Volume",
                                                 "Type", "Style", "Size",   "Comment",   "Selected"};
    EXPECT_EQ(attributeNames(entry), expectedOrder);
    EXPECT_EQ(std::string(entry.attribute("Name").value()), "Piano");
    EXPECT_EQ(std::string(entry.attribute("Path").value()), scratch.path());
    EXPECT_EQ(std::string(entry.attribute("Type").value()), "Keys");
    // Size is missing from the file, so it reads N/A, and a new entry starts with Active at 1.
    EXPECT_EQ(std::string(entry.attribute("Size").value()), "N/A");
    EXPECT_EQ(std::string(entry.attribute("Active").value()), "1");

    // Legacy instruments are not read for display attributes.
    pugi::xml_node legacy = bank.createEntry(bank.list("InstrumentList"), scratch.write("Old.sbi", "binary"));
    EXPECT_EQ(std::string(legacy.attribute("Type").value()), "");
    // Both calls appended to the same list, so it now holds two entries.
    EXPECT_EQ(bank.entryCount("InstrumentList"), 2);
}

TEST_F(SoundBankTest, EntryPathsAreExpandedAgainstTheBankDirectory) {
    ASSERT_TRUE(bank.load(scratch.write("sub/bank.vtb", "<soundbank Version=\"1.05\"/>")));
    // Backslashes become separators, and . and .. are folded against the loaded bank's directory,
    // so sub/../instruments/lead ends up as instruments/lead under scratch.
    EXPECT_EQ(bank.expandEntryPath("..\\instruments\\.\\lead"), scratch.file("instruments/lead"));
    // Absolute paths are folded the same way.
    EXPECT_EQ(bank.expandEntryPath("/abs/x/../y"), "/abs/y");
    // A path starting with $databasedirectory is returned untouched.
    EXPECT_EQ(bank.expandEntryPath("$databasedirectory\\x"), "$databasedirectory\\x");
}

TEST(EntryDisplayNameTest, TakesTheFirstBracketedTextElseTheName) {
    // Only the first bracketed text counts.
    EXPECT_EQ(entryDisplayName("a [Lead] b [Other]", "file"), "Lead");
    // Empty brackets fall back to the given name.
    EXPECT_EQ(entryDisplayName("[]", "file"), "file");
    EXPECT_EQ(entryDisplayName("open [ only", "file"), "file");
    EXPECT_EQ(entryDisplayName("close ] [x", "file"), "file");
    EXPECT_EQ(entryDisplayName("", "file"), "file");
    // The text ends at the first ] after the [, so [a]b] gives a.
    EXPECT_EQ(entryDisplayName("[a]b]", "file"), "a");
}

TEST_F(SoundBankTest, ColumnsCompareByTheirKind) {
    pugi::xml_document document;
    pugi::xml_node a = document.append_child("Instrument");
    a.append_attribute("Name").set_value("b");
    a.append_attribute("Program").set_value("10");
    a.append_attribute("Volume").set_value("-3.5");
    pugi::xml_node b = document.append_child("Instrument");
    b.append_attribute("Name").set_value("a");
    b.append_attribute("Program").set_value("9");
    b.append_attribute("Volume").set_value("2");

    EXPECT_EQ(bank.columnIndex("Program"), 4);
    EXPECT_EQ(bank.columnIndex("Comment"), 9);
    // An unknown column name gives 0 rather than an error.
    EXPECT_EQ(bank.columnIndex("Unknown"), 0);
    // The names b and a compare as text, so a sorts after b and the result is 1.
    EXPECT_EQ(bank.compareEntries(a, b, bank.columnIndex("Name"), 1), 1);
    EXPECT_EQ(bank.compareEntries(a, b, bank.columnIndex("Program"), 1), 1);  // 10 > 9 as integers
    // Volume compares as numbers: -3.5 < 2 gives -1, and a direction of -1 flips the sign to 1.
    EXPECT_EQ(bank.compareEntries(a, b, bank.columnIndex("Volume"), 1), -1);
    EXPECT_EQ(bank.compareEntries(a, b, bank.columnIndex("Volume"), -1), 1);
    EXPECT_EQ(bank.compareEntries(a, a, bank.columnIndex("Volume"), 1), 0);

    // Limits are per column: Program starts at 0, Variation ends at 127, Volume spans -12 to 12,
    // and Size has the largest double as its upper bound.
    EXPECT_EQ(bank.columnMinimum("Program"), 0);
    EXPECT_EQ(bank.columnMaximum("Variation"), 127);
    EXPECT_EQ(bank.columnMinimum("Volume"), -12);
    EXPECT_EQ(bank.columnMaximum("Volume"), 12);
    EXPECT_EQ(bank.columnMaximum("Size"), std::numeric_limits<double>::max());
}

} // namespace
} // namespace vtb

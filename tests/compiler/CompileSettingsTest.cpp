/*
 * Checks how compile settings are derived from a sound bank's root attributes. Each case writes a
 * bank file, loads it and calls readCompileSettings. It then compares the target, compile mode,
 * addresses, block size, flags and NAND type, as well as the text messages and the recorded
 * diagnostics. Encryption keys are checked for length and value per target, and a NAND boot check
 * supplied by the caller can add only a warning. A last test maps target names to ids and back.
 */
#include "compiler/CompileSettings.h"

#include "bank/Diagnostics.h"
#include "compiler/image/SampleEncryption.h"
#include "bank/Drumset.h"
#include "bank/SoundBank.h"

#include "support/ScratchDirectory.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// What one case expects in CompileSettings; nandType defaults to 0 so most rows can leave it out.
struct Expected {
    int targetId;
    int compileMode;
    std::uint32_t startAddress;
    std::uint32_t endAddress;
    std::uint32_t sampleStartAddress;
    std::uint32_t blockSize;
    std::uint16_t flags;
    int nandType = 0;
};

struct Case {
    const char* name;
    const char* attributes;
    Expected expected;
    // Issue texts that diagnostics should hold afterwards, empty unless the row lists some.
    std::vector<std::string> issues = {};
};

class CompileSettingsTest : public ::testing::Test {
  protected:
    // Loads a bank whose root carries `attributes` and reads its settings.
    bool read(const std::string& attributes, const NandBootKeyTest& keyTest = keyBootsFromNand) {
        // The file is rewritten at the same path on each call, with both lists present but empty.
        const std::string path =
            scratch.write("bank.vtb", "<soundbank Version=\"1.05\" " + attributes +
                                          "><InstrumentList/><DrumsetList/></soundbank>");
        EXPECT_TRUE(bank.load(path));
        // Cleared so that messages reflects only this read.
        messages.clear();
        // The base path scratch/bank has no extension, and the default map file is built from it
        // as bank.map.
        return readCompileSettings(bank, scratch.file("bank"), settings, messages, diagnostics, keyTest);
    }

    test::ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank{drumset};
    Diagnostics diagnostics;
    CompileSettings settings;
    std::string messages;
};

TEST_F(CompileSettingsTest, AddressesModesAndTargets) {
    // The rows show value 2 in the flags whenever encryption is off, 1 with Relocatable, 8 and 24
    // for NAND 2k and 4k on SNDF, and 32 with InstrumentNames. Compile mode 3 builds both parts
    // and 2 samples only. Relocatable forces the start address to 0 even when StartAddress is
    // given.
    const Case cases[] = {
        {"relocatable SNDD ends at 0x1000000",
         R"(TargetFormat="SNDD" Relocatable="1" StartAddress="1234" SeparateBinaries="1" CompileSamples="1")",
         {targetSNDD, 3, 0, 0x1000000, 0, 0x1000000, 1 + 2}},
        {"relocatable SNDF leaves the end to the image",
         R"(TargetFormat="SNDF" Relocatable="1")",
         {targetSNDF, 3, 0, 0, 0, 0x800000, 1 + 2}},
        {"SNDC is compiled as SNDD",
         R"(TargetFormat="SNDC" StartAddress="0x8:0000")",
         {targetSNDD, 3, 0x80000, 0, 0, 0x1000000, 2}},
        {"Universal is compiled as SNDD", R"(TargetFormat="Universal")", {targetSNDD, 3, 0, 0, 0, 0x1000000, 2}},
        {"SNDE", R"(TargetFormat="SNDE")", {41, 3, 0, 0, 0, 0x400000, 2}},
        {"SNDB", R"(TargetFormat="SNDB")", {27, 3, 0, 0, 0, 0x400000, 2}},
        {"SNDA", R"(TargetFormat="SNDA")", {12, 3, 0, 0, 0, 0x40000, 2}},
        {"end address only with its flag",
         R"(TargetFormat="SNDD" EndAddress="200000")",
         {targetSNDD, 3, 0, 0, 0, 0x1000000, 2}},
        {"end address with its flag",
         R"(TargetFormat="SNDD" EndAddressFlag="1" EndAddress="0x20:0000")",
         {targetSNDD, 3, 0, 0x200000, 0, 0x1000000, 2}},
        {"separate binaries off compiles both",
         R"(StartAddress="80000" SeparateBinaries="0" CompileSamples="1")",
         {targetSNDD, 3, 0x80000, 0, 0, 0x1000000, 2}},
        {"samples only at their own start",
         R"(StartAddress="80000" SeparateBinaries="1" CompileSamples="1" SampleStartAddress="0x12:0000")",
         {targetSNDD, 2, 0x120000, 0, 0x120000, 0x1000000, 2}},
        {"samples only at the bank start",
         R"(StartAddress="80000" SeparateBinaries="1" CompileSamples="1")",
         {targetSNDD, 2, 0x80000, 0, 0x80000, 0x1000000, 2}},
        {"neither part selected compiles both",
         R"(StartAddress="80000" SeparateBinaries="1")",
         {targetSNDD, 3, 0x80000, 0, 0, 0x1000000, 2}},
        {"both parts with the samples at the bank start",
         R"(StartAddress="80000" SeparateBinaries="1" CompileSamples="1" CompileParameters="1" SampleStartAddress="8:0000")",
         {targetSNDD, 3, 0x80000, 0, 0x80000, 0x1000000, 2},
         {"Mistake Samplestartaddress = startaddress"}},
        {"both parts at zero are no mistake",
         R"(SeparateBinaries="1" CompileSamples="1" CompileParameters="1" SampleStartAddress="0")",
         {targetSNDD, 3, 0, 0, 0, 0x1000000, 2}},
        {"NAND 2k on SNDF",
         R"(TargetFormat="SNDF" TargetMemory="NAND 2k")",
         {targetSNDF, 3, 0, 0, 0, 0x800000, 2 + 8, 1}},
        {"NAND 4k on SNDF",
         R"(TargetFormat="SNDF" TargetMemory="NAND 4k")",
         {targetSNDF, 3, 0, 0, 0, 0x800000, 2 + 24, 2}},
        {"NAND on SNDD has no effect",
         R"(TargetFormat="SNDD" TargetMemory="NAND 2k")",
         {targetSNDD, 3, 0, 0, 0, 0x1000000, 2, 0}},
        {"instrument names", R"(InstrumentNames="1")", {targetSNDD, 3, 0, 0, 0, 0x1000000, 2 + 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on every row so that issues from an earlier row do not carry over.
        diagnostics = Diagnostics{};
        ASSERT_TRUE(read(c.attributes));
        EXPECT_EQ(settings.targetId, c.expected.targetId);
        EXPECT_EQ(settings.compileMode, c.expected.compileMode);
        EXPECT_EQ(settings.startAddress, c.expected.startAddress);
        EXPECT_EQ(settings.endAddress, c.expected.endAddress);
        EXPECT_EQ(settings.sampleStartAddress, c.expected.sampleStartAddress);
        EXPECT_EQ(settings.blockSize, c.expected.blockSize);
        EXPECT_EQ(settings.flags, c.expected.flags);
        EXPECT_EQ(settings.nandType, c.expected.nandType);
        // No row compiles parameters only, so none of them sets a map file.
        EXPECT_TRUE(settings.mapFile.empty());
        EXPECT_EQ(diagnostics.issues.texts(), c.issues);
        EXPECT_EQ(messages, "");
    }
}

TEST_F(CompileSettingsTest, ParametersOnlyReadTheMapFile) {
    // Parameters only gives mode 1. A missing map file is recorded as an issue, yet the read still
    // returns true.
    ASSERT_TRUE(read(R"(SeparateBinaries="1" CompileParameters="1")"));
    EXPECT_EQ(settings.compileMode, 1);
    EXPECT_EQ(settings.mapFile, scratch.file("bank.map"));
    EXPECT_EQ(diagnostics.issues.texts(),
              std::vector<std::string>{"Map file '" + scratch.file("bank.map") + " does not exist!"});

    diagnostics = Diagnostics{};
    scratch.write("maps/old.map", "");
    // A MapFile with a backslash is resolved against the bank directory, and once the file exists
    // no issue is raised.
    ASSERT_TRUE(read(R"(SeparateBinaries="1" CompileParameters="1" MapFile="maps\old.map")"));
    EXPECT_EQ(settings.mapFile, scratch.file("maps/old.map"));
    EXPECT_TRUE(diagnostics.issues.empty());
}

TEST_F(CompileSettingsTest, EncryptionKeys) {
    struct KeyCase {
        const char* name;
        const char* attributes;
        bool goesOn;
        std::string messages;
        std::uint16_t flags;
        std::uint32_t key32;
        std::string key128;
    };
    // A 32-digit key is kept as text in key128, with its case as written, and shorter keys are
    // read into key32.
    const std::string key128 = "0123456789ABCDEF0123456789abcdef";
    const KeyCase cases[] = {
        {"128-bit key on SNDF",
         R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="0123456789ABCDEF0123456789abcdef")", true,
         "Encryption key used: 0x" + key128 + "\n", 4 + 2, 0, key128},
        {"32 zero digits",
         R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="00000000000000000000000000000000")", false,
         "Error: Encryption key must be different than 0!\n", 4, 0, ""},
        {"32-bit key on SNDF is logged in lower case without leading zeros",
         R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="00ABCDEF")", true,
         "Encryption key used: 0xabcdef\n", 4, 0xABCDEF, ""},
        {"32-bit zero key on SNDF", R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="00000000")", false,
         "Error: Encryption key must be different than 0!\n", 4, 0, ""},
        {"SNDF key of another length", R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="0123456789")",
         false, "Error: Encryption key must be 32 or 128 bits!\n", 4, 0, ""},
        {"other targets take any length", R"(TargetFormat="SNDD" Encryption="1" EncryptionKey="0x0000:00FF")",
         true, "Encryption key used: 0xff\n", 4, 0xFF, ""},
        {"other targets refuse a key without digits",
         R"(TargetFormat="SNDB" Encryption="1" EncryptionKey="xyz")", false,
         "Error: Encryption key must be different than 0!\n", 4, 0, ""},
        {"other targets read 32 zero digits as 0",
         R"(TargetFormat="SNDD" Encryption="1" EncryptionKey="00000000000000000000000000000000")", false,
         "Error: Encryption key must be different than 0!\n", 4, 0, ""},
        {"no encryption", R"(TargetFormat="SNDF" Encryption="0" EncryptionKey="00ABCDEF")", true, "", 2, 0,
         ""},
    };
    // The NAND boot check always passes here, so no boot warning can appear.
    const auto keyBoots = [](std::string_view) { return true; };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnostics fresh;
        const std::string path =
            scratch.write("key.vtb", std::string("<soundbank Version=\"1.05\" ") + c.attributes + "/>");
        ASSERT_TRUE(bank.load(path));
        std::string text;
        // goesOn says whether reading may continue; when it is false only the message text is
        // checked.
        EXPECT_EQ(readCompileSettings(bank, scratch.file("key"), settings, text, fresh, keyBoots), c.goesOn);
        EXPECT_EQ(text, c.messages);
        if (!c.goesOn)
            continue;
        // The rows give 4 with encryption on, and keep 2 only for the 128-bit key or with
        // encryption off.
        EXPECT_EQ(settings.flags, c.flags);
        EXPECT_EQ(settings.key32, c.key32);
        EXPECT_EQ(settings.key128, c.key128);
        // The information diagnostics hold the same message as the text, without its trailing
        // newline.
        const std::vector<std::string> information =
            c.messages.empty() ? std::vector<std::string>{}
                               : std::vector<std::string>{c.messages.substr(0, c.messages.size() - 1)};
        EXPECT_EQ(fresh.information.texts(), information);
    }
}

TEST_F(CompileSettingsTest, KeyUnfitForNandBootIsAWarningOnly) {
    std::string tested;
    // Records the key it is given and reports it unfit for NAND boot.
    const auto keyFails = [&tested](std::string_view key) {
        tested = std::string(key);
        return false;
    };
    ASSERT_TRUE(read(R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1")",
                     keyFails));
    // The check receives the key text exactly as written in the bank.
    EXPECT_EQ(tested, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1");
    const std::string warning = "\t! this key is not compatible with NandFlash Boot ! See Korvis/Doc";
    // The failed check only appends a tab-indented warning after the key line, and the read still
    // returns true.
    EXPECT_EQ(messages, "Encryption key used: 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1\n" + warning + "\n");
    EXPECT_EQ(diagnostics.information.texts(),
              (std::vector<std::string>{"Encryption key used: 0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1", warning}));
}

TEST(TargetKeywordTest, EveryTargetHasItsKeyword) {
    EXPECT_EQ(targetKeyword(targetIdOf("SNDF")), "SNDF");
    EXPECT_EQ(targetKeyword(targetIdOf("SNDE")), "SNDE");
    EXPECT_EQ(targetKeyword(targetIdOf("SNDB")), "SNDB");
    EXPECT_EQ(targetKeyword(targetIdOf("SNDA")), "SNDA");
    // SNDC maps to the SNDD keyword, and so does a lower-case name that is not recognised.
    EXPECT_EQ(targetKeyword(targetIdOf("SNDC")), "SNDD");
    EXPECT_EQ(targetKeyword(targetIdOf("sndf")), "SNDD");
}

} // namespace
} // namespace vtb

/*
 * Runs ImageStages in order on one pipeline context: computeSampleAddresses, setUpImage,
 * reserveHeaderRoom with the mapping table length, buildInstrumentPart, writeImageTables and
 * writeBinaries. The collaborators supply sample totals and the definition compiler, so a bank is
 * built without real instruments or samples, and the first test checks the written bank.bin word
 * by word.
 */
#include "compiler/stages/ImageStages.h"

#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/image/MidiMappingTable.h"

#include "ImageTestSupport.h"
#include "support/PipelineContextObjects.h"
#include "support/ScratchDirectory.h"
#include "platform/Version.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Each definition is `size` words holding the low 16 bits of its address.
class SizedCompiler : public DefinitionCompiler {
  public:
    explicit SizedCompiler(std::map<std::string, std::size_t> sizes) : sizes_(std::move(sizes)) {}
    DefinitionOutcome compileDefinition(const RegistryEntry& entry, std::uint32_t address,
                                        std::vector<std::uint16_t>& words) override {
        // at throws for a name missing from the map, so every registered instrument needs a size
        // here.
        words.assign(sizes_.at(entry.name), static_cast<std::uint16_t>(address & 0xFFFF));
        return DefinitionOutcome::compiled;
    }

  private:
    std::map<std::string, std::size_t> sizes_;
};

// The base supplies the settings, bank, registry, bankMap, diagnostics, scratch and context used
// in these tests.
class ImageStagesTest : public ::testing::Test, protected test::PipelineContextObjects {};

TEST_F(ImageStagesTest, ParametersOnlyBankIsWrittenWithHeaderTableAndDefinitions) {
    settings.targetId = targetSNDD;
    settings.compileMode = compileParameters;
    settings.startAddress = 0x100000;
    settings.blockSize = 0x1000000;
    settings.flags = settings_flags::no32BitKey;
    bank.setProperty("BankVersion", "v1");
    bank.setProperty("Copyright", "(c) 2026 Vel");
    registry.targetId = targetSNDD;
    RegistryEntry& piano = registry.registerInstrument("piano", "Piano", 0, 0);
    RegistryEntry& organ = registry.registerInstrument("organ", "Organ", 0, 0);
    ASSERT_TRUE(bankMap.assignInstrument(0, 0, piano));
    ASSERT_TRUE(bankMap.assignInstrument(5, 2, organ));
    // 0x30 matches the 0x10 + 0x20 words the two definitions take.
    registry.partLength = 0x30;

    ImageCollaborators collaborators;
    collaborators.sampleTotals = [](PipelineContext&) { return SampleTotals{}; };
    collaborators.definitionCompiler = [](PipelineContext&) -> std::unique_ptr<DefinitionCompiler> {
        return std::make_unique<SizedCompiler>(
            std::map<std::string, std::size_t>{{"piano", 0x10}, {"organ", 0x20}});
    };
    ImageStages stages(collaborators);

    stages.computeSampleAddresses(context);
    EXPECT_EQ(settings.endAddress, 0x1000000u);
    ASSERT_EQ(stages.setUpImage(context), 0);
    const int tableLength = context.mappingTable().length();
    ASSERT_EQ(tableLength, 204);
    ASSERT_TRUE(stages.reserveHeaderRoom(context, tableLength));
    ASSERT_EQ(stages.buildInstrumentPart(context), 0);
    // Definitions follow header and table: 0x100000 + 0xE8 + 204 (0xCC) = 0x1001B4, and the organ
    // follows the piano's 0x10 words.
    EXPECT_EQ(piano.definitionAddress, 0x1001B4u);
    EXPECT_EQ(organ.definitionAddress, 0x1001C4u);
    stages.writeImageTables(context);
    EXPECT_EQ(diagnostics.issues.count(), 0);
    ASSERT_EQ(stages.writeBinaries(context, context.base), 0);

    const std::vector<std::uint16_t> words = test::fileWords(scratch.file("bank.bin"));
    // The file ends at the used end 0x1001E4 = 0x1001C4 + 0x20, 0x1E4 words from the start.
    ASSERT_EQ(words.size(), 0x1E4u);
    // Header: "Bank", start, used end, block size, "CS".
    EXPECT_EQ(
        std::vector<std::uint16_t>(words.begin(), words.begin() + 9),
        (std::vector<std::uint16_t>{0x6142, 0x6B6E, 0x0000, 0x0010, 0x01E4, 0x0010, 0x0000, 0x0100, 0x5343}));
    // Version "v1", format 1.31, flags 2, "6400", "I", "*", the compiler's version.
    EXPECT_EQ(
        std::vector<std::uint16_t>(words.begin() + 68, words.begin() + 77),
        (std::vector<std::uint16_t>{0x3176, 0x0000, 0x0000, 0x011F, 0x0002, 0x3436, 0x3030, 0x2A49,
                                    static_cast<std::uint16_t>(versionMinor << 8 | versionMajor)}));
    // Memory table: the free rest of the image (up to the reserved words at 0x1000000), unused entries, then
    // the copyright words.
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin() + 77, words.begin() + 83),
              (std::vector<std::uint16_t>{1, 0x01E4, 0x0010, 0xFE0C, 0x00EF, 0x1DEF}));
    EXPECT_EQ(words[221], 0x1DEF);
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin() + 222, words.begin() + 232),
              (std::vector<std::uint16_t>{0x6328, 0x2029, 0x3032, 0x3632, 0x5620, 0x6C65, 0xFEEE, 0xFEEE,
                                          0xFEEE, 0xFEEE}));
    // MIDI mapping table at word 0xE8.
    const std::size_t table = 0xE8;
    EXPECT_EQ(words[table], 196);
    EXPECT_EQ(words[table + 1], 0x0010);
    EXPECT_EQ(words[table + 2], 0x0000);
    // Program words point at lists inside the table: program 0 at 0x1AC (table + 196) holds 0x0000
    // and the piano's 0x01B4, program 5 at 0x1B0 holds 0x0002 and the organ's 0x01C4, matching the
    // second argument given to assignInstrument, and each list ends in 0xFFFF.
    EXPECT_EQ(words[table + 65], 0x01AC); // program 0
    EXPECT_EQ(words[table + 66], 0x01AA); // program 1: the terminator after the drumset list
    EXPECT_EQ(words[table + 70], 0x01B0); // program 5
    EXPECT_EQ(std::vector<std::uint16_t>(words.begin() + table + 193, words.begin() + table + 204),
              (std::vector<std::uint16_t>{0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x01B4, 0xFFFF, 0xFFFF, 0x0002,
                                          0x01C4, 0xFFFF, 0xFFFF}));
    // The definitions right after the table.
    EXPECT_EQ(words[0x1B4], 0x01B4);
    // Every word of a SizedCompiler definition is its own start address, so 0x1B4 through 0x1C3
    // all read 0x01B4.
    EXPECT_EQ(words[0x1C3], 0x01B4);
    EXPECT_EQ(words[0x1C4], 0x01C4);
    EXPECT_EQ(words[0x1E3], 0x01C4);
}

TEST_F(ImageStagesTest, NandSampleStartAndHints) {
    settings.targetId = targetSNDF;
    settings.compileMode = compileBoth;
    settings.nandType = nand2k;
    settings.startAddress = 0x10000;
    settings.flags = settings_flags::relocatable | settings_flags::nandFlash;
    registry.partLength = 0x1000;
    ImageCollaborators collaborators;
    collaborators.sampleTotals = [](PipelineContext&) { return SampleTotals{0x30000, 1, 0}; };
    ImageStages stages(collaborators);

    stages.computeSampleAddresses(context);
    // 0x10000 + 0xE8 + 196 + 0x1000 rounded up to 64K words, as the sample data exceeds 0x20000 bytes.
    EXPECT_EQ(settings.sampleStartAddress, 0x20000u);
    EXPECT_EQ(stages.computedSampleStart(context), 0x20000u);
    // An end of 0x800000 on a relocatable bank gets the plain multiple hint.
    EXPECT_EQ(stages.outputHints(context, 0x800000),
              (std::vector<std::string>{
                  "Info: This relocatable soundbank can be used at address multiple of 0x80:0000"}));
}

TEST_F(ImageStagesTest, UnwritableOutputGivesResult17) {
    settings.targetId = targetSNDD;
    settings.compileMode = compileSamples;
    settings.startAddress = 0x100000;
    settings.endAddress = 0x200000;
    ImageStages stages({});
    ASSERT_EQ(stages.setUpImage(context), 0);
    // A regular file stands where the output's parent directory should be, so the binary cannot be
    // created and writeBinaries reports 17.
    const std::string blocker = scratch.write("file", "x");
    EXPECT_EQ(stages.writeBinaries(context, blocker + "/bank_PCM"), 17);
}

} // namespace
} // namespace vtb

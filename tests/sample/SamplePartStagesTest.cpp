/*
 * Drives the stages that build the sample part through a fixture of a sample pool, an image
 * session and the shared pipeline objects. The settings are target SNDD, compileBoth, and words
 * 0x1000 to 0x3000. A test writes WAV files and adds them to the pool, then calls
 * countMissingSamples before the stages that size, place, report or write maps. The image is set
 * up before buildSamplePart; with compileParameters, readSampleMap places the samples from an
 * existing map instead.
 */
#include "compiler/stages/SamplePartStages.h"

#include "bank/BankMap.h"
#include "bank/DirectoryList.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "sample/SampleMapText.h"
#include "sample/SamplePool.h"

#include "image/ImageTestSupport.h"
#include "support/PipelineContextObjects.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vtb {
namespace {

// Marks only the left channel as used, in 16 bits, from sample first to last; sixteenBitUse(0, 3)
// covers four frames.
UsageStats sixteenBitUse(int first, int last) {
    UsageStats usage;
    usage.left.firstUsedSample = first;
    usage.left.lastUsedSample = last;
    usage.left.usedIn16bits = true;
    return usage;
}

// stages is built from pool and *image, so both are declared above it, and session points into
// stages once it exists.
class SamplePartStagesTest : public ::testing::Test, protected test::PipelineContextObjects {
  protected:
    SamplePartStagesTest() {
        settings.targetId = targetSNDD;
        settings.compileMode = compileBoth;
        settings.startAddress = 0x1000;
        settings.endAddress = 0x3000;
    }

    // Writes the file under samples/ in the scratch directory and expects the pool to accept it;
    // the returned path is used for later lookups.
    std::string addSample(const std::string& name, const std::string& content, const UsageStats& usage) {
        const std::string path = scratch.write("samples/" + name, content);
        EXPECT_TRUE(pool.addSample(path, usage));
        return path;
    }

    SamplePool pool;
    std::unique_ptr<ImageSession> image = std::make_unique<ImageSession>();
    SamplePartStages stages{pool, *image, nullptr};
    SamplePartSession* session = &stages.session();
};

// addSample accepts a path whose directory does not exist. The absence only shows in
// countMissingSamples, and the missing sample makes no entry in the part.
TEST_F(SamplePartStagesTest, MissingSampleFileIsCountedAndReported) {
    const std::string dir = scratch.file("nowhere");
    EXPECT_TRUE(pool.addSample(dir + "/gone.wav", sixteenBitUse(0, 99)));

    EXPECT_EQ(stages.countMissingSamples(context), 1);
    // Asked again (stage 7), the check is not run twice.
    EXPECT_EQ(stages.countMissingSamples(context), 1);
    EXPECT_EQ(session->part.entryCount(), 0);
    stages.writeMissingSamples(context, context.base + "_Missing.txt");
    EXPECT_EQ(scratch.read("bank_Missing.txt"),
              "1 missing sample data:\r\n------\r\n  'gone.wav' \t{'" + dir + "'} not found!\r\n");
}

// With 0x400-word blocks, long.wav's 0x500 16-bit frames (0xA00 bytes) exceed a block and are
// reported, yet still placed. low.wav is 8-bit but used as 16 bits, so its four frames count as 8
// bytes and earn the log remark.
TEST_F(SamplePartStagesTest, OversizeSampleIsReportedAndStillPlaced) {
    settings.blockSize = 0x400;
    std::vector<int> ramp;
    for (int i = 0; i < 0x500; ++i)
        ramp.push_back(i);
    addSample("long.wav", test::pcmWav(1, 16, ramp), sixteenBitUse(0, 0x4FF));
    addSample("low.wav", test::pcmWav(1, 8, {2, -2, 4, -4}), sixteenBitUse(0, 3));
    const std::string dir = scratch.file("samples");

    ASSERT_EQ(stages.countMissingSamples(context), 0);
    EXPECT_EQ(stages.sampleDataBytes(context), 0xA00u + 8u);
    EXPECT_EQ(stages.oversizeSampleCount(context), 1);
    stages.writeOversizeReport(context, context.base + "_excd.txt");
    // The block size was known when the entries were made: the message is the one of the entry.
    EXPECT_EQ(scratch.read("bank_excd.txt"),
              "Large sample data:\r\n------\r\n" + dir +
                  " 'long.wav' has length (0x500) more than blocksize (0x400)\r\n");

    // The image is set up only now, after the entries exist, and buildSamplePart places into it.
    ASSERT_TRUE(image->image.setUp("bank", settings.startAddress, settings.endAddress, settings.blockSize,
                                   settings.targetId, 0));
    ASSERT_EQ(stages.buildSamplePart(context), 0);
    EXPECT_EQ(stages.unplacedSampleCount(context), 0);
    EXPECT_DOUBLE_EQ(job.progress.load(), (2.0 / 2.0 + 3.0) / 5.0);
    const SampleRecord& longRecord = pool.record(pool.findSample(dir + "/long.wav"));
    EXPECT_TRUE(longRecord.mapping.mapped);
    // The first block starts on a block boundary: 16 reserved words first.
    EXPECT_EQ(longRecord.mapping.address, 0x1010);
    ASSERT_EQ(session->mapList.entries().size(), 2u);
    EXPECT_EQ(session->mapList.entries()[0].name, "long.wav");
    EXPECT_EQ(session->mapList.entries()[0].length, 0x500);

    // The remark about the 8-bit source ends up in the log.
    const std::string log = scratch.file("bank.log");
    EXPECT_TRUE(stages.appendSamplePathReport(context, log));
    EXPECT_EQ(scratch.read("bank.log"),
              "Remark:\r\n------\r\nWarning! 'low.wav' {" + dir +
                  "} is 8 bits definition data, used in instrument as 16 bits: Check this "
                  "point!\r\n");
}

TEST_F(SamplePartStagesTest, TotalsCountTheWasteOfThePacking) {
    settings.blockSize = 0x400; // 2048 bytes per block
    // 0x1380 lies 0x80 words, that is 256 bytes, before the next block boundary at 0x1400.
    settings.sampleStartAddress = 0x1380;
    std::vector<int> frames(0x500, 0);
    addSample("long.wav", test::pcmWav(1, 16, frames), sixteenBitUse(0, 0x4FF));
    addSample("low.wav", test::pcmWav(1, 8, {2, -2, 4, -4}), sixteenBitUse(0, 3));
    ASSERT_EQ(stages.countMissingSamples(context), 0);

    // From 0x1380 the first block holds 256 bytes: long.wav (2560 bytes, 512 beyond whole blocks) does not
    // fit, low.wav (8 bytes) does; the other 248 bytes are wasted.
    const SampleTotals totals = samplePartTotals(*session, settings);
    EXPECT_EQ(totals.bytes, 0xA08u);
    EXPECT_EQ(totals.count, 2u);
    // The 248 wasted bytes are counted in 16-bit words: 124.
    EXPECT_EQ(totals.extraWords, 124u);
}

// Two files named x.wav come from different directories. The report lists each directory once,
// then warns about the shared name, listing the directories in part order.
TEST_F(SamplePartStagesTest, SamplePathReportNamesDirectoriesAndSharedNames) {
    const std::string wav = test::pcmWav(1, 16, {1, 2, 3});
    const std::string one = scratch.write("one/x.wav", wav);
    const std::string two = scratch.write("two/x.wav", wav);
    ASSERT_TRUE(pool.addSample(one, sixteenBitUse(0, 2)));
    ASSERT_TRUE(pool.addSample(two, sixteenBitUse(0, 2)));
    ASSERT_EQ(stages.countMissingSamples(context), 0);

    EXPECT_TRUE(stages.appendSamplePathReport(context, scratch.file("bank.log")));
    // Entries of equal length: the one entered last comes first in the part.
    EXPECT_EQ(scratch.read("bank.log"),
              "\r\nInformation: 2 different paths for sample files:\r\n----------\r\n"
              "  one sample comes from '" +
                  scratch.file("one") + "'\r\n  one sample comes from '" + scratch.file("two") +
                  "'\r\n\r\nWarning! => Same name for samples from different "
                  "directories:\r\n\tx.wav comes from 2 directories\r\n\t\t" +
                  scratch.file("two") + "\r\n\t\t" + scratch.file("one") + "\r\n");
}

// Before countMissingSamples has run there is nothing to report: the call succeeds and no log file
// is created.
TEST_F(SamplePartStagesTest, NoSamplePathReportBeforeTheCheck) {
    const std::string log = scratch.file("bank.log");
    EXPECT_TRUE(stages.appendSamplePathReport(context, log));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The map puts s.wav on page 0 at 0x2000 with 4 words, 8 bytes. readSampleMap turns that into one
// file-backed block, and buildSamplePart keeps the mapped address.
TEST_F(SamplePartStagesTest, ParametersOnlyCompilationPlacesTheSamplesFromTheMap) {
    settings.compileMode = compileParameters;
    addSample("s.wav", test::pcmWav(1, 16, {1, 2, 3, 4}), sixteenBitUse(0, 3));
    const std::string dir = scratch.file("samples");
    settings.mapFile = scratch.write("old.map", "s.wav 00 002000 002003 0 2 8 bytes\t" + dir + "\n");

    ASSERT_EQ(stages.readSampleMap(context), stageDone);
    ASSERT_EQ(image->image.blocks().size(), 1u);
    EXPECT_EQ(image->image.blocks()[0].type, BlockType::FileBacked);
    EXPECT_EQ(image->image.blocks()[0].start, 0x2000u);
    ASSERT_EQ(stages.countMissingSamples(context), 0);
    ASSERT_EQ(stages.buildSamplePart(context), stageDone);
    EXPECT_EQ(stages.unplacedSampleCount(context), 0);
    EXPECT_EQ(pool.record(pool.findSample(dir + "/s.wav")).mapping.address, 0x2000);
}

TEST_F(SamplePartStagesTest, MalformedMapIsAnIssueNamingFileAndLine) {
    settings.compileMode = compileParameters;
    settings.mapFile = scratch.write("bad.map", "; header\ns.wav 00 0020 00 0 2 0.5\n");
    EXPECT_NE(stages.readSampleMap(context), stageDone);
    ASSERT_EQ(diagnostics.issues.count(), 1);
    EXPECT_EQ(diagnostics.issues.texts()[0],
              "Map file '" + settings.mapFile + "', line 2: the end 0x0 lies before the start 0x20");
    EXPECT_TRUE(image->image.blocks().empty());
}

// Four 16-bit frames placed at the start address end at 0x1003 and are written as 8 bytes, after
// the header that mapHeaderLine gives for the map's own path.
TEST_F(SamplePartStagesTest, MapOfThePlacedSamplesIsWritten) {
    addSample("s.wav", test::pcmWav(1, 16, {1, 2, 3, 4}), sixteenBitUse(0, 3));
    ASSERT_EQ(stages.countMissingSamples(context), 0);
    ASSERT_TRUE(image->image.setUp("bank", settings.startAddress, settings.endAddress, settings.blockSize,
                                   settings.targetId, 0));
    ASSERT_EQ(stages.buildSamplePart(context), stageDone);
    stages.writeSampleMap(context, context.base + ".map");
    EXPECT_EQ(scratch.read("bank.map"), mapHeaderLine(context.base + ".map") +
                                            "s.wav                          00    001000 001003  0000       2     "
                                            "8 bytes      \t" +
                                            scratch.file("samples") + "\n");
    // A map that cannot be written is an issue.
    stages.writeSampleMap(context, scratch.file("missing-directory/bank.map"));
    ASSERT_EQ(diagnostics.issues.count(), 1);
    EXPECT_EQ(diagnostics.issues.texts()[0],
              "The sample map " + scratch.file("missing-directory/bank.map") + " could not be written.");
}

} // namespace
} // namespace vtb

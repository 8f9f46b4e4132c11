/*
 * Runs runPipeline over banks written to a scratch directory and checks what each run leaves
 * behind: the stage reached, the message text, the log and which output files exist. Each run
 * writes a .vtb document, loads it into a SoundBank that shares one Drumset with the CompileJob,
 * lets the job take its target format from the bank, and drives the pipeline through a
 * ScriptedStages built from a StageScript. An operation the script leaves unset puts a "not
 * scripted" line in the messages, so the early-stage tests fake only what they inspect. FullRun
 * scripts every operation, so a test picks success or one stop by changing a field, and its call
 * list shows the order of the report and write steps.
 */
#include "compiler/PipelineDriver.h"

#include "bank/BankMap.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"

#include "support/ScratchDirectory.h"
#include "support/ScriptedStages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtb {
namespace {

// Drops every '\r' so a log written with "\r\n" line ends can be compared with strings that use
// "\n" alone.
std::string withoutCarriageReturns(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    return plain;
}

// The log without its first line (the time stamp).
std::string logAfterHeading(const std::string& log) {
    // The carriage returns go first, so "stamp\r\nA\r\n" becomes "stamp\nA\n" and the result is
    // "A\n".
    const std::string plain = withoutCarriageReturns(log);
    const std::size_t end = plain.find('\n');
    // A log with no line break at all has no body, so this gives an empty string.
    return end == std::string::npos ? std::string() : plain.substr(end + 1);
}

// Each instrument line goes into the InstrumentList; each group name goes into the Order as an
// empty element such as "<HiHat/>", and omitting `groups` leaves the Order empty.
std::string drumsetDocument(const std::string& instruments, const std::string& groups = "") {
    return "<drumset Version=\"1.02\"><InstrumentList>" + instruments + "</InstrumentList><Group><Order>" +
           groups + "</Order></Group></drumset>";
}

// Members are built in declaration order, so drumset must come before bank and both before job,
// which takes references to them.
class PipelineDriverTest : public ::testing::Test {
  protected:
    // Writes the bank with these root attributes and lists and compiles it with `stages`.
    bool compile(const std::string& attributes, const std::string& instruments, const std::string& drumsets,
                 const test::StageScript& stages = {}) {
        // Each call rewrites the same bank.vtb, so a test that compiles twice sees only the second
        // document.
        const std::string path = scratch.write(
            "bank.vtb", "<soundbank Version=\"1.05\" " + attributes + "><InstrumentList>" + instruments +
                            "</InstrumentList><DrumsetList>" + drumsets + "</DrumsetList></soundbank>");
        // EXPECT rather than ASSERT: a bank that fails to load is reported, but the pipeline still
        // runs on whatever was loaded.
        EXPECT_TRUE(bank.load(path));
        // This must follow the load, because the format is read from the bank just loaded.
        job.takeTargetFormatFromBank();
        // An empty script (the default) leaves every stage operation unscripted; only stages that
        // reach one are affected.
        test::ScriptedStages scripted(stages);
        return runPipeline(job, false, scripted);
    }

    // The files stay empty: the entry checks only need them to exist, as Ghost, which has no file,
    // is reported missing.
    void instrumentFile(const std::string& name) { scratch.write("inst/" + name, ""); }

    [[nodiscard]] bool exists(const std::string& name) const {
        return std::filesystem::exists(scratch.file(name));
    }

    test::ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank{drumset};
    CompileJob job{bank, drumset};
};

// The consistency checks do not stop at the first conflict: all twelve issues, drumset ones first,
// reach one log and the run stops at stage 2.
TEST_F(PipelineDriverTest, EveryConflictOfABankIsListedInOneLog) {
    for (const char* name : {"Piano.vti", "Organ.vti", "Bass.sbi", "Lead.sai", "Kick.vti", "Snare.vti"})
        instrumentFile(name);
    scratch.write("kits/Kit1.vtd",
                  drumsetDocument(R"(<Instrument Name="Kick" Path="../inst" Active="1" Key="36"/>)"
                                  R"(<Instrument Name="Snare" Path="../inst" Active="1" Key="36"/>)"));
    scratch.write("kits/Kit2.vtd",
                  drumsetDocument(R"(<Instrument Name="Kick" Path="../inst" Active="1" Key="40"/>)"));
    scratch.write("kits/Quiet.vtd",
                  drumsetDocument(R"(<Instrument Name="Kick" Path="../inst" Active="0" Key="40"/>)"));
    scratch.write("kits/Bad.vtd", "this is no drumset");
    // Writes 129 group elements, G0 to G128, so the Kick of Groups.vtd can name G128 and trip the
    // group-number limit.
    std::string order;
    for (int group = 0; group <= 128; ++group)
        order += "<G" + std::to_string(group) + "/>";
    scratch.write("kits/Groups.vtd",
                  drumsetDocument(
                      R"(<Instrument Name="Kick" Path="../inst" Active="1" Key="50" Group="G128"/>)", order));
    const std::string kits = scratch.file("kits");
    const std::string inst = scratch.file("inst");

    // Inactive entries (the second Piano and the Off drumset) add no line; the key "00ABCD" is
    // logged as 0xabcd, without leading zeros and in lower case.
    const bool result = compile(
        R"(TargetFormat="SNDD" Encryption="1" EncryptionKey="00ABCD")",
        R"(<Instrument Name="Piano" Path="inst" Active="1" Program="0" Variation="0"/>)"
        R"(<Instrument Name="Organ" Path="inst" Active="1" Program="0" Variation="0" Comment="Big [Church Organ] pipes"/>)"
        R"(<Instrument Name="Bass" Path="inst" Active="1" Program="128" Variation="0"/>)"
        R"(<Instrument Name="Lead" Path="inst" Active="1" Program="1" Variation="-1"/>)"
        R"(<Instrument Name="Pack" Path="inst/sounds.SPK" Active="1" Program="2" Variation="0"/>)"
        R"(<Instrument Name="Ghost" Path="inst" Active="1" Program="3" Variation="0"/>)"
        R"(<Instrument Name="Piano" Path="inst" Active="0" Program="0" Variation="0"/>)",
        R"(<Drumset Name="Kit1" Path="kits" Active="1" Program="0" Variation="0"/>)"
        R"(<Drumset Name="Kit2" Path="kits" Active="1" Program="0" Variation="0"/>)"
        R"(<Drumset Name="Quiet" Path="kits" Active="1" Program="1" Variation="0"/>)"
        R"(<Drumset Name="Missing" Path="kits" Active="1" Program="2" Variation="0"/>)"
        R"(<Drumset Name="Bad" Path="kits" Active="1" Program="3" Variation="0"/>)"
        R"(<Drumset Name="Groups" Path="kits" Active="1" Program="4" Variation="0"/>)"
        R"(<Drumset Name="Off" Path="kits" Active="0" Program="0" Variation="0"/>)");
    EXPECT_FALSE(result);
    EXPECT_EQ(job.stage.load(), 2);
    // Drumset lines carry the absolute path of the kits directory between braces, and Ghost's line
    // ends with the inst directory, so both are spliced in.
    const std::string expected = "{version 4.13 }\n"
                                 "\n1 information message about soundbank\n------\n"
                                 "Encryption key used: 0xabcd\n"
                                 "\n12 errors during consistency check process\n------\n"
                                 "Instrument 'Snare' has same KeyNote (36) as 'Kick' in drumset 'Kit1'\n"
                                 "(Kit2) with Prog: 0 Var: 0 already assigned to (Kit1).\n"
                                 "Drumset file Quiet.vtd {" +
                                 kits +
                                 "} has got NO active instrument at all! \n"
                                 "(Quiet) no instrument for drumset definition. Check it!\n"
                                 "Drumset file Missing.vtd {" +
                                 kits +
                                 "} failed to open ! \n"
                                 "Drumset file Bad.vtd {" +
                                 kits +
                                 "} failed to open ! \n"
                                 "Exceeding exclusif group number (128).\n"
                                 "[Church Organ] Prog 0 Var 0 already assigned to Piano.\n"
                                 "Prog 128 Var 0 is not allowed.\n"
                                 "Prog 1 Var -1 is not allowed.\n"
                                 "Sound packages are not supported by this version of the bank compiler\n"
                                 "None instrument file Ghost (.vti/.sbi/.sai) does exist in " +
                                 inst + "\n";
    const std::string log = scratch.read("bank.log");
    EXPECT_EQ(logAfterHeading(log), expected);
    // On disk the log keeps its carriage returns; only the comparisons above strip them.
    EXPECT_NE(log.find("\r\n"), std::string::npos);
    // The heading line starts with five tabs and '[', which is the first line logAfterHeading
    // removes.
    EXPECT_EQ(log.rfind("\t\t\t\t\t[", 0), 0u);
    // The messages end with "Error encountered!", two blank lines and then the log exactly as it
    // is on disk, carriage returns included.
    const std::string tail = "Error encountered!\n\n\n" + log;
    ASSERT_GE(job.messages.text().size(), tail.size());
    EXPECT_EQ(job.messages.text().substr(job.messages.text().size() - tail.size()), tail);
    // The messages begin with the compile line that names the bank path.
    EXPECT_EQ(job.messages.text().rfind("Compiling " + scratch.file("bank.vtb") + "...\n", 0), 0u);
    EXPECT_FALSE(exists("bank.bin"));
}

// With nothing active there is no information line either, so neither a log nor a binary is
// written.
TEST_F(PipelineDriverTest, OnlyAnInactiveInstrumentGeneratesNothing) {
    instrumentFile("Piano.vti");
    EXPECT_FALSE(compile(R"(TargetFormat="SNDF")",
                         R"(<Instrument Name="Piano" Path="inst" Active="0" Program="0" Variation="0"/>)",
                         ""));
    const std::string finish = "No instrument in the soundbank; nothing generated. Finish!";
    ASSERT_GE(job.messages.text().size(), finish.size());
    EXPECT_EQ(job.messages.text().substr(job.messages.text().size() - finish.size()), finish);
    EXPECT_FALSE(exists("bank.bin"));
    EXPECT_FALSE(exists("bank.log"));
}

TEST_F(PipelineDriverTest, NothingToCompileStillLogsItsInformationLines) {
    // Unlike the inactive-instrument case, an encryption key gives an information line, and that
    // alone makes the driver write a log for a bank with no entries.
    EXPECT_FALSE(compile(R"(TargetFormat="SNDD" Encryption="1" EncryptionKey="12")", "", ""));
    EXPECT_EQ(
        logAfterHeading(scratch.read("bank.log")),
        "{version 4.13 }\n\n1 information message about soundbank\n------\nEncryption key used: 0x12\n");
}

// A bank that passes the checks of the entries; the fake loader looks at what the driver built.
class PipelineDriverStage3Test : public PipelineDriverTest {
  protected:
    // Kit.vtd sits in the scratch root, so its Path "inst" reaches the same directory as the
    // bank's instruments.
    void SetUp() override {
        for (const char* name : {"Piano.vti", "Kick.vti", "Snare.vti", "Hat.vti", "Open.vti"})
            instrumentFile(name);
        scratch.write(
            "Kit.vtd",
            drumsetDocument(R"(<Instrument Name="Kick" Path="inst" Active="1" Key="36" Group=""/>)"
                            R"(<Instrument Name="Snare" Path="inst" Active="1" Key="38" Group="Nope"/>)"
                            R"(<Instrument Name="Hat" Path="inst" Active="1" Key="42" Group="HiHat"/>)"
                            R"(<Instrument Name="Open" Path="inst" Active="1" Key="46" Group="HiHat"/>)",
                            "<Toms/><HiHat/>"));
        // The fake loader only records what the driver built before stage 3; it answers -1 when a
        // stop was requested and 0 otherwise.
        stages.loadInstruments = [this](PipelineContext& context, std::uint32_t firstAddress) {
            loaderCalled = true;
            progressAtLoad = job.progress.load();
            stopSeen = context.stopRequested();
            firstInstrumentAddress = firstAddress;
            for (int index = 0; index < context.registry.count(); ++index)
                registered.push_back(context.registry.entry(index).name);
            // With no current drumset groupTable stays empty, and the group expectation below
            // fails.
            const DrumsetRecord* kit = context.bankMap.currentDrumset();
            if (kit != nullptr)
                groupTable = kit->groupTable;
            return stopSeen ? -1 : 0;
        };
    }

    // StartAddress is read as hexadecimal: "1000" gives the 0x1000 base of the address expectation
    // below.
    bool compileKitAndPianos(const std::string& attributes = R"(TargetFormat="SNDA" StartAddress="1000")") {
        return compile(attributes,
                       R"(<Instrument Name="Piano" Path="inst" Active="1" Program="0" Variation="0"/>)"
                       R"(<Instrument Name="piano" Path="./inst" Active="1" Program="1" Variation="0"/>)",
                       R"(<Drumset Name="Kit" Path="." Active="1" Program="0" Variation="1"/>)", stages);
    }

    test::StageScript stages;
    bool loaderCalled = false;
    double progressAtLoad = -1;
    bool stopSeen = false;
    std::uint32_t firstInstrumentAddress = 0;
    std::vector<std::string> registered;
    std::vector<std::uint8_t> groupTable;
};

TEST_F(PipelineDriverStage3Test, RegistryAndGroupsAsTheLoaderSeesThem) {
    // The driver goes on after the loader: the next operation it needs is not scripted in this test.
    EXPECT_FALSE(compileKitAndPianos());
    // ASSERT because every check after it reads what the loader recorded.
    ASSERT_TRUE(loaderCalled);
    // Drum instruments before their drumset; the two piano entries are one instrument.
    EXPECT_EQ(registered, (std::vector<std::string>{"Kick", "Snare", "Hat", "Open", "Kit", "Piano"}));
    // Only the hi-hat group: an empty group name and an unknown one give no group.
    EXPECT_EQ(groupTable, (std::vector<std::uint8_t>{2, 42, 46, 0xFF}));
    // 0x1000 + header + table: 16 pages, 129, one drumset, terminators and two programs of one entry each.
    EXPECT_EQ(firstInstrumentAddress, 0x1000u + 0xE8 + 16 + 129 + 3 + 3 + 4 + 4);
    // Stage 3 was reached, and the run fails only because the step after the loader is unscripted.
    EXPECT_EQ(job.stage.load(), 3);
    // The missing fake is named in the messages, which tells the next unscripted operation apart
    // from a real failure.
    EXPECT_NE(job.messages.text().find("writeProgramReport is not scripted in this test"), std::string::npos);
}

// configureSubsystems runs between reading the entries and stage 3, which makes it the hook for a
// request that lands while the entries are read.
TEST_F(PipelineDriverStage3Test, AbortDuringTheEntriesTakesEffectWhenStage3Starts) {
    stages.configureSubsystems = [this](PipelineContext&, std::string_view keyword) {
        // The keyword passed on is the bank's TargetFormat value.
        EXPECT_EQ(keyword, "SNDA");
        // Requested while the entries are read: stages 1 and 2 do not poll.
        job.abortRequested = true;
    };
    EXPECT_FALSE(compileKitAndPianos());
    EXPECT_TRUE(loaderCalled);
    // The request was neither lost nor acted on early: the loader is still called and sees it
    // through stopRequested.
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(job.stage.load(), 3);
    // All six registry entries exist, so reading the entries was not cut short by the request.
    EXPECT_EQ(registered.size(), 6u);
    EXPECT_NE(job.messages.text().find("Reading instrument definition ...\n"), std::string::npos);
    // The run stopped at the loader and never reached the later report that speaks of samples that
    // are not available.
    EXPECT_EQ(job.messages.text().find("not available"), std::string::npos);
}

// Setting the flag before runPipeline stands for a request made while the bank loaded.
TEST_F(PipelineDriverStage3Test, AbortRequestedBeforeTheSettingsIsStillHeard) {
    // Requested while the bank was loading: the driver keeps it and stops when stage 3 starts.
    job.abortRequested = true;
    EXPECT_FALSE(compileKitAndPianos());
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(job.stage.load(), 3);
    // The driver does not clear the request when it stops on it.
    EXPECT_TRUE(job.abortRequested.load());
}

// Which stale outputs are deleted depends on the settings of the run; every output begins as the
// text "old".
TEST_F(PipelineDriverStage3Test, StaleOutputsAreDeletedExceptTheMapThatIsRead) {
    for (const char* name : {"bank.bin", "bank.log", "bank_Midi.txt", "bank_Midi.tsv", "bank.map",
                             "bank_NDF2k.tsv", "bank_PartialMap.txt"})
        scratch.write(name, "old");
    // With SNDF, NAND 2k, separate binaries and parameters compiled, the binary, the two Midi
    // reports and the NAND report are deleted.
    EXPECT_FALSE(compileKitAndPianos(
        R"(TargetFormat="SNDF" TargetMemory="NAND 2k" SeparateBinaries="1" CompileParameters="1")"));
    for (const char* name : {"bank.bin", "bank_Midi.txt", "bank_Midi.tsv", "bank_NDF2k.tsv"})
        EXPECT_FALSE(exists(name)) << name;
    // The log of this run replaces the old one.
    EXPECT_NE(scratch.read("bank.log"), "old");
    // The map and the partial map survive this run.
    EXPECT_TRUE(exists("bank.map"));
    EXPECT_TRUE(exists("bank_PartialMap.txt"));

    scratch.write("bank.bin", "old");
    // With SNDD and samples only compiled, the map is deleted too, along with the rewritten
    // bank.bin.
    EXPECT_FALSE(compileKitAndPianos(R"(TargetFormat="SNDD" SeparateBinaries="1" CompileSamples="1")"));
    EXPECT_FALSE(exists("bank.map"));
    EXPECT_FALSE(exists("bank.bin"));
}

// The key is checked before stage 1, so an invalid key leaves the stage at 0 and the stale binary
// in place.
TEST_F(PipelineDriverStage3Test, ABadKeyStopsBeforeAnyFileIsTouched) {
    scratch.write("bank.bin", "old");
    EXPECT_FALSE(compileKitAndPianos(R"(TargetFormat="SNDF" Encryption="1" EncryptionKey="123")"));
    EXPECT_EQ(job.stage.load(), 0);
    EXPECT_FALSE(loaderCalled);
    EXPECT_TRUE(exists("bank.bin"));
    const std::string error = "Error: Encryption key must be 32 or 128 bits!\n";
    // The key error is the last text of the messages: nothing is added after it.
    EXPECT_EQ(job.messages.text().substr(job.messages.text().size() - error.size()), error);
}

// Without write permission on its directory a file cannot be unlinked, except by root, so the test
// cannot work as root.
TEST_F(PipelineDriverStage3Test, AnOutputThatCannotBeDeletedStopsStage1) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes files in read-only directories";
    // A read-only directory keeps the stale binary.
    scratch.write("bank.bin", "old");
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const bool result = compileKitAndPianos();
    // Write permission is restored right after the run, before any check, so the directory's
    // contents can be removed afterwards.
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(result);
    // Deleting stale outputs is stage 1; its failure names the file and stops before the loader.
    EXPECT_EQ(job.stage.load(), 1);
    EXPECT_NE(job.messages.text().find(scratch.file("bank.bin") + " can not be deleted. May be in used!\n"),
              std::string::npos);
    EXPECT_FALSE(loaderCalled);
}

// Every stage operation provided by a fake whose results a test sets; the bank has one instrument.
struct FullRun {
    FullRun() {
        scratch.write("inst/Piano.vti", "");
        stages.loadInstruments = [](PipelineContext&, std::uint32_t) { return 0; };
        stages.writeProgramReport = [this](PipelineContext&, const std::string& base) {
            calls.push_back("midi " + base);
        };
        // Writes the log itself, a header line and one line per load error, as the text the driver
        // appends to the messages.
        stages.writeLoadErrors = [this](PipelineContext& context, const std::string& path) {
            std::string text = "Instrument parsing - thing to modify\n";
            for (const std::string& error : context.registry.loadErrors)
                text += error + "\n";
            scratch.write("bank.log", text);
            calls.push_back("load errors " + path);
        };
        stages.countMissingSamples = [this](PipelineContext&) { return missingSamples; };
        stages.writeMissingSamples = [this](PipelineContext&, const std::string& path) {
            calls.push_back("missing " + path);
        };
        stages.readSampleMap = [](PipelineContext&) { return 0; };
        stages.writeReports = [this](PipelineContext&) { calls.push_back("reports"); };
        // The end address is all this fake sets; the other address queries answer 0.
        stages.computeSampleAddresses = [](PipelineContext& context) {
            context.settings.endAddress = 0x1000000;
        };
        stages.setUpImage = [](PipelineContext&) { return 0; };
        stages.sampleDataBytes = [this](PipelineContext&) { return sampleBytes; };
        stages.imageFreeBytes = [](PipelineContext&) { return std::uint64_t{0x100000}; };
        stages.oversizeSampleCount = [this](PipelineContext&) { return oversize; };
        stages.writeOversizeReport = [this](PipelineContext&, const std::string& path) {
            calls.push_back("excd " + path);
        };
        stages.reserveHeaderRoom = [this](PipelineContext&, int) { return headerFits; };
        stages.computedSampleStart = [](PipelineContext&) { return std::uint32_t{0}; };
        stages.instrumentPartSize = [](PipelineContext&) { return std::uint32_t{0}; };
        stages.buildSamplePart = [](PipelineContext&) { return 0; };
        stages.unplacedSampleCount = [this](PipelineContext&) { return unplaced; };
        stages.imageFreeSpace = [](PipelineContext&) { return std::uint64_t{0x20}; };
        stages.writeNotMapped = [this](PipelineContext&, const std::string& path) {
            calls.push_back("not mapped " + path);
        };
        stages.writePartialMap = [this](PipelineContext&, const std::string& path) {
            calls.push_back("partial " + path);
        };
        // A nonzero result stands for a NAND playback issue and stops the run at stage 7.
        stages.nandPlaybackCheck = [this](PipelineContext&, const std::string&) { return nandResult; };
        stages.writeSampleMap = [this](PipelineContext&, const std::string& path) {
            calls.push_back("map " + path);
        };
        // A result other than 0 or -1 also leaves a load error, which the driver puts into the log
        // with a leading tab.
        stages.buildInstrumentPart = [this](PipelineContext& context) {
            if (partResult != 0 && partResult != -1)
                context.registry.loadErrors.push_back("! there are 1 instruments not mapped !");
            return partResult;
        };
        stages.writeImageTables = [this](PipelineContext&) { calls.push_back("tables"); };
        // Only the file name of base + ".bin" is kept, so "bank" gives bank.bin and the
        // samples-only base gives bank_PCM.bin, both in the scratch root.
        stages.writeBinaries = [this](PipelineContext&, const std::string& base) {
            if (binaryResult == 0)
                scratch.write(std::filesystem::path(base + ".bin").filename().string(), "bin");
            return binaryResult;
        };
        stages.outputHints = [](PipelineContext&, std::uint64_t) { return std::vector<std::string>{}; };
        // Replaces the whole log with one line, so a successful run's log holds exactly "Soundbank
        // build OK.".
        stages.writeBuildOk = [this](PipelineContext&, const std::string& path) {
            scratch.write("bank.log", "Soundbank build OK.\n");
            calls.push_back("build ok " + path);
            return true;
        };
        stages.appendAllocationListing = [this](PipelineContext&, const std::string&) {
            calls.push_back("allocation");
            return true;
        };
        stages.appendSamplePathReport = [this](PipelineContext&, const std::string&) {
            calls.push_back("sample paths");
            return true;
        };
        // The driver calls this to take the binary away again when writing the log fails after it.
        stages.discardBinaries = [this](PipelineContext&) {
            calls.push_back("discard binaries");
            std::filesystem::remove(scratch.file("bank.bin"));
        };
        // Gives 100 + program: Piano is program 5, so its Size becomes 105.
        stages.compiledSize = [](PipelineContext&, int program, int) {
            return std::optional<int>(100 + program);
        };
    }

    // Size starts at "0", so a changed Size shows that the driver wrote back the compiled size.
    bool run(const std::string& attributes = R"(TargetFormat="SNDD" StartAddress="80000")") {
        const std::string path = scratch.write(
            "bank.vtb",
            "<soundbank Version=\"1.05\" " + attributes +
                R"(><InstrumentList><Instrument Name="Piano" Path="inst" Active="1" Program="5" Variation="0" Size="0"/>)"
                "</InstrumentList><DrumsetList/></soundbank>");
        EXPECT_TRUE(bank.load(path));
        job.takeTargetFormatFromBank();
        test::ScriptedStages scripted(stages);
        return runPipeline(job, false, scripted);
    }

    [[nodiscard]] bool exists(const std::string& name) const {
        return std::filesystem::exists(scratch.file(name));
    }

    // The size test comes first because substr would throw std::out_of_range when the text is
    // longer than the messages.
    [[nodiscard]] bool messagesEndWith(const std::string& text) const {
        return job.messages.text().size() >= text.size() &&
               job.messages.text().substr(job.messages.text().size() - text.size()) == text;
    }

    test::ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank{drumset};
    CompileJob job{bank, drumset};
    test::StageScript stages;
    std::vector<std::string> calls;
    int missingSamples = 0;
    std::uint64_t sampleBytes = 0x1000;
    int oversize = 0;
    bool headerFits = true;
    int unplaced = 0;
    int nandResult = 0;
    int partResult = 0;
    int binaryResult = 0;
};

// A stale bank_excd.txt is deleted even though this run reports no oversize sample.
TEST(PipelineDriverFullRunTest, ASuccessfulRunWritesTheBinaryAndUpdatesTheSizes) {
    FullRun r;
    r.scratch.write("bank_excd.txt", "stale");
    EXPECT_TRUE(r.run());
    // Stage 10 and progress 1.0 mark a run that went to the end.
    EXPECT_EQ(r.job.stage.load(), 10);
    EXPECT_EQ(r.job.progress.load(), 1.0);
    EXPECT_TRUE(r.exists("bank.bin"));
    EXPECT_FALSE(r.exists("bank_excd.txt"));
    EXPECT_EQ(r.scratch.read("bank.log"), "Soundbank build OK.\n");
    const std::string base = r.scratch.file("bank");
    // The reports step runs twice, once before and once after the sample map is written.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"midi " + base + "_Midi", "reports", "map " + base + ".map",
                                                 "reports", "tables", "build ok " + base + ".log",
                                                 "allocation", "sample paths"}));
    EXPECT_TRUE(r.messagesEndWith("Generating soundbank ...\nCompilation done."));
    EXPECT_EQ(r.bank.entryAttribute("InstrumentList", 0, "Size"), "105");
}

// An oversize sample counts as one consistency error and is logged, yet the run still returns true
// and writes the binary.
TEST(PipelineDriverFullRunTest, AnOversizeSampleIsLoggedButTheBankIsBuilt) {
    FullRun r;
    r.oversize = 1;
    EXPECT_TRUE(r.run());
    const std::string log = withoutCarriageReturns(r.scratch.read("bank.log"));
    EXPECT_NE(
        log.find(
            "\n1 error during consistency check process\n------\nWarning: Some sample data has a size more "
            "than 0x01000000. Be aware! (look at " +
            r.scratch.file("bank") + "_excd.txt file)\n"),
        std::string::npos);
    EXPECT_TRUE(r.exists("bank.bin"));
}

// Samples alone are written under the "_PCM" base name, so no bank.bin appears.
TEST(PipelineDriverFullRunTest, SamplesOnlyAreWrittenUnderThePcmName) {
    FullRun r;
    EXPECT_TRUE(r.run(R"(TargetFormat="SNDD" SeparateBinaries="1" CompileSamples="1")"));
    EXPECT_TRUE(r.exists("bank_PCM.bin"));
    EXPECT_FALSE(r.exists("bank.bin"));
}

// Each case makes one fake report a stop and names the stage the run must end on: for example
// sampleBytes 0x200000 exceeds the 0x100000 free bytes at stage 4, and partResult 0xBAD2 is logged
// as code BAD2 at stage 8.
TEST(PipelineDriverFullRunTest, StopPaths) {
    struct Case {
        const char* name;
        std::function<void(FullRun&)> arrange;
        int stage;
        std::string messageEnd;
        std::string logIssue;
    };
    // Every run works in a scratch directory of its own: @BASE@ stands for its bank's base name.
    const Case cases[] = {
        {"load errors",
         [](auto& t) {
             // The loader itself succeeds; the error it leaves in the registry stops the run at
             // stage 3 with the log that writeLoadErrors wrote.
             t.stages.loadInstruments = [](PipelineContext& c, std::uint32_t) {
                 c.registry.loadErrors.push_back("bad file");
                 return 0;
             };
         },
         3, "Error encountered!\n\nInstrument parsing - thing to modify\nbad file\n", ""},
        {"abort while loading",
         [](auto& t) { t.stages.loadInstruments = [](PipelineContext&, std::uint32_t) { return -1; }; }, 3,
         "Reading instrument definition ...\n", ""},
        {"missing samples", [](auto& t) { t.missingSamples = 2; }, 3, "",
         "Some samples are not available! (Look at file @BASE@_Missing.txt)."},
        {"image too small", [](auto& t) { t.sampleBytes = 0x200000; }, 4, "",
         "Mistake: Not enough memory space to only fit the 0x200000 bytes length of sample data in the "
         "specified 0x100000 bytes free space!"},
        {"no room for the header", [](auto& t) { t.headerFits = false; }, 5, "",
         "FATAL ERROR - not enough space at 0x80000 to put header (0xE8) and Midi Mapping Table (0xC8)- "
         "ABORT"},
        {"unplaced samples", [](auto& t) { t.unplaced = 3; }, 7, "",
         "Not enough free space (0x20 left) - some samples (3) are not mapped!\n  (check file "
         "@BASE@_NotMapped.txt)"},
        {"NAND playback issue", [](auto& t) { t.nandResult = 2; }, 7, "",
         "NandFlash playback issue! Please check at  report file."},
        {"instrument part error", [](auto& t) { t.partResult = 0xBAD2; }, 8, "",
         "\t! there are 1 instruments not mapped !\nFATAL ERROR (code BAD2) - error during instrument "
         "compilation!"},
        {"binary not writable", [](auto& t) { t.binaryResult = 17; }, 9,
         "Soundbank result file @BASE@.bin: access issue detected!", ""},
        {"abort while writing", [](auto& t) { t.binaryResult = -1; }, 9, "Generating soundbank ...\n", ""},
        // The soundbank is written before the log; a log that cannot be written takes it away again.
        {"log not writable",
         [](auto& t) { t.stages.writeBuildOk = [](PipelineContext&, const std::string&) { return false; }; }, 9,
         "The log file @BASE@.log could not be written.\n", ""},
        {"allocation listing not appended",
         [](auto& t) {
             // Fails after the build-OK log was written, so the run must still report the log as
             // unwritten and lose its binary.
             t.stages.appendAllocationListing = [](PipelineContext&, const std::string&) { return false; };
         },
         9, "The log file @BASE@.log could not be written.\n", ""},
        {"sample paths not appended",
         [](auto& t) {
             // The last log step failing counts the same as the first: no binary and the same
             // message.
             t.stages.appendSamplePathReport = [](PipelineContext&, const std::string&) { return false; };
         },
         9, "The log file @BASE@.log could not be written.\n", ""},
    };
    for (const Case& c : cases) {
        // Puts the case name on every failure inside the loop, since all cases share the same
        // checks.
        SCOPED_TRACE(c.name);
        // A fresh FullRun gives each case its own directory and fake state, so no output from one
        // case can satisfy the checks of another.
        FullRun fresh;
        c.arrange(fresh);
        const auto withBase = [&fresh](std::string text) {
            const std::size_t at = text.find("@BASE@");
            // Replaces only the first "@BASE@", six characters long, which is enough because each
            // expected text holds at most one.
            return at == std::string::npos ? text : text.replace(at, 6, fresh.scratch.file("bank"));
        };
        EXPECT_FALSE(fresh.run());
        EXPECT_EQ(fresh.job.stage.load(), c.stage);
        // Every stop, including the late log failures, must leave no bank.bin behind.
        EXPECT_FALSE(fresh.exists("bank.bin"));
        // An empty messageEnd skips this check; those cases are judged by the log instead.
        if (!c.messageEnd.empty()) {
            EXPECT_TRUE(fresh.messagesEndWith(withBase(c.messageEnd))) << fresh.job.messages.text();
        }
        if (!c.logIssue.empty()) {
            const std::string log = withoutCarriageReturns(fresh.scratch.read("bank.log"));
            // The issue must appear under a heading ending in " during consistency check process",
            // whatever count of issues that heading gives.
            EXPECT_NE(log.find(" during consistency check process\n------\n" + withBase(c.logIssue) + "\n"),
                      std::string::npos)
                << log;
            // The message text ends with the whole log.
            EXPECT_TRUE(fresh.messagesEndWith("\n\n" + fresh.scratch.read("bank.log"))) << fresh.job.messages.text();
        }
    }
}

} // namespace
} // namespace vtb

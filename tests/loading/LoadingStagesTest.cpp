#include "compiler/stages/LoadingStages.h"

#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "compiler/CompileJob.h"
#include "compiler/PipelineDriver.h"
#include "compiler/image/InstrumentPart.h"
#include "compiler/stages/SessionDefinitionCompiler.h"

#include "loading/LoadingTestSupport.h"
#include "support/PipelineContextObjects.h"
#include "support/ScratchDirectory.h"
#include "support/ScriptedStages.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vtb {
namespace {

struct EntryState {
    bool drumset = false;
    bool loaded = false;
    int size = 0;
    int page = 0;
    // Size of the definition compiled again as the instrument part compiles it.
    int definitionWords = -1;
};

// Runs the pipeline over a copy of the demo bank with the loading stages and records, right after
// stage 3, what it left in the registry.
class DemoBankTest : public ::testing::Test {
  protected:
    DemoBankTest() {
        std::filesystem::copy(VTB_SOURCE_DIR "/examples/demo", scratch.file("demo"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        const std::string command =
            std::string(VTB_DEMO_SAMPLES_TOOL) + " '" + scratch.file("demo/samples") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    bool compile() {
        EXPECT_TRUE(bank.load(scratch.file("demo/demo.vtb")));
        job.takeTargetFormatFromBank();
        // The loading operations of the compiler; every later operation is left out.
        test::StageScript stages;
        stages.configureSubsystems = [this](PipelineContext&, std::string_view keyword) {
            loading.configure(keyword);
        };
        stages.writeLoadErrors = [](PipelineContext& context, const std::string& path) {
            LoadingStages::writeLoadErrors(context, path);
        };
        // Stage 3 writes the program report before it looks at the load errors; its content is not
        // what these tests are about.
        stages.writeProgramReport = [](PipelineContext&, const std::string&) {};
        stages.loadInstruments = [&](PipelineContext& context, std::uint32_t first) {
            const int result = loading.loadInstruments(context, first);
            progressAfterLoading = job.progress.load();
            loadErrors = context.registry.loadErrors;
            const std::unique_ptr<DefinitionCompiler> compiler = loading.definitionCompiler(context);
            for (int index = 0; index < context.registry.count(); ++index) {
                const RegistryEntry& entry = context.registry.entry(index);
                EntryState& state = entries[entry.name];
                state = {entry.isDrumset(), entry.loaded, entry.size, entry.pageEstimate};
                std::vector<std::uint16_t> words;
                if (!entry.isDrumset() &&
                    compiler->compileDefinition(entry, first, words) == DefinitionOutcome::compiled)
                    state.definitionWords = static_cast<int>(words.size());
            }
            return result;
        };
        test::ScriptedStages scripted(stages);
        return runPipeline(job, false, scripted);
    }

    test::ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank{drumset};
    CompileJob job{bank, drumset};
    LoadingStages loading;
    LoadingSession* session = &loading.session();
    std::map<std::string, EntryState> entries;
    std::vector<std::string> loadErrors;
    double progressAfterLoading = -1;
};

TEST_F(DemoBankTest, StageThreeLoadsAndSizesEveryInstrument) {
    // The pipeline stops at the first later stage this test does not provide.
    EXPECT_FALSE(compile());

    EXPECT_TRUE(loadErrors.empty());
    const std::vector<std::string> instruments{"SineLead", "SawPad",      "SquareBass", "Kick",
                                               "Snare",    "HiHatClosed", "HiHatOpen"};
    ASSERT_EQ(entries.size(), instruments.size() + 1);
    for (const std::string& name : instruments) {
        SCOPED_TRACE(name);
        const EntryState& state = entries[name];
        EXPECT_TRUE(state.loaded);
        EXPECT_GT(state.size, 0);
        EXPECT_EQ(state.definitionWords, state.size);
        // The part starts at 0x80000 + 0xE8 + the mapping table and is far from a page end.
        EXPECT_EQ(state.page, 8);
    }
    EXPECT_TRUE(entries["DemoKit"].drumset);
    EXPECT_EQ(entries["DemoKit"].page, 8);
    // Seven instrument entries of eight.
    EXPECT_DOUBLE_EQ(progressAfterLoading, (7.0 / 8.0 + 2.0) / 5.0);

    // Each instrument names its sample relative to its own directory.
    EXPECT_EQ(session->pool.size(), 7);
    for (int index = 0; index < session->pool.size(); ++index)
        EXPECT_TRUE(session->pool.record(index).properties.fileExists)
            << session->pool.record(index).properties.path;
    EXPECT_GE(session->pool.findSample(scratch.file("demo/samples/kick.wav")), 0);
    EXPECT_EQ(session->record.instrumentCount() + session->record.drumCount(), 7);
    EXPECT_EQ(session->targetFormat(), "SNDF");
}

TEST_F(DemoBankTest, UnreadableInstrumentIsALoadErrorInTheLog) {
    scratch.write("demo/drums/Snare.vti", "<instrument Version=\"2.03\"><Layer>");

    EXPECT_FALSE(compile());

    const std::string expected =
        std::string("'").append(scratch.file("demo/drums")).append("/Snare' - Error while loading instrument .vti");
    const std::string reason =
        "XML error in " + scratch.file("demo/drums") + "/Snare.vti, line 1, column 34: Start-end tags mismatch";
    EXPECT_EQ(loadErrors, (std::vector<std::string>{expected, reason}));
    EXPECT_FALSE(entries["Snare"].loaded);
    EXPECT_EQ(entries["Snare"].size, 0);
    EXPECT_TRUE(entries["Kick"].loaded);
    EXPECT_NE(scratch.read("demo/demo.log").find(expected), std::string::npos);
    EXPECT_NE(job.messages.text().find("Error encountered!"), std::string::npos) << job.messages.text();
}

// The instrument part's compiler polls the abort between the splits of the instrument it compiles.
class DefinitionCompilerAbortTest : public ::testing::Test, protected test::PipelineContextObjects {};

TEST_F(DefinitionCompilerAbortTest, AbortInsideAnInstrumentStopsItsCompilation) {
    scratch.write("lib/samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
    scratch.write("lib/Big.vti", test::manySplitInstrument(4, 100, "samples", "Tone.wav"));
    LoadingStages loading;
    loading.configure("SNDF");
    const RegistryEntry& big =
        registry.registerInstrument("Big", "Big", directories.add(scratch.file("lib")), -1);

    int polls = 0;
    context.stopRequested = [&polls] { return ++polls >= 5; };
    std::vector<std::uint16_t> words{1, 2, 3};
    EXPECT_EQ(loading.definitionCompiler(context)->compileDefinition(big, 0x100000, words),
              DefinitionOutcome::stopped);
    EXPECT_LT(polls, 10);
    EXPECT_TRUE(words.empty());

    polls = 0;
    context.stopRequested = [&polls] { return ++polls < 0; };
    EXPECT_EQ(loading.definitionCompiler(context)->compileDefinition(big, 0x100000, words),
              DefinitionOutcome::compiled);
    EXPECT_GT(polls, 400);
    EXPECT_GT(words.size(), 400u);
}


// The instrument part asks for each instrument twice (where it might go, then where it goes) and for
// drum instruments again out of order. A second session compiles the instrument after the one asked for
// meanwhile; the definitions are the same as when the session compiles every one itself.
class SessionDefinitionCompilerTest : public ::testing::Test, protected test::PipelineContextObjects {
  protected:
    SessionDefinitionCompilerTest() {
        scratch.write("lib/samples/Tone.wav", test::silentPcm16Wav(200, {}, 48000));
        scratch.write("lib/samples/Other.wav", test::silentPcm16Wav(300, {}, 44100));
        const int directory = directories.add(scratch.file("lib"));
        TuningRecord tuning;
        tuning.coarseTune = 3;
        tuning.volume = -6;
        const int tuned = tunings.add(tuning);
        for (int index = 0; index < 7; ++index) {
            const std::string name = "I" + std::to_string(index);
            std::string layers;
            for (int layer = 0; layer <= index % 3; ++layer)
                layers += test::layerXml(test::sampleSplitXml("samples", index % 2 == 0 ? "Tone.wav" : "Other.wav",
                                                              1, 40 + index) +
                                         test::sampleSplitXml("samples", "Other.wav", 41 + index, 127));
            scratch.write("lib/" + name + ".vti", test::instrumentXml(layers));
            (void)registry.registerInstrument(name, name, directory, index == 3 ? tuned : -1);
        }
        loading.configure("SNDF");
        EXPECT_EQ(loading.loadInstruments(context, 0x80000), 0);
        // Loaded in stage 3, unreadable since: neither session can load it.
        scratch.write("lib/I5.vti", "<instrument Version=\"2.03\"><Layer>");
    }

    struct Asked {
        DefinitionOutcome outcome;
        std::vector<std::uint16_t> words;
        friend bool operator==(const Asked&, const Asked&) = default;
    };

    std::vector<Asked> askInPartOrder(bool helper) {
        SessionDefinitionCompiler compiler(loading.session(), registry, directories, tunings, context.stopRequested,
                                           helper);
        std::vector<Asked> asked;
        const auto ask = [&](int index, std::uint32_t address) {
            Asked answer{DefinitionOutcome::notLoaded, {9, 9}};
            answer.outcome = compiler.compileDefinition(registry.entry(index), address, answer.words);
            asked.push_back(std::move(answer));
        };
        for (int index = 0; index < registry.count(); ++index) {
            ask(index, 0x90000 + 0x100 * static_cast<std::uint32_t>(index));
            ask(index, 0x91234 + 0x100 * static_cast<std::uint32_t>(index));
            if (index == 4) {
                ask(1, 0x95000);
                ask(3, 0x95100);
            }
        }
        return asked;
    }

    LoadingStages loading;
};

TEST_F(SessionDefinitionCompilerTest, TheHelperGivesTheDefinitionsTheSessionGives) {
    const std::vector<Asked> alone = askInPartOrder(false);
    const std::vector<Asked> helped = askInPartOrder(true);
    ASSERT_EQ(alone.size(), 16u);
    EXPECT_TRUE(helped == alone);
    for (std::size_t index = 0; index < alone.size(); ++index) {
        const bool unreadable = index == 12 || index == 13;
        EXPECT_EQ(alone[index].outcome, unreadable ? DefinitionOutcome::notLoaded : DefinitionOutcome::compiled)
            << index;
        EXPECT_EQ(alone[index].words.empty(), unreadable) << index;
    }
    // The addresses reach the words: the two places of one instrument give different words.
    EXPECT_NE(alone[0].words, alone[1].words);
    // Loading again for the part entered no sample twice.
    EXPECT_EQ(loading.session().pool.size(), 2);
}

// The part asks again where the definition goes, mostly the address it was measured at: the answer is the
// one for that entry and that address.
TEST_F(SessionDefinitionCompilerTest, AskingAgainGivesTheWordsOfThatEntryAndAddress) {
    const auto askOnce = [this](int index, std::uint32_t address) {
        SessionDefinitionCompiler fresh(loading.session(), registry, directories, tunings, context.stopRequested,
                                        false);
        std::vector<std::uint16_t> words;
        EXPECT_EQ(fresh.compileDefinition(registry.entry(index), address, words), DefinitionOutcome::compiled);
        return words;
    };
    const std::vector<std::uint16_t> firstAtA = askOnce(0, 0x90000);
    const std::vector<std::uint16_t> firstAtB = askOnce(0, 0x91234);
    const std::vector<std::uint16_t> secondAtA = askOnce(1, 0x90000);
    ASSERT_NE(firstAtA, firstAtB);
    ASSERT_NE(firstAtA, secondAtA);

    SessionDefinitionCompiler compiler(loading.session(), registry, directories, tunings, context.stopRequested);
    std::vector<std::uint16_t> words;
    const auto ask = [&](int index, std::uint32_t address) {
        words.assign(3, 9);
        return compiler.compileDefinition(registry.entry(index), address, words);
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ask(0, 0x90000), DefinitionOutcome::compiled);
        EXPECT_EQ(words, firstAtA);
    }
    ASSERT_EQ(ask(0, 0x91234), DefinitionOutcome::compiled);
    EXPECT_EQ(words, firstAtB);
    ASSERT_EQ(ask(0, 0x90000), DefinitionOutcome::compiled);
    EXPECT_EQ(words, firstAtA);
    ASSERT_EQ(ask(1, 0x90000), DefinitionOutcome::compiled);
    EXPECT_EQ(words, secondAtA);
    // An instrument that cannot be loaded stays so when asked again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ask(5, 0x90000), DefinitionOutcome::notLoaded);
        EXPECT_TRUE(words.empty());
    }
}

TEST_F(SessionDefinitionCompilerTest, AStopWhileTheHelpersInstrumentIsAwaitedStopsIt) {
    scratch.write("lib/I1.vti", test::manySplitInstrument(4, 100, "samples", "Tone.wav"));
    std::atomic<bool> stopping = false;
    context.stopRequested = [&stopping] { return stopping.load(); };
    SessionDefinitionCompiler compiler(loading.session(), registry, directories, tunings, context.stopRequested);
    std::vector<std::uint16_t> words;
    ASSERT_EQ(compiler.compileDefinition(registry.entry(0), 0x90000, words), DefinitionOutcome::compiled);
    // The helper has had the time of one small instrument for its 400 splits.
    stopping = true;
    EXPECT_EQ(compiler.compileDefinition(registry.entry(1), 0x90100, words), DefinitionOutcome::stopped);
    EXPECT_TRUE(words.empty());
}

} // namespace
} // namespace vtb

// A session leaves the compiler behind while it loads and adapts an instrument and compiles the document
// whole afterwards. That must give exactly what following the document from the load on gives: the same
// words, the same adapted document and the same adaptation report, also when the adaptation rewrites
// the instrument for another chip, when the instrument was moved since it was saved and when a tuning
// is applied after the load.

#include "compiler/loading/LoadingSession.h"

#include "bank/TuningList.h"
#include "bench/VariedInstrumentBank.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vtb {
namespace {

struct Compiled {
    bool loaded = false;
    std::vector<std::uint16_t> words;
    std::string document;
    std::string details;
    bool modified = false;
};

Compiled loadAndCompile(LoadingSession& session, const std::string& name, const std::string& directory,
                        const TuningRecord* tuning) {
    Compiled compiled;
    compiled.loaded = session.loadInstrumentFile(name, directory, directory, false);
    if (!compiled.loaded)
        return compiled;
    compiled.details = session.conversionReport().details;
    if (tuning != nullptr)
        session.applyTuning(*tuning);
    (void)session.compileInstrument(&compiled.words, 0x1234);
    compiled.document = session.document.toXmlText();
    compiled.modified = session.document.modified();
    return compiled;
}

// The saved "Path" of every other instrument names where it used to be, so that loading it rewrites
// its sample paths.
void moveEveryOtherInstrument(const bench::VariedBank& bank) {
    for (std::size_t i = 0; i < bank.instruments.size(); i += 2) {
        const auto& [name, directory] = bank.instruments[i];
        const std::string file = directory + "/" + name + ".vti";
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The root element comes first: its "Path" is the first one.
        const std::size_t path = text.find(" Path=\"");
        ASSERT_NE(path, std::string::npos) << file;
        const std::size_t end = text.find('"', path + 7);
        text.replace(path, end + 1 - path, " Path=\"C:\\Old\\Bank\\instruments\"");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
}

struct Designed {
    const char* designFormat;
    const char* targetFormat;
};

class DeferredCompile : public ::testing::TestWithParam<Designed> {};

TEST_P(DeferredCompile, GivesWhatFollowingTheLoadGives) {
    test::ScratchDirectory scratch;
    bench::VariedBankShape shape;
    shape.format = GetParam().designFormat;
    shape.instruments = 24;
    shape.drumKeys = 4;
    shape.samples = 8;
    shape.sampleBytes = 16 * 1024;
    const bench::VariedBank bank = bench::writeVariedBank(scratch.path(), shape);
    moveEveryOtherInstrument(bank);

    LoadingSession deferred;
    LoadingSession following;
    following.document.deferCompilerOnLoad(false);
    for (LoadingSession* session : {&deferred, &following})
        session->beginCompilation(GetParam().targetFormat);

    TuningRecord tuning;
    tuning.coarseTune = 2;
    tuning.fineTune = -13;
    tuning.volume = -3;
    int index = 0;
    for (const auto& [name, directory] : bank.instruments) {
        const TuningRecord* tuned = (index++ % 3 == 1) ? &tuning : nullptr;
        const Compiled fromDeferred = loadAndCompile(deferred, name, directory, tuned);
        const Compiled fromFollowing = loadAndCompile(following, name, directory, tuned);
        ASSERT_TRUE(fromFollowing.loaded) << name;
        EXPECT_EQ(fromDeferred.loaded, fromFollowing.loaded) << name;
        EXPECT_EQ(fromDeferred.words, fromFollowing.words) << name;
        EXPECT_EQ(fromDeferred.document, fromFollowing.document) << name;
        EXPECT_EQ(fromDeferred.details, fromFollowing.details) << name;
        EXPECT_EQ(fromDeferred.modified, fromFollowing.modified) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(DesignAndTarget, DeferredCompile,
                         ::testing::Values(Designed{"SNDF", "SNDF"}, Designed{"SNDF", "SNDA"},
                                           Designed{"SNDF", "SNDB"}, Designed{"SNDF", "SNDD"},
                                           Designed{"SNDA", "SNDF"}, Designed{"SNDB", "SNDC"}),
                         [](const ::testing::TestParamInfo<Designed>& info) {
                             return std::string(info.param.designFormat) + "To" + info.param.targetFormat;
                         });

} // namespace
} // namespace vtb

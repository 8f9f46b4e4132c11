/*
 * Tests loadInstrument against instrument files written into a scratch directory. The fixture
 * links a compiler that counts compiles and an adaptation that records each requested target
 * format to the document, and it writes one sample, so only the second split's sample can be
 * missing. The tests cover a good load with its selection restored, the cases that leave the
 * document marked modified, a selection out of range, paths that cannot be opened, which leave the
 * document unchanged, and files that cannot be read, which reset it to one empty layer.
 */
#include "InstrumentTestSupport.h"

#include "instrument/InstrumentLoading.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Adaptation whose outcome each test sets: adaptToTarget records the format it is asked for and
// returns `result`, and removedLayersOrSplits reports `removed`.
class RecordingAdaptation : public InstrumentAdaptation {
  public:
    bool result = true;
    bool removed = false;
    std::vector<std::string> targets;

    bool adaptToTarget(InstrumentDocument&, std::string_view targetFormat) override {
        targets.emplace_back(targetFormat);
        return result;
    }
    bool removedLayersOrSplits() const override { return removed; }
};

class LoadInstrumentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        document.linkCompiler(&compiler);
        document.linkAdaptation(&adaptation);
        // The compiler's target differs from the file's own TargetFormat ("SNDF"), so the first
        // test can tell which of the two reached the adaptation.
        compiler.target = "SNDD";
        // Only a.wav exists, so a split naming any other sample cannot find it.
        scratch.write("Samples/a.wav", "RIFF");
    }
    // An instrument with two sample splits that selects split 1 of layer 0.
    std::string writeInstrument(const std::string& name, const std::string& secondSample,
                                const std::string& selection = "CurrentLayer=\"0\" CurrentSplit=\"1\"") {
        // The selection goes into the root tag and secondSample into the second split's Wave. The
        // layer holds two splits and then four keyboard tables, and the root ends with three more
        // elements, matching the positions the layout functions expect.
        return scratch.write(name, R"(<?xml version="1.0" encoding="UTF-8"?>
<instrument Version="2.03" TargetFormat="SNDF" )" +
                                       selection +
                                       R"(>
  <Layer>
    <Split Algorithm="Sample" StartNote="1" EndNote="60"><Wave SampleName="a.wav" SamplePath="Samples"/></Split>
    <Split Algorithm="Sample" StartNote="61" EndNote="127"><Wave SampleName=")" +
                                       secondSample + R"(" SamplePath="Samples"/></Split>
    <KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/>
  </Layer>
  <TuningTable/><AutoSampleVariation/><FXRack/>
</instrument>)");
    }

    test::ScratchDirectory scratch;
    test::RecordingCompiler compiler;
    RecordingAdaptation adaptation;
    InstrumentDocument document;
    std::string message;
};

TEST_F(LoadInstrumentTest, ReadableFileIsLoadedAdaptedAndSelected) {
    const std::string file = writeInstrument("piano.vti", "a.wav");
    // An empty target format makes the load use the compiler's target, so the adaptation is asked
    // for "SNDD".
    ASSERT_TRUE(loadInstrument(document, file, "", message)) << message;
    EXPECT_EQ(document.splitCount(0), 2);
    EXPECT_EQ(adaptation.targets, (std::vector<std::string>{"SNDD"}));
    // CurrentLayer 0 and CurrentSplit 1 in the file select the second split of the first layer.
    EXPECT_EQ(document.currentSplit(), document.split(0, 1));
    EXPECT_FALSE(document.modified());
    // An empty "Path" counts as the file's own directory: nothing moved, nothing rewritten.
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "Path"), "");
    EXPECT_EQ(compiler.compiled, 1);

    // With ownTargetFormat the adaptation is asked for the file's own format instead.
    ASSERT_TRUE(loadInstrument(document, file, ownTargetFormat, message));
    EXPECT_EQ(adaptation.targets.back(), "SNDF");
}

TEST_F(LoadInstrumentTest, MissingSampleOrAdaptationMarksTheDocumentModified) {
    ASSERT_TRUE(loadInstrument(document, writeInstrument("a.vti", "missing.wav"), "", message));
    EXPECT_TRUE(document.modified());

    // A failed adaptation that also reports removed splits must still leave the load succeeding,
    // but modified.
    adaptation.result = false;
    adaptation.removed = true;
    ASSERT_TRUE(loadInstrument(document, writeInstrument("b.vti", "a.wav"), "", message));
    EXPECT_TRUE(document.modified());
    EXPECT_EQ(compiler.compiled, 3); // the load, and again after splits were removed
}

TEST_F(LoadInstrumentTest, SelectionOutOfRangeSelectsNothing) {
    ASSERT_TRUE(loadInstrument(
        document, writeInstrument("a.vti", "a.wav", "CurrentLayer=\"0\" CurrentSplit=\"2\""), "", message));
    EXPECT_FALSE(document.currentSplit());
    // With nothing selected, both selection attributes read back as "-3".
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentLayer"), "-3");
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "CurrentSplit"), "-3");
}

TEST_F(LoadInstrumentTest, MissingFileLeavesTheDocumentAlone) {
    // A split is added first, so any change or reset by a failing load would show in the XML text.
    ASSERT_EQ(document.addSplit("Noise", 0, 1, -3), 0);
    const std::string before = document.toXmlText();
    // An empty path, a file that does not exist and a directory all must fail with a message.
    for (const std::string& path : {std::string(), scratch.file("none.vti"), scratch.path()}) {
        EXPECT_FALSE(loadInstrument(document, path, "", message)) << path;
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(document.toXmlText(), before);
    }
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

TEST_F(LoadInstrumentTest, UnreadableFileResetsTheDocument) {
    const std::pair<std::string, std::string> cases[] = {
        {"<instrument Version=\"2.03\">\n<Layer>\n</instrument>",
         "XML error in " + scratch.file("bad.vti") + ", line 3"},
        {"<instrument Version=\"2.04\"><Layer/></instrument>",
         "Instrument file " + scratch.file("bad.vti") + " has a version that cannot be read (\"2.04\")"},
        {"<instrument Version=\"2.03\"><Layer/><Layer>" + repeated("<Split/>", 128) + "</Layer></instrument>",
         "Instrument file " + scratch.file("bad.vti") + " has 128 splits in layer 2; a layer holds at most 127"},
    };
    for (const auto& [content, expectedStart] : cases) {
        // A split is added each round, so the reset to one empty layer is visible after every
        // failed load.
        ASSERT_EQ(document.addSplit("Noise", 0, 1, -3), 0);
        EXPECT_FALSE(loadInstrument(document, scratch.write("bad.vti", content), "", message));
        // Only the start is compared, so the message may carry more text after it.
        EXPECT_TRUE(message.starts_with(expectedStart)) << message;
        EXPECT_EQ(document.layerCount(), 1);
        EXPECT_EQ(document.splitCount(0), 0);
        EXPECT_FALSE(document.modified());
    }
}

} // namespace
} // namespace vtb

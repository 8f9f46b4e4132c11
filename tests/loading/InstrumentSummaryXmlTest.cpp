/*
 * Checks that summariseInstrument reads layers and splits from an instrument element tree and
 * keeps their Wave and Mixer attributes as text. Comments and the other children of a layer are
 * skipped. It then checks that a CompilationRecord given this summary takes its sample directory,
 * volume headroom and layer count from it.
 */
#include "compiler/loading/InstrumentSummaryXml.h"

#include "compiler/record/CompilationRecord.h"
#include "record/RecordTestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace vtb {
namespace {

using test::entryFor;

TEST(InstrumentSummaryTest, ReadsLayersAndSplitsFromTheElementTree) {
    const char* xml = R"(<instrument>
  <Layer>
    <Split StartNote="0" EndNote="59" MinVel="1" MaxVel="127" Algorithm="Sample">
      <Wave SamplePath="C:\s|pkg" SampleName="a.wav" Channel="Stereo" Bits="16" LoopType="Forward"
            SampleStart="0" LoopStart="10" LoopEnd="99"/>
      <Mixer Volume="-4.5"/>
    </Split>
    <!-- a comment is not a split -->
    <Split StartNote="60" EndNote="127" MinVel="1" MaxVel="127" Algorithm="FM">
      <Mixer Volume="-2"/>
    </Split>
    <KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/>
  </Layer>
  <Layer><KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/></Layer>
  <TuningTable/><AutoSampleVariation/><FXRack/>
</instrument>)";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml));
    const InstrumentSummary summary = summariseInstrument(document.document_element());
    ASSERT_EQ(summary.layers.size(), 2u);
    ASSERT_EQ(summary.layers[0].size(), 2u);
    // The second layer holds only keyboard tables, so it has no splits but still counts as a
    // layer, as layerCount 2 shows below.
    EXPECT_TRUE(summary.layers[1].empty());
    const InstrumentSummarySplit& sample = summary.layers[0][0];
    EXPECT_EQ(sample.endNote, "59");
    EXPECT_EQ(sample.samplePath, "C:\\s|pkg");
    EXPECT_EQ(sample.channel, "Stereo");
    EXPECT_EQ(sample.loopStart, "10");
    EXPECT_EQ(sample.mixerVolume, "-4.5");
    const InstrumentSummarySplit& fm = summary.layers[0][1];
    EXPECT_EQ(fm.algorithm, "FM");
    EXPECT_EQ(fm.sampleName, "");
    EXPECT_EQ(fm.mixerVolume, "-2");

    CompilationRecord table;
    table.setDocument(&summary);
    int source = 0;
    const RecordedEntry entry = entryFor(&source, "A", 0, 1, 0);
    ASSERT_EQ(table.addInstrument(&entry, false), 0);
    // The record keeps the directory only up to the '|', so "C:\s|pkg" gives "C:\s".
    EXPECT_EQ(table.sampleDirectories().text(0), "C:\\s");
    // 2.0 is the size of the louder mixer volume: -2 against -4.5.
    EXPECT_DOUBLE_EQ(table.instruments().front()->volumeHeadroom, 2.0);
    EXPECT_EQ(table.instruments().front()->layerCount, 2);
}

} // namespace
} // namespace vtb

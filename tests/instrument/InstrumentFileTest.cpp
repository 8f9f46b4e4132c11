/*
 * Tests how instrument files are read, loaded and saved. textPosition and describeParseError turn
 * a byte offset into a line and column for messages. parseInstrumentText and parseInstrumentFile
 * report failures through a message string. Loading keeps the first of each fixed element and caps
 * the layer count. saveInstrument writes exactly the text of toXmlText, which must survive a save,
 * load and save unchanged. Each file test works in its own ScratchDirectory.
 */
#include "InstrumentTestSupport.h"

#include "instrument/InstrumentDocument.h"
#include "instrument/InstrumentFile.h"
#include "platform/XmlPosition.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vtb {
namespace {

using test::childTags;
using test::loadText;

// Answers every sample-size query with 12345, so the Size written by saveInstrument is known in
// advance.
class FixedSizePool : public InstrumentSampleLink {
  public:
    std::uint64_t instrumentSampleBytes(const InstrumentDocument&) override { return 12345; }
};

TEST(XmlPositionTest, OffsetsBecomeLinesAndColumns) {
    struct Case {
        std::string_view text;
        std::size_t offset;
        std::size_t line;
        std::size_t column;
    };
    // Lines and columns count from 1, and columns count characters, not bytes. An offset inside a
    // multi-byte character gives that character's column, and an offset past the end is held to
    // the end.
    const Case cases[] = {
        {"abc", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"ab\ncd", 3, 2, 1},
        {"ab\ncd", 4, 2, 2},
        {"ab\r\ncd", 4, 2, 1}, // CR LF is one line end
        {"ab\rcd", 3, 2, 1},   // so is a lone CR
        {"\n\n\nx", 3, 4, 1},
        {"\xC3\xBC"
         "x",
         2, 1, 2}, // a two-byte character is one column
        {"\xC3\xBC"
         "x",
         1, 1, 1},        // inside that character
        {"ab", 99, 1, 3}, // past the end
    };
    for (const Case& c : cases) {
        const TextPosition position = textPosition(c.text, c.offset);
        EXPECT_EQ(position.line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ(position.column, c.column) << c.text << " @" << c.offset;
    }
    EXPECT_EQ(describeParseError("a.vti", "x\ny", 2, "Bad"), "a.vti, line 2, column 1: Bad");
}

TEST(InstrumentFileTest, ParseErrorNamesFileLineAndColumn) {
    pugi::xml_document parsed;
    std::string message;
    EXPECT_FALSE(parseInstrumentText("<instrument Version=\"2.03\">\n  <Layer>\n  </Layr>\n</instrument>\n",
                                     "piano.vti", parsed, message));
    EXPECT_TRUE(message.starts_with("XML error in piano.vti, line 3, column ")) << message;
    EXPECT_NE(message.find("Start-end tags mismatch"), std::string::npos) << message;

    // Empty, blank and control-byte inputs each fail with a message that names the file.
    for (std::string_view text :
         {std::string_view(""), std::string_view("   "), std::string_view("\x01\x02\x03")}) {
        EXPECT_FALSE(parseInstrumentText(text, "empty.vti", parsed, message));
        EXPECT_TRUE(message.starts_with("XML error in empty.vti")) << message;
    }
}

TEST(InstrumentFileTest, MissingFileAndDirectoryAreReported) {
    test::ScratchDirectory scratch;
    pugi::xml_document parsed;
    std::string message;
    // A missing file gives a fixed message with its path. A directory also fails, with a non-empty
    // message.
    EXPECT_FALSE(parseInstrumentFile(scratch.file("none.vti"), parsed, message));
    EXPECT_EQ(message, "Cannot read instrument file " + scratch.file("none.vti"));
    EXPECT_FALSE(parseInstrumentFile(scratch.path(), parsed, message));
    EXPECT_FALSE(message.empty());
}

TEST(InstrumentFileTest, DeeplyNestedDocumentsAreRefusedWithoutExhaustingTheStack) {
    // The depth counts the root, with depth-1 nested <a> elements below it. So 65 is one level too
    // deep, and the 64-level text below passes. 200000 levels must be refused without exhausting
    // the stack, and a refused parse leaves the document empty.
    for (int depth : {65, 200000}) {
        std::string text = "<instrument Version=\"2.03\">";
        for (int level = 1; level < depth; ++level)
            text += "<a>";
        for (int level = 1; level < depth; ++level)
            text += "</a>";
        text += "</instrument>";
        pugi::xml_document parsed;
        std::string message;
        EXPECT_FALSE(parseInstrumentText(text, "deep.vti", parsed, message)) << depth;
        EXPECT_EQ(message, "XML error in deep.vti: elements are nested deeper than 64 levels");
        EXPECT_FALSE(parsed.document_element());
    }
    std::string text = "<instrument Version=\"2.03\">";
    for (int level = 1; level < 64; ++level)
        text += "<a>";
    for (int level = 1; level < 64; ++level)
        text += "</a>";
    text += "</instrument>";
    pugi::xml_document parsed;
    std::string message;
    EXPECT_TRUE(parseInstrumentText(text, "deep.vti", parsed, message)) << message;
}

TEST(InstrumentFileTest, FirstFixedElementWinsAndLayersStopAt127) {
    InstrumentDocument document;
    // Of two TuningTable and two FXRack elements only the first of each is kept. The second Layer
    // stays where it stood among the fixed elements.
    ASSERT_EQ(loadText(document, R"(<instrument Version="2.03">
  <Layer Trigger="Note on"/>
  <TuningTable CurrentSegment="1"/><TuningTable CurrentSegment="2"/>
  <Layer Trigger="Note off"/>
  <AutoSampleVariation/><FXRack Configuration="Off"/><FXRack Configuration="Second"/>
</instrument>)"),
              0);
    EXPECT_EQ(childTags(document.root()),
              (std::vector<std::string>{"Layer", "TuningTable", "Layer", "AutoSampleVariation", "FXRack"}));
    EXPECT_EQ(document.getValue(-3, -3, "TuningTable", -3, "CurrentSegment"), "1");
    EXPECT_EQ(std::string(document.root().child("FXRack").attribute("Configuration").value()), "Off");

    // With 200 layers, layerCount stops at 127. The root keeps 130 children, all of them Layer
    // elements, so no FXRack is left.
    std::string many = "<instrument Version=\"2.03\">";
    for (int layer = 0; layer < 200; ++layer)
        many += "<Layer Index=\"" + std::to_string(layer) + "\"/>";
    many += "<TuningTable/><AutoSampleVariation/><FXRack/></instrument>";
    ASSERT_EQ(loadText(document, many), 0);
    EXPECT_EQ(document.layerCount(), 127);
    EXPECT_EQ(childTags(document.root()).size(), 130u);
    EXPECT_FALSE(document.root().child("FXRack"));
    EXPECT_EQ(document.getValue(126, -3, "", -3, "Index"), "126");
    // The last three copied layers stand where the fixed elements belong.
    EXPECT_EQ(std::string(document.root().last_child().attribute("Index").value()), "129");

    // Only elements are kept below the root, which is named as the document names it.
    ASSERT_EQ(loadText(document,
                       R"(<Instrument Version="2.03">text<Layer>inside</Layer><![CDATA[x]]></Instrument>)"),
              0);
    // Text and CDATA below the root are dropped, and the fixed elements are not added on load, so
    // only the Layer remains, keeping its own text.
    EXPECT_EQ(std::string(document.root().name()), "instrument");
    EXPECT_EQ(std::distance(document.root().begin(), document.root().end()), 1);
    EXPECT_EQ(std::string(document.root().first_child().text().get()), "inside");
}

TEST(InstrumentFileTest, LoadHandsTheTargetToACompilerWithoutOne) {
    const char* text =
        R"(<instrument Version="2.03" TargetFormat="SNDC"><Layer/><TuningTable/><AutoSampleVariation/><FXRack/></instrument>)";
    // An empty given target lets the file's SNDC reach the compiler; a given SNDB overrides it.
    // Each load compiles once.
    for (const auto& [given, expected] :
         std::vector<std::pair<std::string, std::string>>{{"", "SNDC"}, {"SNDB", "SNDB"}}) {
        test::RecordingCompiler compiler;
        InstrumentDocument document;
        document.linkCompiler(&compiler);
        ASSERT_EQ(loadText(document, text, given), 0);
        EXPECT_EQ(compiler.target, expected);
        EXPECT_EQ(compiler.compiled, 1);
    }
    // A compiler that already has a target keeps it.
    test::RecordingCompiler compiler;
    compiler.target = "SNDF";
    InstrumentDocument document;
    document.linkCompiler(&compiler);
    ASSERT_EQ(loadText(document, text, "SNDB"), 0);
    EXPECT_EQ(compiler.target, "SNDF");
}

// Builds an instrument that uses every kind of element and some awkward texts.
void fillRichInstrument(InstrumentDocument& document) {
    // Markup characters, quotes and UTF-8 in an attribute test the escaping on save.
    document.setValue(-3, -3, "", -3, "Comment", "Grand & \"concert\" <piano> 'ü' \xE2\x82\xAC");
    ASSERT_EQ(document.addLayer(1), 1);
    ASSERT_EQ(document.addSplit("Sample", 0, 1, 40), 0);
    ASSERT_EQ(document.addSplit("Noise", 0, 41, 80), 1);
    ASSERT_EQ(document.addSplit("FM", 1, 1, -3), 0);
    document.setValue(0, 0, "Wave", -3, "SampleName", "piano C4.wav");
    document.setValue(0, 0, "Wave", -3, "LoopStart", "1234.75");
    document.setValue(0, 0, "Envelope2", 1, "Level", "0.1");
    document.setValue(0, -3, "KbdTable2", 1, "Value", "-0.3333333333333333");
    // The FX slot is built with pugixml directly, so save and load must keep elements the document
    // never creates itself, and "1e-07" must stay as written.
    pugi::xml_node slot = document.root().child("FXRack").append_child("Slot");
    slot.append_attribute("SourceIndex") = "0";
    pugi::xml_node modulation = slot.append_child("Modulation");
    modulation.append_attribute("Type") = "Chorus";
    modulation.append_attribute("Rate") = "1e-07";
    // An attribute that is not among the defaults, holding a newline and a tab.
    document.setValue(-3, -3, "", -3, "Comment2", "line\nbreak\ttab");
}

TEST(InstrumentFileTest, SaveLoadSaveKeepsEveryAttribute) {
    test::ScratchDirectory scratch;
    InstrumentDocument original;
    fillRichInstrument(original);
    ASSERT_TRUE(original.modified());
    const std::string first = scratch.file("piano.vti");
    // Saving clears modified, sets Path to the containing directory, and leaves Size at N/A when
    // not asked for it.
    ASSERT_TRUE(original.saveInstrument(first, false));
    EXPECT_FALSE(original.modified());
    EXPECT_EQ(original.getValue(-3, -3, "", -3, "Path"), scratch.path());
    EXPECT_EQ(original.getValue(-3, -3, "", -3, "Size"), "N/A");

    const std::string written = scratch.read("piano.vti");
    EXPECT_TRUE(written.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << written.substr(0, 60);
    // The file is exactly toXmlText, starting with the XML declaration.
    EXPECT_EQ(written, original.toXmlText());

    pugi::xml_document parsed;
    std::string message;
    ASSERT_TRUE(parseInstrumentFile(first, parsed, message)) << message;
    InstrumentDocument reloaded;
    ASSERT_EQ(reloaded.loadDocument(std::move(parsed), ""), 0);
    // Reloading and saving again gives the same bytes, so no attribute or escape was lost.
    EXPECT_EQ(reloaded.toXmlText(), written);
    EXPECT_EQ(reloaded.getValue(-3, -3, "", -3, "Comment"), "Grand & \"concert\" <piano> 'ü' \xE2\x82\xAC");
    EXPECT_EQ(reloaded.getValue(-3, -3, "", -3, "Comment2"), "line\nbreak\ttab");
    EXPECT_EQ(reloaded.getValue(0, 0, "Wave", -3, "LoopStart"), "1234.75");

    ASSERT_TRUE(reloaded.saveInstrument(scratch.file("again.vti"), false));
    EXPECT_EQ(scratch.read("again.vti"), written);
    // No temporary files are left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        ++files;
    // Only the two saved files are in the directory.
    EXPECT_EQ(files, 2);
}

TEST(InstrumentFileTest, SaveWritesTheSampleSizeWhenAsked) {
    test::ScratchDirectory scratch;
    FixedSizePool pool;
    InstrumentDocument document;
    document.linkSamplePool(&pool);
    // Size is taken from the sample pool only when the second argument is true.
    ASSERT_TRUE(document.saveInstrument(scratch.file("a.vti"), false));
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "Size"), "N/A");
    ASSERT_TRUE(document.saveInstrument(scratch.file("a.vti"), true));
    EXPECT_EQ(document.getValue(-3, -3, "", -3, "Size"), "12345");
    EXPECT_NE(scratch.read("a.vti").find("Size=\"12345\""), std::string::npos);
}

TEST(InstrumentFileTest, FailedSaveReportsFalseAndKeepsModified) {
    test::ScratchDirectory scratch;
    InstrumentDocument document;
    ASSERT_EQ(document.addSplit("Sample", 0, 1, -3), 0);
    // Three saves fail: one into a missing parent directory, one onto a directory in the way, and
    // one to an empty path.
    EXPECT_FALSE(document.saveInstrument(scratch.file("missing/dir/a.vti"), false));
    EXPECT_TRUE(document.modified());
    std::filesystem::create_directory(scratch.file("taken.vti"));
    EXPECT_FALSE(document.saveInstrument(scratch.file("taken.vti"), false));
    // The directory in the way is left as it was.
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("taken.vti")));
    EXPECT_FALSE(document.saveInstrument("", false));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        ++files;
    // The only entry is the taken.vti directory; no partial file is left.
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace vtb

// The example bank's SawPad instrument replayed through the compiler the way the loader does it, and
// its words checked against values worked out by hand from the document.

#include "BlockTestSupport.h"
#include "XmlInstrument.h"

#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::compileDocument;
using test::hexWords;
using test::XmlInstrument;

TEST(ExampleInstrument, SawPadInSndf) {
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(VTB_SOURCE_DIR "/examples/demo/instruments/SawPad.vti"));
    const pugi::xml_node root = xml.document_element();
    XmlInstrument document(root);
    InstrumentCompiler compiler;
    ASSERT_TRUE(compiler.setTargetFormat("SNDF"));
    compileDocument(compiler, document, root);
    compiler.setBaseAddress(0x2000);

    // One split carrying EG(0) and Mod(0) only (no filter or pitch envelope, no level LFO, no tables):
    //   SplitHeader 6 | MA1(Fc) 2 | MA1(Vol) 4 (velocity curve from -96 dB to 0 dB) | MA2(Freq) 3 |
    //   MA2(Loop) 2 | MB(Start) 3 | MB(End|FxMix) 3 | MY(K) 0 | MY(Q) 1 | MY(FiltIn) 1 | MY(Mix) 1 |
    //   EG(0) 4 | Mod(0) 2 | PtrTab 12 = 44 words after a header of flags, layer word and definition.
    EXPECT_EQ(compiler.writeInstrument(true), 49);
    ASSERT_EQ(compiler.writeInstrument(false), 49);
    const auto words = compiler.instrumentWords();
    const auto slice = [&words](int first, int count) {
        return hexWords(words.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    };
    // flags LayerNb 1, KOffEG 1<<6 | layer: SplitNb 1 | definition: StartNote 0, MinVel 0 |
    // End, EndNote 127, MaxVel 127 | pointer 0x2000 + 5 + 2.
    EXPECT_EQ(slice(0, 5), "0140 0001 0000 FF7F 2007");
    // Split header: PtrTab at 0x2005 + 32; LegatoOffset 0 (40/40 - 1), low-pass (0) with 24 dB (3), forward
    // loop: Alg 3; EGNb 3<<5, ModNb 1<<3, KbdNb 4; EG0 at +26, Mod0 at +30; block counts.
    EXPECT_EQ(slice(5, 6), "0000 2025 036C 201F 2023 B5F0");
    // MA1(Fc): Filt 2<<10, LNb, EgNb 1<<2 | Frequency floor(sqrt(0.6) * 255 + 0.5) = 198 in 15:8 with
    // the straight curve's DynOffset 8 and DynSlope 8 (Dyn stays off: both Y factors are 1).
    EXPECT_EQ(slice(11, 2), "0814 C688");
    // MA1(Vol): Dyn 1<<12, EG, LNb, Out | Volume 255, DynOffset 8, DynSlope 8 |
    //           Straight curve 0, MaxDynModX 127<<7, MinDynModX 1 | MaxDynModY 255, MinDynModY 1.
    EXPECT_EQ(slice(13, 4), "1032 FF88 3F81 FF01");
    // EG(0): InitAmplitude 127 | (63, 99, 0) | (57, 99, 2) | (0, 70, 3).
    EXPECT_EQ(slice(5 + 26, 4), "7F00 1FE3 5CE3 6046");
    // MY(Mix): both levels 239 for -6 dB at the centre.
    EXPECT_EQ(slice(5 + 25, 1), "EFEF");
    // PtrTab: MY(Mix) 23 and MB(End|FxMix) 18 words after the algorithm word, Mod0 slot 0 + 1 + 1.
    EXPECT_EQ(slice(5 + 32, 12), "0017 0403 0012 0201 0000 0000 0000 0000 0000 0002 0000 0000");
}

TEST(ExampleInstrument, SawPadInSndb) {
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(VTB_SOURCE_DIR "/examples/demo/instruments/SawPad.vti"));
    const pugi::xml_node root = xml.document_element();
    XmlInstrument document(root);
    InstrumentCompiler compiler;
    ASSERT_TRUE(compiler.setTargetFormat("SNDB"));
    compileDocument(compiler, document, root);
    compiler.setBaseAddress(0x2000);

    // The legacy velocity scheme and the first-generation layouts:
    //   SplitHeader 5 | MA1(Fc) 2 | MA1(Vol) 2 | MA2(Freq) 3 | MA2(Loop) 3 | MB(Start) 3 | MB(End|FxMix) 3 |
    //   MY(K) 1 | MY(Q) 1 | MY(FiltIn) 1 | MY(Mix) 1 | EG(0) 4 | Mod(0) 2 | PtrTab 12 = 43 words after the
    //   single split definition.
    ASSERT_EQ(compiler.writeInstrument(false), 46);
    const auto words = compiler.instrumentWords();
    const auto slice = [&words](int first, int count) {
        return hexWords(words.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    };
    // Definition: End, EndNote 127, MaxVel 127; pointer 0x2000 + 3 + 1.
    EXPECT_EQ(slice(0, 3), "0000 FF7F 2004");
    // Header from word 1: PtrTab 0x2003 + 31 | Alg 3 as field 11, EGNb 3, ModNb 1, KbdNb 4 | EG0 at +25 |
    // Mod0 at +29 | block counts with MYNb 3.
    EXPECT_EQ(slice(3, 5), "2022 0B6C 201C 2020 B5EC");
    // MA1(Vol): VelOffset 0 switches dynamics on (Dyn 1<<12) with DynOffset 0 and DynSlope floor(4 + 0.5);
    // Volume 255 stored as floor(255 * 255 / 512 + 0.5) = 127 in 14:8.
    EXPECT_EQ(slice(3 + 7, 2), "1032 7F04");
    // MY(Mix): 239 on both sides as 31 - (16 >> 2) = 27: 27<<9 | 27<<4 | Mix.
    EXPECT_EQ(slice(3 + 24, 1), "37B1");
    // EG(0) as in SNDF.
    EXPECT_EQ(slice(3 + 25, 4), "7F00 1FE3 5CE3 6046");
    // PtrTab: 24 - 1 and 18 - 1 words after the algorithm word (word 1 of the area); Mod0 slot 2.
    EXPECT_EQ(slice(3 + 31, 12), "0017 0403 0011 0201 0000 0000 0000 0000 0000 0002 0000 0000");
}

} // namespace
} // namespace vtb

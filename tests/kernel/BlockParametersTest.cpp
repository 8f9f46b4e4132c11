// Parameter access by name and bit range, lazy packing, and loading words back into blocks.

#include "BlockTestSupport.h"

#include "kernel/BlockLog.h"
#include "kernel/EffectBlocks.h"
#include "kernel/EnvelopeBlocks.h"
#include "kernel/SignalBlocks.h"
#include "kernel/SplitBlocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::emittedHex;
using test::setAll;
using F = TargetFormat;

// Alg can be read whole, or through a "[high:low]" or "[bit]" suffix, and a write through a range
// replaces only those bits. With Alg at 2, setting bits 7:6 to 3 gives 3<<6 | 2 = 194, and setting
// bit 8 then adds 256 for 450.
TEST(ParameterNames, BitRangesReadAndWriteOnlyTheirBits) {
    SplitHeader header;
    EXPECT_TRUE(header.setParameter("Alg", 2));
    EXPECT_TRUE(header.setParameter("Alg[7:6]", 3));
    EXPECT_EQ(header.getParameter("Alg"), 194);
    EXPECT_EQ(header.getParameter("Alg[7:6]"), 3);
    EXPECT_TRUE(header.setParameter("Alg[8:8]", 1));
    EXPECT_EQ(header.getParameter("Alg"), 450);
    EXPECT_EQ(header.getParameter("Alg[8]"), 1);
    EXPECT_EQ(header.getParameter("Alg[9]"), 0);
    // The written value is masked to the range.
    EXPECT_TRUE(header.setParameter("Alg[1:0]", 7));
    // The value 7 is cut to the two bits 1:0, so those bits go from 2 to 3 and Alg moves from 450
    // to 451.
    EXPECT_EQ(header.getParameter("Alg"), 451);

    // Malformed ranges change nothing and read 0; no key with brackets is ever stored.
    for (const char* name : {"Alg[x]", "Alg[3:5]", "Alg[", "Alg[40]", "[3:0]"}) {
        // These are all rejected: a non-numeric bit, a high bit below the low bit, an unclosed
        // bracket, bit 40, and a range with no name before it.
        EXPECT_FALSE(header.setParameter(name, 1)) << name;
        EXPECT_EQ(header.getParameter(name), 0) << name;
    }
    // None of the failed writes touched Alg, so it still holds 451.
    EXPECT_EQ(header.getParameter("Alg"), 451);
    // A range name has to resolve to its base parameter, and the bracketed text itself never
    // becomes a stored name.
    for (const auto& [name, value] : header.parameters())
        EXPECT_EQ(name.find('['), std::string::npos) << name;
}

// Mod has no field called "Nothing". Reading it before any write gives 0, and the write returns
// false yet still keeps the value, so the next read gives 5.
TEST(ParameterNames, UnknownParametersAreStoredWithoutPlace) {
    Mod modulator;
    EXPECT_EQ(modulator.getParameter("Nothing"), 0);
    EXPECT_FALSE(modulator.setParameter("Nothing", 5));
    EXPECT_EQ(modulator.getParameter("Nothing"), 5);
    // The kept value has no field in SNDF, so the emitted words are the same as without it.
    EXPECT_FALSE(modulator.locateField("Nothing", F::SNDF).present());
    EXPECT_EQ(emittedHex(modulator, F::SNDF), "0001 0000");
    // Constructor order is kept and new names go last.
    const auto& parameters = modulator.parameters();
    // The constructor's five names plus "Nothing" make six.
    ASSERT_EQ(parameters.size(), 6u);
    EXPECT_EQ(parameters.front().first, "LFOAttack");
    EXPECT_EQ(parameters.back().first, "Nothing");
    // The block keeps the name itself: the caller's text may change or go, and copies keep it too.
    {
        // The caller's string is overwritten in place after the write and then goes out of scope,
        // so the later reads show that the block kept its own copy of the name.
        std::string name = "Temporary";
        EXPECT_FALSE(modulator.setParameter(name, 7));
        name.assign(name.size(), 'x');
    }
    Mod copy;
    // Copy assignment has to carry over the values and the name order, including names that have
    // no field.
    copy = modulator;
    EXPECT_EQ(copy.getParameter("Temporary"), 7);
    EXPECT_EQ(copy.parameters().back().first, "Temporary");
}

// splitCount() follows each write to SplitNb, from 0 up to 127.
TEST(ParameterNames, LayerSplitCountIsTheSplitNbParameter) {
    LayerDefinition layer;
    for (int count : {0, 3, 127}) {
        ASSERT_TRUE(layer.setParameter("SplitNb", count));
        EXPECT_EQ(layer.splitCount(), count);
    }
    // A write to another layer parameter leaves the split count at the last SplitNb.
    ASSERT_TRUE(layer.setParameter("Rep", 1));
    EXPECT_EQ(layer.splitCount(), 127);
}

// setSegmentValue(field, index, value) and a name built from the field plus the index, such as
// "Rate6", must give the same segment count and the same SNDF words. Indices 255 and 256 sit at
// the edge of the range, and setParameter's result is ignored because only the two blocks are
// compared.
TEST(ParameterNames, SegmentValuesSetByFieldMatchThoseSetByName) {
    for (const std::string_view field : {"Code", "Level", "Rate", "JumpBack"}) {
        for (const int index : {0, 1, 6, 255, 256}) {
            EG byField;
            EG byName;
            byField.setSegmentValue(field, index, 5);
            (void)byName.setParameter(std::string(field) + std::to_string(index), 5);
            EXPECT_EQ(byField.segmentCount(), byName.segmentCount()) << field << index;
            EXPECT_EQ(emittedHex(byField, F::SNDF), emittedHex(byName, F::SNDF)) << field << index;
            // A segment's field is checked directly only when the write actually created that
            // segment.
            if (index < byField.segmentCount()) {
                EXPECT_EQ(byField.segment(index).getParameter(field), 5) << field << index;
            }
        }
    }
}

// Every parameter a block starts with is one it holds: setting it reports it held without asking the
// block's layout again, for every class.
TEST(ParameterNames, EveryParameterABlockStartsWithIsHeld) {
    // There is one maker per block class, and Kbd appears once for each of its two modes.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<kernelObject>()>>> makers{
        {"MA1", [] { return std::make_unique<MA1>(); }},
        {"MA2", [] { return std::make_unique<MA2>(); }},
        {"MA2Xfer", [] { return std::make_unique<MA2Xfer>(); }},
        {"MB", [] { return std::make_unique<MB>(); }},
        {"MY", [] { return std::make_unique<MY>(); }},
        {"MYXfer", [] { return std::make_unique<MYXfer>(); }},
        {"SplitHeader", [] { return std::make_unique<SplitHeader>(); }},
        {"SplitDefinition", [] { return std::make_unique<SplitDefinition>(); }},
        {"LayerDefinition", [] { return std::make_unique<LayerDefinition>(); }},
        {"InstrumentFlags", [] { return std::make_unique<InstrumentFlags>(); }},
        {"ASV", [] { return std::make_unique<ASV>(); }},
        {"FXRackPointer", [] { return std::make_unique<FXRackPointer>(); }},
        {"PtrTab", [] { return std::make_unique<PtrTab>(); }},
        {"EG", [] { return std::make_unique<EG>(); }},
        {"EG::Segment", [] { return std::make_unique<EG::Segment>(); }},
        {"Mod", [] { return std::make_unique<Mod>(); }},
        {"Kbd 8-bit", [] { return std::make_unique<Kbd>(Kbd::Mode::EightBit); }},
        {"Kbd 16-bit", [] { return std::make_unique<Kbd>(Kbd::Mode::SixteenBit); }},
        {"Wah", [] { return std::make_unique<Wah>(); }},
        {"Tremolo", [] { return std::make_unique<Tremolo>(); }},
        {"Rotary", [] { return std::make_unique<Rotary>(); }},
        {"ParametricEQ", [] { return std::make_unique<ParametricEQ>(); }},
        {"Modulation", [] { return std::make_unique<Modulation>(); }},
        {"Distortion", [] { return std::make_unique<Distortion>(); }},
        {"Delay", [] { return std::make_unique<Delay>(); }},
        {"BitCrusher", [] { return std::make_unique<BitCrusher>(); }},
        {"Compressor", [] { return std::make_unique<Compressor>(); }},
    };
    for (const auto& [label, make] : makers) {
        // Each block is freshly made, so only the parameters its constructor set up are checked,
        // and holdsParameter must say yes to each one.
        const std::unique_ptr<kernelObject> block = make();
        for (const auto& [name, value] : block->parameters())
            EXPECT_TRUE(block->holdsParameter(name)) << label << "." << name;
    }
}

// A null destination turns writeWords into a size query: it returns the word count and leaves the
// dirty flag set.
TEST(Packing, SizeQueriesDoNotPackAndSizesFollowParameters) {
    MA1 block;
    ASSERT_TRUE(block.isDirty());
    EXPECT_EQ(block.writeWords(nullptr, F::SNDF), 2);
    EXPECT_TRUE(block.isDirty()) << "a size query must not pack";
    // Turning LFO on adds a word, so 2 becomes 3; turning it off later takes the word away again.
    EXPECT_TRUE(block.setParameter("LFO", 1));
    EXPECT_EQ(block.writeWords(nullptr, F::SNDF), 3);
    std::vector<std::int16_t> words(3);
    // Only a real write packs the words and clears the dirty flag, and any later setParameter sets
    // the flag again.
    block.writeWords(words.data(), F::SNDF);
    EXPECT_FALSE(block.isDirty());
    EXPECT_TRUE(block.setParameter("LFO", 0));
    EXPECT_TRUE(block.isDirty());
    EXPECT_EQ(block.writeWords(nullptr, F::SNDF), 2);
}

TEST(Packing, WordsAreRepackedWhenALayoutFlagChanges) {
    MYXfer block;
    setAll(block, {{"Par", 0xFFF}});
    // Par 0xFFF lands in bits 15:4 of the single SNDB word, which gives FFF0.
    EXPECT_EQ(emittedHex(block, F::SNDB), "FFF0");
    // With Mix the word holds the levels (13:4, now 0) and Mix; every field clears only its own bits,
    // so the Par bits in 15:14, which no field of the new layout owns, stay.
    EXPECT_TRUE(block.setParameter("Mix", 1));
    // From FFF0, bits 15:14 keep C000 and Mix in bit 0 adds 1.
    EXPECT_EQ(emittedHex(block, F::SNDB), "C001");
    // Words of another format are not carried over.
    EXPECT_EQ(emittedHex(block, F::SNDA), "0001");
}

TEST(Packing, LoadedBitsThatNoFieldOwnsSurviveRepacking) {
    // SNDB MB with Mix: FxMixLeft 9:5, FxMixRight 4:0 and Par 15:10 in word 1; Mix, 32bit and Dummy in
    // word 0 bits 2:0. Word 0 bits 15:3 belong to no field.
    const std::vector<std::int16_t> words{static_cast<std::int16_t>(0xABC3), 0x0421, 0x0012};
    MB block;
    // loadWords returns the number of words it took, here all three.
    ASSERT_EQ(block.loadWords(words.data(), 3, F::SNDB), 3);
    EXPECT_EQ(emittedHex(block, F::SNDB), "ABC3 0421 0012");
    // A changed field replaces its own bits only: FxMixRight 127 is stored as 31.
    EXPECT_TRUE(block.setParameter("FxMixRight", 127));
    // Only word 1 changes: its bits 4:0 go from 1 to 31, so 0x0421 becomes 0x043F, while the
    // loaded words stay the base for everything else.
    EXPECT_EQ(emittedHex(block, F::SNDB), "ABC3 043F 0012");
}

// ---------------------------------------------------------------------------------------------------
// loadWords

struct LoadCase {
    // This label is shown through SCOPED_TRACE when a case fails.
    std::string name;
    // Builds a block holding the case's values. It is called once for the reference block and
    // again for each copy.
    std::function<std::unique_ptr<kernelObject>()> make;
    TargetFormat format;
};

// Packs a fresh block into words, then loads those words into a second fresh block whose
// parameters were first moved 3 away. Any value that matches afterwards therefore came from the
// load. advanced receives loadWords' return value.
std::unique_ptr<kernelObject> loadedCopy(const LoadCase& item, std::vector<std::int16_t>& words,
                                         int& advanced) {
    auto original = item.make();
    // The first call only sizes the buffer, and the second fills it.
    words.assign(static_cast<std::size_t>(original->writeWords(nullptr, item.format)), 0);
    original->writeWords(words.data(), item.format);
    auto copy = item.make();
    // Start the copy from different values so that the load has to set them.
    for (const auto& [name, value] : original->parameters()) {
        // Mix, Dummy and 32bit keep the maker's values. Mix decides which layout the words are
        // read in (see the Mix test above), so the copy must read them in the same layout they
        // were written in.
        if (name != "Mix" && name != "Dummy" && name != "32bit") {
            EXPECT_TRUE(copy->setParameter(name, value + 3)) << name;
        }
    }
    advanced = copy->loadWords(words.data(), static_cast<int>(words.size()), item.format);
    return copy;
}

TEST(LoadWords, GivesBackThePackedParameters) {
    const std::vector<LoadCase> cases{
        {"MA1 SNDF with LFO and curve",
         [] {
             auto block = std::make_unique<MA1>();
             setAll(*block, {{"Kbd", 1},
                             {"VctNb", 3},
                             {"Dyn", 1},
                             {"LFO", 1},
                             {"Amplitude", 250},
                             {"DynOffset", 8},
                             {"DynSlope", 12},
                             {"Offset", 17},
                             {"LFOAmount", -100},
                             {"DynCurve", 3},
                             {"MaxDynModX", 90},
                             {"MinDynModX", 2},
                             {"MaxDynModY", 240},
                             {"MinDynModY", 7}});
             return block;
         },
         F::SNDF},
        {"MA2 SNDD signed fields",
         [] {
             auto block = std::make_unique<MA2>();
             setAll(*block, {{"LFOAmount", -128},
                             {"Bk", 1},
                             {"Detone", -7},
                             {"Detune", 127},
                             {"Type", 1},
                             {"Bits", 1},
                             {"Page", 100},
                             {"EGAmount", -32}});
             return block;
         },
         F::SNDD},
        {"MB SNDF stereo two-word fields",
         [] {
             auto block = std::make_unique<MB>();
             setAll(*block, {{"Stereo", 1},
                             {"Par", 0xFEDCBA},
                             {"Delay", 0x7FFFFF},
                             {"PageRight", 0x12},
                             {"SampleStartRight", 0x345678}});
             return block;
         },
         F::SNDF},
        {"MA2Xfer SNDB 22-bit parameter",
         [] {
             auto block = std::make_unique<MA2Xfer>();
             setAll(*block, {{"Par", 0x3ABCDE}, {"ParFrac", 0x155}});
             return block;
         },
         F::SNDB},
        {"SplitHeader SNDA starting at word 1",
         [] {
             auto block = std::make_unique<SplitHeader>();
             setAll(*block, {{"PtrTab", 0x4444},
                             {"Alg", 2048},
                             {"DoubleSlot", 1},
                             {"EGNb", 2},
                             {"ModNb", 1},
                             {"KbdNb", 3},
                             {"Kbd0", 0x10},
                             {"EG0", 0x20},
                             {"EG1", 0x21},
                             {"Mod0", 0x30},
                             {"MA1Nb", 1},
                             {"MYNb", 3},
                             {"FreqOff", 2}});
             return block;
         },
         F::SNDA},
        {"SplitDefinition SNDB",
         [] {
             auto block = std::make_unique<SplitDefinition>();
             setAll(*block, {{"Mn", 1},
                             {"StartNote", 20},
                             {"MinVel", 5},
                             {"End", 1},
                             {"EndNote", 90},
                             {"MaxVel", 120},
                             {"Pointer", 0x8001}});
             return block;
         },
         F::SNDB},
    };
    // Each case compares a freshly made reference block against its loaded copy.
    for (const LoadCase& item : cases) {
        SCOPED_TRACE(item.name);
        auto original = item.make();
        std::vector<std::int16_t> words;
        int advanced = 0;
        auto copy = loadedCopy(item, words, advanced);
        // loadWords must consume exactly as many words as writeWords produced.
        EXPECT_EQ(advanced, static_cast<int>(words.size()));
        for (const auto& [name, value] : original->parameters()) {
            // A parameter with no field in this format is not in the words, so nothing can be
            // expected back for it.
            if (!original->locateField(name, item.format).present())
                continue;
            // Only values that the words emitted can carry come back.
            const FieldLocation where = original->locateField(name, item.format);
            // A value split over two words needs both of them, so the later word decides whether
            // it fits.
            const int lastWord = where.twoWords ? std::max(where.word, where.word2) : where.word;
            // In SNDA the SplitHeader emits from word 1, so its field word numbers are shifted
            // down by one to index the emitted words.
            const int first = item.format == F::SNDA && item.name.starts_with("SplitHeader") ? 1 : 0;
            // Fields in words past the end of the emitted ones are skipped.
            if (lastWord - first >= static_cast<int>(words.size()))
                continue;
            EXPECT_EQ(copy->getParameter(name), value) << name;
        }
    }
}

TEST(LoadWords, ConvertsAndSignExtends) {
    // An SNDB amplitude field of 127 reads back as 255; LFOAmount 0xF6 as -10.
    const std::vector<std::int16_t> words{0x0040, 0x7F00, 0x10F6};
    MA1 block;
    // All three words are consumed.
    EXPECT_EQ(block.loadWords(words.data(), 3, F::SNDB), 3);
    EXPECT_EQ(block.getParameter("LFO"), 1);
    EXPECT_EQ(block.getParameter("Amplitude"), 255);
    EXPECT_EQ(block.getParameter("Offset"), 91); // field 16: floor(sqrt(512 * 16) + 0.5)
    // The field 0xF6, which is 246, is read as a signed byte: 246 - 256 = -10.
    EXPECT_EQ(block.getParameter("LFOAmount"), -10);
    // The block is still dirty after loading.
    EXPECT_TRUE(block.isDirty());

    // A 5-bit send of 18 reads back on the 0..127 scale as 2*18 + 65.
    const std::vector<std::int16_t> mixWords{static_cast<std::int16_t>(0xA403), 0x1234};
    MB mix;
    // Mix is set before loading, so the words are read in the layout that has the FxMix fields.
    EXPECT_TRUE(mix.setParameter("Mix", 1));
    EXPECT_EQ(mix.loadWords(mixWords.data(), 2, F::SNDC), 2);
    // The 5-bit field holds 18, which scales to 2*18 + 65 = 101.
    EXPECT_EQ(mix.getParameter("FxMixLeft"), 101);
    // Par takes word 1 as its upper part, shifted up two bits, plus two more bits from word 0,
    // here 2.
    EXPECT_EQ(mix.getParameter("Par"), (0x1234 << 2) | 2);
}

TEST(LoadWords, NeverReadsPastTheSource) {
    Kbd table(Kbd::Mode::EightBit); // 32 words allocated
    const std::vector<std::int16_t> words{0x0102};
    // The return value is the block's full size of 32 words even though the source holds only one
    // word.
    EXPECT_EQ(table.loadWords(words.data(), 1, F::SNDF), 32);
    // The word 0x0102 gives its low byte 2 to "0" and its high byte 1 to "2". "4" would lie past
    // the source, so it reads 0.
    EXPECT_EQ(table.getParameter("0"), 2);
    EXPECT_EQ(table.getParameter("2"), 1);
    EXPECT_EQ(table.getParameter("4"), 0);
}

TEST(LoadWords, EnvelopeLoadsSegmentsUpToTheLastOne) {
    // Word 0, a segment with a jump-back word (Code 1), and a last segment; one word after it belongs
    // to the next block.
    const std::vector<std::int16_t> words{0x3F00, 0x3FE3, 0x0002, 0x605A, 0x7777};
    EG envelope;
    EXPECT_TRUE(envelope.setParameter("Rate5", 1)); // six segments before loading
    // Four words are taken: word 0, the first segment, its jump-back word, and the last segment.
    // 0x7777 is left for the next block.
    EXPECT_EQ(envelope.loadWords(words.data(), 5, F::SNDA), 4);
    // The six segments from before are replaced by the two that were loaded.
    EXPECT_EQ(envelope.segmentCount(), 2);
    EXPECT_EQ(envelope.getParameter("Code0"), 1);
    // The jump-back word 0x0002 is read as segment 0's JumpBack.
    EXPECT_EQ(envelope.getParameter("JumpBack0"), 2);
    // 0x605A gives segment 1 a rate of 0x5A, which is 90.
    EXPECT_EQ(envelope.getParameter("Rate1"), 90);
}

// Each loaded word is logged first, as "Word n = value" in signed decimal, and then each parameter
// in the block's order.
TEST(LoadWords, WritesOneLogLinePerWordAndParameter) {
    std::vector<std::string> lines;
    // The sink captures lines by reference.
    setBlockLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
    const std::vector<std::int16_t> words{0x040B, static_cast<std::int16_t>(0x8F64)};
    Mod modulator;
    EXPECT_EQ(modulator.loadWords(words.data(), 2, F::SNDF), 2);
    // The sink is removed while lines is still alive, so later loads cannot write into it.
    setBlockLogSink({});
    // 0x040B is 1035, and 0x8F64 as a signed 16-bit word is 36708 - 65536 = -28828.
    const std::vector<std::string> expected{"Word 0 = 1035", "Word 1 = -28828", "LFOAttack = 4", "Wave = 5",
                                            "LFOSpeed = 15", "LFODelay = 100",  "Busy = 1"};
    EXPECT_EQ(lines, expected);

    // Silent without a sink.
    lines.clear();
    // With the empty sink installed above, loading writes no lines.
    Mod other;
    (void)other.loadWords(words.data(), 2, F::SNDF);
    EXPECT_TRUE(lines.empty());
}

// ---------------------------------------------------------------------------------------------------
// Split definition ranges

TEST(SplitDefinitionRange, DisabledAndAuditionedSplits) {
    // setRangeParameter sets the note and velocity range that the toggles below hide and bring
    // back.
    SplitDefinition definition;
    EXPECT_TRUE(definition.setRangeParameter("StartNote", 35));
    EXPECT_TRUE(definition.setRangeParameter("EndNote", 60));
    EXPECT_TRUE(definition.setRangeParameter("MinVel", 10));
    EXPECT_TRUE(definition.setRangeParameter("MaxVel", 100));

    // A disabled split reads MaxVel as 0. Range writes made meanwhile go to a saved copy, and
    // setEnabled(true) brings that copy back.
    definition.setEnabled(false);
    EXPECT_EQ(definition.getParameter("MaxVel"), 0);
    EXPECT_TRUE(definition.setRangeParameter("MaxVel", 90)); // goes to the saved copy
    EXPECT_EQ(definition.getParameter("MaxVel"), 0);
    definition.setEnabled(true);
    EXPECT_EQ(definition.getParameter("MaxVel"), 90);

    // Audition shows the full range: notes 1 to 127 and velocities 0 to 127. Writes made in this
    // state also go to the saved range.
    definition.setAudition(true);
    EXPECT_EQ(definition.getParameter("StartNote"), 1);
    EXPECT_EQ(definition.getParameter("EndNote"), 127);
    EXPECT_EQ(definition.getParameter("MinVel"), 0);
    EXPECT_EQ(definition.getParameter("MaxVel"), 127);
    EXPECT_TRUE(definition.setRangeParameter("EndNote", 70));
    EXPECT_EQ(definition.getParameter("EndNote"), 127);
    // Leaving audition restores 35, 70, 10 and 90, including the EndNote written during audition.
    definition.setAudition(false);
    EXPECT_EQ(definition.getParameter("StartNote"), 35);
    EXPECT_EQ(definition.getParameter("EndNote"), 70);
    EXPECT_EQ(definition.getParameter("MinVel"), 10);
    EXPECT_EQ(definition.getParameter("MaxVel"), 90);
}

} // namespace
} // namespace vtb

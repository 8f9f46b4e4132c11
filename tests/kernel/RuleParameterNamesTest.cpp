// Every parameter the compiler writes must be one its block holds: a misspelt name would be stored
// without a place and never reach the words. The test replays every row of the rule table, in every
// format and for every split algorithm, with values that take the rules' branches, lays the
// instrument out, and then asks for the names no block held.

#include "FakeInstrument.h"
#include "kernel/InstrumentCompiler.h"
#include "kernel/RuleContext.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {
namespace {

using test::FakeDocument;
using test::FakePool;

// Attributes of the elements whose rule row takes every attribute.
std::vector<std::string> attributesOf(const RuleRow& row) {
    // A row naming one attribute yields only that attribute. Otherwise the element decides the
    // list, and any element not matched below falls through to Value and Key.
    if (!row.attribute.empty())
        return {row.attribute};
    if (row.element == "FM_Operator")
        return {"CoarseTune", "FineTune", "KbdType",    "Env3Amount", "LFO1Amount", "Amplitude",
                "KbdTable",   "Envelope", "LFO2Amount", "VelOffset",  "VelSlope"};
    if (row.element == "AutoSampleVariation" || row.element == "AutoSampleVarGroup")
        return {"Mode"};
    return {"Value", "Key"}; // TuningTable, KbdTable
}

// The numbered elements an element family stands for ("Envelope" -> "Envelope1".."Envelope3").
std::vector<std::string> elementsOf(const std::string& family) {
    // Builds family1 to familyN, e.g. numbered(2) for "LFO" gives "LFO1" and "LFO2".
    const auto numbered = [&family](int count) {
        std::vector<std::string> names;
        for (int number = 1; number <= count; ++number)
            names.push_back(family + std::to_string(number));
        return names;
    };
    if (family == "Envelope" || family == "AutoSampleVarGroup")
        return numbered(3);
    if (family == "LFO")
        return numbered(2);
    if (family == "FM_Operator" || family == "KbdTable")
        return numbered(4);
    // A family not listed above stands for one element with the family's own name, so "Wave" stays
    // "Wave".
    return {family};
}

// Values that between them reach the rules' branches: numbers of both signs, on/off, and the
// keywords the rules test for.
constexpr std::array<std::string_view, 14> kValues{
    "1",         "0",        "-2.5",    "0.5",         "Off",   "Stereo",      "One shot",
    "Alternate", "Note off", "Note on", "Low pass x2", "24 dB", "Kbd table 1", "Convex 2"};

// Fills the document that rules may read besides the attribute they apply. It describes a stereo
// wave with a forward loop, three envelopes of four segments each, and two-segment keyboard and
// tuning tables whose second point ends at key 127. Split entries sit at layer 0, split 0.
void describeSplit(FakeDocument& document, const std::string& algorithm) {
    document.setRoot("LegacyVelocity", "0");
    document.setSplit(0, 0, "Algorithm", algorithm);
    document.setSplit(0, 0, "StartNote", "36");
    document.setSplit(0, 0, "EndNote", "96");
    document.setElement(0, 0, "Wave", "SampleName", "a.wav");
    document.setElement(0, 0, "Wave", "Channel", "Stereo");
    document.setElement(0, 0, "Wave", "LoopType", "Forward");
    for (const char* envelope : {"Envelope1", "Envelope2", "Envelope3"}) {
        document.setElement(0, 0, envelope, "SegmentNb", "4");
        document.setElement(0, 0, envelope, "SustainPoint", "2");
        document.setElement(0, 0, envelope, "KbdTable", "2");
    }
    document.setElement(0, 0, "FM_Operator1", "Envelope", "2");
    document.setElement(0, 0, "FM_Operator2", "Env3Amount", "1");
    // KbdTable1 belongs to layer 0 with no split. TuningTable uses noIndex for both layer and
    // split, so it sits at instrument level.
    document.set(0, noIndex, "KbdTable1", noIndex, "SegmentNb", "2");
    document.set(0, noIndex, "KbdTable1", 1, "Key", "127");
    document.set(noIndex, noIndex, "TuningTable", noIndex, "SegmentNb", "2");
    document.set(noIndex, noIndex, "TuningTable", 1, "Key", "127");
    document.set(noIndex, noIndex, "TuningTable", 1, "Value", "0.5");
}

void replayEveryRule(InstrumentCompiler& compiler) {
    for (const RuleRow& row : ruleTable()) {
        // Scope chooses the indices. Instrument rows get noIndex for both layer and split, Split
        // rows get layer 0 and split 0, and any other scope gets layer 0 with no split.
        const int layer = row.scope == RuleScope::Instrument ? noIndex : 0;
        const int split = row.scope == RuleScope::Split ? 0 : noIndex;
        // Every element, attribute, sub-index and value is combined. An FM_Operator row alone
        // makes 4 × 11 × 4 × 14 = 2464 calls.
        for (const std::string& element : elementsOf(row.element))
            for (const std::string& attribute : attributesOf(row))
                for (const int subIndex : {noIndex, 0, 1, 2})
                    for (const std::string_view value : kValues)
                        (void)compiler.applyAttribute(element, layer, split, subIndex, attribute, value);
    }
    // Both a full effect chain and "Off" are applied, so the rack writes of each branch are
    // covered.
    for (const char* configuration : {"Dynamics/Nonlinear + EQ + Modulation/Wah + Tremolo/Delay", "Off"})
        compiler.applyFxAttribute(-1, "FXRack", noIndex, "Configuration", configuration);
}

// Names that some block of the instrument stores but does not hold.
std::vector<std::string> storedWithoutPlace(InstrumentCompiler& compiler) {
    std::vector<std::string> names;
    // A block that is absent (null) is skipped rather than reported.
    const auto check = [&names](const kernelObject* block, const std::string& label) {
        if (block == nullptr)
            return;
        // Each stored name the block does not hold is reported as label.name.
        for (const auto& [name, value] : block->parameters())
            if (!block->holdsParameter(name))
                names.push_back(label + "." + std::string(name));
    };
    check(&compiler.flags(), "flags");
    check(&compiler.fxRackPointer(), "fxRackPointer");
    check(&compiler.tuningBlock(), "tuning");
    // All three ASV groups share one label, so a report does not say which group stored the name.
    for (int group = 1; group <= 3; ++group)
        check(compiler.asvBlock(group), "ASV");
    check(compiler.layerDefinition(0), "layer");
    // The inclusive bound visits totalSplitCount + 1 split definitions; any that are null are
    // skipped by check.
    for (int index = 0; index <= compiler.totalSplitCount(); ++index)
        check(compiler.splitDefinition(index), "splitDefinition");
    for (int index = 0; index < compiler.totalSplitCount(); ++index) {
        // Each block of a split set is labelled with its own block name instead of a fixed label.
        SplitParameterSet& set = *compiler.splitSet(index);
        for (int block = 0; block < set.blockCount(); ++block)
            check(&set.blockAt(block), std::string(set.blockName(block)));
    }
    return names;
}

// Joins the names with a space after each, including the last, for the failure message.
std::string joined(const auto& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

TEST(RuleParameterNames, EveryRuleWritesOnlyParametersItsBlockHolds) {
    // 6 formats × 3 algorithms × 2 pool states gives 36 compilers, each built fresh.
    for (const char* format : {"SNDF", "SNDD", "SNDC", "SNDE", "SNDB", "SNDA"}) {
        for (const char* algorithm : {"Sample", "Noise", "FM"}) {
            for (const bool inPool : {false, true}) {
                // Names the combination in any failure message.
                SCOPED_TRACE(std::string(format) + " " + algorithm + (inPool ? " in the pool" : ""));
                FakeDocument document;
                describeSplit(document, algorithm);
                FakePool pool;
                // A pool entry for a.wav lets the address rules take their pool branch instead of
                // the branch without a sample.
                if (inPool)
                    pool.add("a.wav",
                             {{"mapping.AddressLeft", 4096}, {"usageStats.LastUsedSampleLeft", 300000}});
                InstrumentCompiler compiler;
                // Setup runs in this order: format, document, pool, reset, then the layer and a
                // split over keys 36 to 96, matching describeSplit.
                ASSERT_TRUE(compiler.setTargetFormat(format));
                compiler.setDocument(&document);
                compiler.setSamplePool(&pool);
                compiler.reset();
                compiler.addLayer(0);
                compiler.addSplit(0, 0, algorithm, 36, 96);

                // Routing and writing come after the replay, so the parameters they add are
                // checked as well.
                replayEveryRule(compiler);
                compiler.routeEnvelopes(0, 0);
                compiler.routeModulators(0, 0);
                compiler.routeKeyboardTables(0, 0);
                (void)compiler.writeInstrument(false);

                // First the writes the compiler could not place, then the parameters stored in a
                // block that does not hold them.
                EXPECT_TRUE(compiler.unplacedWrites().empty()) << joined(compiler.unplacedWrites());
                // storedWithoutPlace runs a second time only to build the message.
                EXPECT_TRUE(storedWithoutPlace(compiler).empty()) << joined(storedWithoutPlace(compiler));
            }
        }
    }
}

} // namespace
} // namespace vtb

#pragma once
// What a translation rule sees: the compiler's state, the document's other attributes and the sample
// pool, and the one attribute call it translates. Rules are free functions in rule groups (one file
// per concern, each with its own table rows); ruleTable() joins the groups for the dispatch.

#include "kernel/InstrumentSource.h"
#include "kernel/InstrumentState.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

class SamplePoolView;

// One applyAttribute call as the rules see it.
struct AttributeCall {
    std::string_view element{};
    std::string_view elementFamily{}; // element without its number
    int elementNumber = 0;
    int layer = noIndex;
    int split = noIndex;
    int subIndex = noIndex;
    std::string_view attribute{};
    std::string_view value{};
    int globalIndex = -1; // split attributes: the split's global index
};

struct RuleContext {
    InstrumentState& state;
    const InstrumentSource* document = nullptr; // may be null: every attribute then reads as empty
    const SamplePoolView* pool = nullptr;       // may be null: no sample is then in the pool

    [[nodiscard]] std::string documentValue(int layer, int split, std::string_view element, int subIndex,
                                            std::string_view attribute) const;
    // An attribute of the call's split or of one of its elements ("" for the split itself).
    [[nodiscard]] std::string splitValue(const AttributeCall& call, std::string_view element,
                                         std::string_view attribute) const;
    // Pool index of the split's sample ("SamplePath" and "SampleName" of its "Wave"), or -1.
    [[nodiscard]] int sampleIndex(const AttributeCall& call) const;
    // Pool index of the sample the split's set remembers from its wave attributes, or -1.
    [[nodiscard]] int rememberedSampleIndex(const SplitParameterSet& set) const;
    [[nodiscard]] SplitParameterSet& splitSet(const AttributeCall& call) const {
        return state.splitSet(call.globalIndex);
    }
};

enum class RuleScope { Instrument, Layer, Split };

// Translates one attribute; returns the value the chip realises when it differs from the given one,
// else an empty text.
using Rule = std::string (*)(RuleContext& context, const AttributeCall& call);

// One translation rule: the attributes of `element` (without its number; empty for the root, layer or
// split itself) at one level. An empty attribute matches every attribute of the element.
struct RuleRow {
    RuleScope scope;
    std::string element;
    std::string attribute;
    Rule rule;
};

// The rows of every rule group.
[[nodiscard]] const std::vector<RuleRow>& ruleTable();
// The row for an attribute: the one naming it, else the element's row for every attribute; null when
// there is none.
[[nodiscard]] const RuleRow* findRule(RuleScope scope, std::string_view elementFamily,
                                      std::string_view attribute);
// Runs the rule of another attribute of the call's split with its value in the document (when it has
// one).
std::string reapply(RuleContext& context, const AttributeCall& call, std::string_view element,
                    std::string_view attribute);

// Reads one attribute back from the blocks, the inverse of a Rule (used to rebuild the document of a
// legacy instrument whose words were loaded into the blocks); an empty text gives the attribute no
// value.
using ReverseRule = std::string (*)(const RuleContext& context, const AttributeCall& call);

// One reverse rule, addressed like a RuleRow; a row without a rule reads as its fixed text.
struct ReverseRow {
    RuleScope scope;
    std::string element;
    std::string attribute;
    ReverseRule read = nullptr;
    std::string fixedText{};
};
[[nodiscard]] inline ReverseRow fixedReverseRow(RuleScope scope, std::string element, std::string attribute,
                                                std::string text) {
    return {scope, std::move(element), std::move(attribute), nullptr, std::move(text)};
}

// The reverse rows of every rule group, and the row for an attribute (as findRule).
[[nodiscard]] const std::vector<ReverseRow>& reverseRuleTable();
[[nodiscard]] const ReverseRow* findReverseRule(RuleScope scope, std::string_view elementFamily,
                                                std::string_view attribute);

// What several groups read back the same way.
// A keyboard-table client's "KbdTable": the number of its table when its Kbd flag is set, else "Off".
[[nodiscard]] std::string keyboardTableText(const kernelObject& client);
// A level target's velocity attribute (name without its element prefix: "VelOffset", "MaxVelModY")
// and its "LFO2Amount" (LevelRules.cpp); the FM operators' level blocks read theirs the same way.
[[nodiscard]] std::string readTargetVelocity(const RuleContext& context, std::string_view block,
                                             const kernelObject& target, bool decibelScale,
                                             std::string_view name);
[[nodiscard]] std::string readTargetLfoAmount(const RuleContext& context, const kernelObject& target);

// A point of a layer's keyboard table as the reverse translation reads its "Key" and "Value".
struct LayerTablePoint {
    std::string key;
    std::string value;
};
// Every point of table `number` (1..4) of `layer` (which exists), in one walk of the layer's splits
// (InstrumentRules.cpp).
[[nodiscard]] std::vector<LayerTablePoint> readLayerTable(const RuleContext& context, int layer, int number);

// The rule groups' rows (each defined in its group's file).
[[nodiscard]] std::vector<RuleRow> instrumentRules(); // InstrumentRules.cpp: instrument, layer, split
[[nodiscard]] std::vector<RuleRow> modulationRules(); // ModulationRules.cpp: envelopes, LFOs
[[nodiscard]] std::vector<RuleRow> fmRules();         // FmRules.cpp: FM operators
[[nodiscard]] std::vector<RuleRow> levelRules();      // LevelRules.cpp: levels, filter, mixer
[[nodiscard]] std::vector<RuleRow> waveRules();       // WaveRules.cpp: sample playback
// Their reverse rows, beside the forward rows in the same files.
[[nodiscard]] std::vector<ReverseRow> instrumentReverseRules();
[[nodiscard]] std::vector<ReverseRow> modulationReverseRules();
[[nodiscard]] std::vector<ReverseRow> fmReverseRules();
[[nodiscard]] std::vector<ReverseRow> levelReverseRules();
[[nodiscard]] std::vector<ReverseRow> waveReverseRules();

// The routings that decide which envelopes, modulators and keyboard tables a split carries
// (ModulationRules.cpp); they mark the split modified.
void routeEnvelopes(RuleContext& context, int globalIndex);
void routeModulators(RuleContext& context, int globalIndex);
void routeKeyboardTables(RuleContext& context, int globalIndex);
// A changed key-off setting changes which envelopes every split carries.
void routeAllEnvelopes(RuleContext& context);
// The same for the splits of one layer.
void routeLayerEnvelopes(RuleContext& context, int layer);

} // namespace vtb

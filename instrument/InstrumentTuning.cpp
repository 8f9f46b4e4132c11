/*
 * Gives the allowed range of an attribute and moves one attribute by the same amount in every
 * split that has it. offsetAll first shrinks the amount to the room the tightest split leaves, so
 * every split moves by the same step and none crosses its bound. It then writes each value through
 * setValue. applyTuning calls offsetAll for each nonzero offset of a TuningRecord.
 */
#include "instrument/InstrumentTuning.h"

#include "instrument/DocumentValues.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vtb {
namespace {

// An empty minimum or maximum leaves that side open.
struct LimitRow {
    const char* element;   // a tag, or a tag prefix ending in "*"
    const char* attribute; // "*" for every attribute
    std::optional<double> minimum;
    std::optional<double> maximum;
};

// The first row that matches gives the limits.
// clang-format off
// element           attribute          minimum   maximum
constexpr std::array<LimitRow, 37> limitRows{{
    {"",              "*",               1.0,      127.0},
    {"Wave",          "CoarseTune",      -63.0,    63.0},
    {"FM_Operator*",  "CoarseTune",      -63.0,    63.0},
    {"Wave",          "FineTune",        0.0,      100.0},
    {"FM_Operator*",  "FineTune",        0.0,      100.0},
    {"Wave",          "Env3Amount",      -31.0,    31.0},
    {"FM_Operator*",  "Env3Amount",      -31.0,    31.0},
    {"Wave",          "LFO1Amount",      -7.938,   7.938},
    {"FM_Operator*",  "LFO1Amount",      -7.938,   7.938},
    {"OscAmp",        "Amplitude",       -96.0,    0.0},
    {"FM_Operator*",  "Amplitude",       -96.0,    0.0},
    {"Amplifier",     "Volume",          -96.0,    0.0},
    {"OscAmp",        "VelOffset",       -128.0,   240.0},
    {"Amplifier",     "VelOffset",       -128.0,   240.0},
    {"FM_Operator*",  "VelOffset",       -128.0,   240.0},
    {"OscAmp",        "VelSlope",        -2.0,     1.75},
    {"Amplifier",     "VelSlope",        -2.0,     1.75},
    {"FM_Operator*",  "VelSlope",        -2.0,     1.75},
    {"Amplifier",     "LFO2Amount",      -1.0,     1.0},
    {"Filter",        "LFO2Amount",      -1.0,     1.0},
    {"FM_Operator*",  "LFO2Amount",      -1.0,     1.0},
    {"Filter",        "Frequency",       0.0,      1.0},
    {"Filter",        "FreqOffset",      0.0,      1.0},
    {"Filter",        "Resonance",       0.0,      1.0},
    {"Filter",        "Env2Amount",      0.0,      1.0},
    {"Filter",        "FreqVelOffset",   -128.0,   240.0},
    {"Filter",        "ResoVelOffset",   -128.0,   240.0},
    {"Filter",        "FreqVelSlope",    -2.0,     1.75},
    {"Filter",        "ResoVelSlope",    -2.0,     1.75},
    {"Mixer",         "Volume",          -96.0,    0.0},
    {"Mixer",         "FxSend",          -96.0,    0.0},
    {"Mixer",         "Pan",             -1.0,     1.0},
    {"Mixer",         "AutoFx",          0.0,      1.0},
    {"Envelope*",     "*",               0.0,      1.0},
    {"LFO*",          "Frequency",       0.0,      25.0825},
    {"LFO*",          "Delay",           0.0,      5014.0},
    {"LFO*",          "Attack",          0.0,      1280.0},
}};

// clang-format on

// Every other attribute of an LFO has a minimum only.
constexpr LimitRow lfoOtherwise{"LFO*", "*", 0.0, std::nullopt};

// "FM_Operator*" matches "FM_Operator1" but not the empty element; a pattern without "*" must
// equal the element, so the row "" matches only the empty element.
bool elementMatches(std::string_view pattern, std::string_view element) {
    if (pattern.ends_with('*'))
        return !element.empty() && element.starts_with(pattern.substr(0, pattern.size() - 1));
    return pattern == element;
}

bool rowMatches(const LimitRow& row, std::string_view element, std::string_view attribute) {
    return elementMatches(row.element, element) &&
           (std::string_view(row.attribute) == "*" || attribute == row.attribute);
}

} // namespace

// The first matching row wins, so the named "LFO*" rows come before lfoOtherwise; "LFO2" with
// "Rate" matches no row and gets a minimum of 0 and no maximum. No match gives no limits.
ValueLimits valueLimits(std::string_view element, std::string_view attribute) {
    for (const LimitRow& row : limitRows)
        if (rowMatches(row, element, attribute))
            return {row.minimum, row.maximum};
    if (rowMatches(lfoOtherwise, element, attribute))
        return {lfoOtherwise.minimum, lfoOtherwise.maximum};
    return {};
}

double offsetAll(InstrumentDocument& document, std::string_view element, std::string_view attribute,
                 double amount, int subIndex) {
    if (amount == 0.0 || !std::isfinite(amount))
        return 0.0;
    const ValueLimits limits = valueLimits(element, attribute);
    // Raising checks only the maximum and lowering only the minimum; with no bound on that side
    // the whole amount is used.
    const std::optional<double> bound = amount > 0.0 ? limits.maximum : limits.minimum;

    // The split itself for an empty element name, else its first child with that tag, then that
    // child's element child at subIndex; a missing step gives an empty node.
    const auto addressed = [&](int layer, int split) {
        pugi::xml_node node = split >= 0 ? document.split(layer, split) : pugi::xml_node();
        if (node && !element.empty())
            node = firstChildNamed(node, element);
        if (node && subIndex != noIndex)
            node = elementChild(node, subIndex);
        return node;
    };

    // Splits without the element take no part: they would otherwise count as 0 and could stop the
    // change for all the others.
    if (bound) {
        for (int layer = 0; layer < document.layerCount(); ++layer) {
            for (int split = 0; split < document.splitCount(layer); ++split) {
                const pugi::xml_node node = addressed(layer, split);
                if (!node)
                    continue;
                // A value already past the bound leaves no room; it is never pushed back.
                const double room = *bound - attributeReal(node, attribute);
                // Example: "Mixer" "Volume" has maximum 0 and the amount is +6. A split at -4 has
                // room 4, so the amount shrinks to 4; a split at +2 has room -2, held to 0.
                const double roomInDirection = amount > 0.0 ? std::max(room, 0.0) : std::min(room, 0.0);
                if (std::fabs(roomInDirection) < std::fabs(amount))
                    amount = roomInDirection;
            }
        }
    }
    // Reached when some split already sat at or past the bound.
    if (amount == 0.0)
        return 0.0;

    for (int layer = 0; layer < document.layerCount(); ++layer) {
        for (int split = 0; split < document.splitCount(layer); ++split) {
            const pugi::xml_node node = addressed(layer, split);
            if (!node)
                continue;
            const double value = attributeReal(node, attribute) + amount;
            // setValue applies the document's value rules and the compiler's corrections, so the
            // stored text may differ from the sum.
            document.setValue(layer, split, element, subIndex, attribute, formatReal(value));
        }
    }
    // The amount actually applied, which may be less than was asked.
    return amount;
}

void applyTuning(InstrumentDocument& document, const TuningRecord& offsets) {
    if (offsets.volume != 0.0)
        offsetAll(document, "Mixer", "Volume", offsets.volume);
    if (offsets.pan != 0.0)
        offsetAll(document, "Mixer", "Pan", offsets.pan);
    if (offsets.decay != 0.0) {
        int segments = 0;
        // The split with the most "Envelope1" segments sets the count; splits with fewer are
        // skipped for the higher segments by offsetAll.
        for (int layer = 0; layer < document.layerCount(); ++layer)
            for (int split = 0; split < document.splitCount(layer); ++split)
                segments = std::max(
                    segments, elementChildCount(firstChildNamed(document.split(layer, split), "Envelope1")));
        // Segments 0 and 1 are the initial level and the attack; the decay shortens the rest.
        for (int segment = 2; segment < segments; ++segment)
            offsetAll(document, "Envelope1", "Rate", -offsets.decay, segment);
    }
    if (offsets.fx != 0.0)
        offsetAll(document, "Mixer", "FxSend", offsets.fx);
    for (const auto& [attribute, amount] : {std::pair<const char*, double>{"CoarseTune", offsets.coarseTune},
                                            std::pair<const char*, double>{"FineTune", offsets.fineTune}}) {
        if (amount == 0.0)
            continue;
        // "Wave" and each FM operator are moved in separate calls, so each is held only to the
        // room of its own element.
        offsetAll(document, "Wave", attribute, amount);
        for (const char* fmOperator : {"FM_Operator1", "FM_Operator2", "FM_Operator3", "FM_Operator4"})
            offsetAll(document, fmOperator, attribute, amount);
    }
}

} // namespace vtb

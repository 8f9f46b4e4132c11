/*
 * Adapts one split's filter to what the document's target format can play. The split's algorithm,
 * loop type, filter type, slope and soft clipping are read into a Filter, and slope and type rules
 * are applied by target. For the older chips and "Universal", olderChipMode or universalMode may
 * name a row of filterModes that replaces the whole combination. When anything changed, the loop
 * type is written, the cut-off is rescaled from the old type and slope to the new ones, and the
 * filter attributes are stored.
 */
#include "instrument/FilterCombination.h"

#include "instrument/InstrumentDocument.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <array>
#include <optional>

namespace vtb {
namespace {

// A row of filterModes: the loop type, filter type, slope and soft clipping a split is set to when
// its mode is chosen. The row index is the mode number that the mode functions return.
struct FilterMode {
    // Empty: the loop type is left as it is.
    std::string_view loopType;
    std::string_view filterType;
    std::string_view filterSlope;
    bool softClipping;
};

// clang-format off
// mode  loopType     filterType   filterSlope  softClipping
constexpr std::array<FilterMode, 8> filterModes{{
    /* 0 */ {"Forward",   "Low pass",  "12 dB", true},
    /* 1 */ {"Forward",   "Low pass",  "24 dB", false},
    /* 2 */ {"Forward",   "High pass", "12 dB", true},
    /* 3 */ {"Alternate", "Low pass",  "24 dB", true},
    /* 4 */ {"Flip",      "Low pass",  "24 dB", false},
    /* 5 */ {"Flip",      "Low pass",  "24 dB", true},
    /* 6 */ {"Forward",   "Low pass",  "12 dB", false},
    /* 7 */ {"",          "Low pass",  "12 dB", false},
}};
// clang-format on

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // Tries every position of `part` in `text`; a part longer than the text cannot match.
    if (part.size() > text.size())
        return false;
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, part.size()), part))
            return true;
    return false;
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && equalsIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

struct Filter {
    std::string algorithm;
    std::string loopType;
    std::string type;
    std::string slope;
    bool softClipping = false;

    // Any type containing "low" in any case counts, so "Low pass x2" is a low-pass too.
    [[nodiscard]] bool lowPass() const { return containsIgnoringCase(type, "Low"); }
    [[nodiscard]] bool slope24() const { return slope.find("24") != std::string::npos; }
};

// The mode of a noise split on the older chips and on "Universal": a plain 12 dB low-pass filter stays.
std::optional<int> noiseMode(const Filter& filter) {
    // Only a 12 dB low-pass without soft clipping stays. Anything else becomes mode 7, a 12 dB
    // low-pass without clipping that keeps the loop type.
    if (filter.lowPass() && !filter.slope24() && !filter.softClipping)
        return std::nullopt;
    return 7;
}

// Returns the mode that replaces the filter, or nullopt to keep it; algorithms other than "Sample"
// and "Noise" keep theirs. Any slope containing "6" has already become 12 dB. Example: SNDB,
// forward loop, "High pass" at 24 dB without soft clipping gives mode 2, a 12 dB high-pass with
// soft clipping.
std::optional<int> olderChipMode(const Filter& filter, std::string_view target) {
    if (filter.algorithm == "Noise")
        return noiseMode(filter);
    if (filter.algorithm != "Sample")
        return std::nullopt;
    if (filter.loopType == "Forward") {
        // A 12 dB low-pass without clipping becomes mode 0, the same filter with soft clipping on;
        // a 24 dB or clipped low-pass is kept.
        if (filter.lowPass())
            return !filter.slope24() && !filter.softClipping ? std::optional<int>(0) : std::nullopt;
        if (containsIgnoringCase(filter.type, "Band") || filter.type == "Notch")
            return 0;
        if (containsIgnoringCase(filter.type, "High")) {
            // Only SNDB keeps a high-pass, and only at 12 dB with soft clipping; the other older
            // chips turn it into mode 0.
            if (target != "SNDB")
                return 0;
            return !filter.slope24() && filter.softClipping ? std::optional<int>() : std::optional<int>(2);
        }
        return std::nullopt;
    }
    // Alternate loops keep only the clipped 24 dB low-pass of mode 3. Flip loops keep any 24 dB
    // low-pass and otherwise take mode 5 or 4, depending on soft clipping.
    if (filter.loopType == "Alternate")
        return filter.lowPass() && filter.slope24() && filter.softClipping ? std::optional<int>() : 3;
    if (filter.loopType == "Flip") {
        if (filter.lowPass() && filter.slope24())
            return std::nullopt;
        return filter.softClipping ? 5 : 4;
    }
    return std::nullopt;
}

// Any loop other than "Forward" becomes mode 1, a forward 24 dB low-pass without clipping. A
// forward low-pass is kept unless it clips; then it loses the clipping, as mode 1 at 24 dB or mode
// 6 at 12 dB. Forward band-pass, high-pass and notch filters become mode 6.
std::optional<int> universalMode(const Filter& filter) {
    if (filter.algorithm == "Noise")
        return noiseMode(filter);
    if (filter.algorithm != "Sample")
        return std::nullopt;
    if (filter.loopType != "Forward")
        return 1;
    if (filter.lowPass()) {
        if (!filter.softClipping)
            return std::nullopt;
        return filter.slope24() ? 1 : 6;
    }
    if (containsIgnoringCase(filter.type, "Band") || containsIgnoringCase(filter.type, "High") ||
        filter.type == "Notch")
        return 6;
    return std::nullopt;
}

} // namespace

bool adaptFilterCombination(InstrumentDocument& document, int layer, int split) {
    // The target is a root attribute, so it is read with no layer and no split.
    const std::string target = document.getValue(noIndex, noIndex, "", noIndex, "TargetFormat");
    const auto filterValue = [&](std::string_view attribute) {
        return document.getValue(layer, split, "Filter", noIndex, attribute);
    };
    Filter filter;
    filter.algorithm = document.getValue(layer, split, "", noIndex, "Algorithm");
    filter.loopType = document.getValue(layer, split, "Wave", noIndex, "LoopType");
    filter.type = filterValue("FilterType");
    filter.slope = filterValue("FilterSlope");
    filter.softClipping = readInteger(filterValue("SoftClipping")) != 0;
    // The filter as read, before any rule changes it; the rescaling at the end compares it with
    // the result.
    const Filter old = filter;

    bool changed = false;
    std::optional<int> mode;
    const bool olderChip = target == "SNDA" || target == "SNDB" || target == "SNDC";
    if (olderChip || target == "SNDD" || target == "Universal") {
        // For the older chips, SNDD and Universal, a slope containing "6" becomes "12 dB" before
        // any mode is chosen, so the mode rules never see it.
        if (filter.slope.find('6') != std::string::npos) {
            changed = true;
            filter.slope = "12 dB";
        }
    }
    if (olderChip) {
        mode = olderChipMode(filter, target);
    } else if (target == "SNDD") {
        if (filter.type == "Notch") {
            changed = true;
            filter.type = "Low pass";
        }
    } else if (target == "Universal") {
        mode = universalMode(filter);
    }
    // Every target but SNDF loses the cascade suffix: "Low pass x2" is cut at its last " x" to
    // "Low pass". This runs after the mode is chosen, and a mode overwrites the type anyway.
    if (target != "SNDF" && (endsWithIgnoringCase(filter.type, "x2") || endsWithIgnoringCase(filter.type, "x3"))) {
        changed = true;
        filter.type = filter.type.substr(0, filter.type.rfind(" x"));
    }
    if (mode) {
        changed = true;
        // `mode` is 0 to 7 here, the only values the mode functions return; row 7's empty loop
        // type keeps the split's own.
        const FilterMode& row = filterModes[static_cast<std::size_t>(*mode)];
        if (!row.loopType.empty())
            filter.loopType = row.loopType;
        filter.type = row.filterType;
        filter.slope = row.filterSlope;
        filter.softClipping = row.softClipping;
    }
    if (!changed)
        return false;

    // Only a "Sample" split gets its loop type written; noise and FM splits keep theirs as they
    // are.
    if (filter.algorithm == "Sample")
        document.setValue(layer, split, "Wave", noIndex, "LoopType", filter.loopType);
    // Frequency and FreqOffset are rescaled from the old type and slope to the new ones before the
    // new filter attributes are stored.
    document.rescaleCutOff(layer, split, old.type, old.slope, filter.type, filter.slope);
    document.setValue(layer, split, "Filter", noIndex, "FilterType", filter.type);
    document.setValue(layer, split, "Filter", noIndex, "FilterSlope", filter.slope);
    document.setValue(layer, split, "Filter", noIndex, "SoftClipping", filter.softClipping ? "1" : "0");
    return true;
}

} // namespace vtb

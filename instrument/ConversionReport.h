#pragma once
// What the adaptation of an instrument to a target changed or found, and how it is handed to the
// compilation's note lists.

#include <string>
#include <string_view>

namespace vtb {

struct Diagnostics;

struct ConversionReport {
    std::string target;
    int tuningTableIgnored = 0;
    int acousticLegatoChanged = 0;
    int insertEffectsIgnored = 0;
    bool keyOffLayerConverted = false;
    bool keyOffModulationDisabled = false;
    bool sampleVariationDisabled = false;
    bool stereoSplitReduced = false;
    bool startDelayIgnored = false;
    bool loopUnwrapped = false;
    bool fractionalLoopChanged = false;
    bool loopTuningChanged = false;
    bool oneShotPadded = false;
    bool shortLoopExtended = false;
    bool endBeyondSample = false;
    bool transpositionExceeded = false;
    bool softClippingDisabled = false;
    bool filterModeChanged = false;
    bool velocityCurveApproximated = false;
    bool sampleTooLong = false;
    bool eightBitConverted = false;
    bool envelopeAttackNote = false;
    bool splitsDeleted = false;
    // Findings of a legacy import, kept through the adaptation that follows it.
    bool differentFxSends = false;
    bool fmWaveformReplaced = false;
    bool smpConverted = false;
    // One line per finding, each ending with "\n".
    std::string details;

    // True when no mark and no flag is set (the target and the details do not count).
    [[nodiscard]] bool empty() const;
};

// Appends the report of the instrument `instrumentName` to the note lists of `diagnostics` for the
// compilation's `target`. Nothing happens for an instrument of a sound package or an empty report.
void reportConversion(const ConversionReport& report, Diagnostics& diagnostics, std::string_view target,
                      std::string_view instrumentName, bool detailed, bool fromPackage);

} // namespace vtb

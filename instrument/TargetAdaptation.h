#pragma once
// Rewrites an instrument document, rule by rule, into the closest form a target format can play, and
// records in a ConversionReport what it changed or found.

#include "instrument/ConversionReport.h"
#include "instrument/InstrumentLinks.h"

#include <string_view>

namespace vtb {

class InstrumentDocument;

// The highest pitch shift, in semitones, with which the sample split (layer, split) plays its sample.
[[nodiscard]] double splitTransposition(const InstrumentDocument& document, int layer, int split);

class TargetAdaptation final : public InstrumentAdaptation {
  public:
    // `loops` makes the derived sample files; without it the rules that need them say they could not.
    explicit TargetAdaptation(InstrumentLoopLink* loops = nullptr) : loops_(loops) {}

    // Adapts to `targetFormat` ("BoardFormat": the linked compiler's target). True when no rule wrote a
    // detail line, apart from the velocity and envelope notes.
    bool adaptToTarget(InstrumentDocument& document, std::string_view targetFormat) override;
    [[nodiscard]] bool removedLayersOrSplits() const override { return removedStructure_; }

    // The report of the last adaptation, empty after forgetReport.
    [[nodiscard]] const ConversionReport& report() const { return report_; }
    // Empties the report, before a load that may fail before it adapts anything.
    void forgetReport() { report_ = ConversionReport{}; }
    // The findings of a legacy import, kept by the next adaptation only.
    void keepLegacyFindings(bool differentFxSends, bool fmWaveformReplaced, bool smpConverted);

  private:
    InstrumentLoopLink* loops_;
    ConversionReport report_;
    ConversionReport legacyFindings_;
    bool removedStructure_ = false;
};

} // namespace vtb

#pragma once
// Stand-ins for the operations of later building steps: reading and writing sample maps, the NAND flash
// playback check, the program report, adaptation to the target and the import of legacy instruments.
// Each one skips with a line in the job's messages or stops the compilation saying what this build
// lacks; each is replaced by the real operation when it is built, without a change to the driver.

#include "compiler/StageOperations.h"
#include "instrument/InstrumentLinks.h"

#include <string>
#include <string_view>

namespace vtb {

struct Diagnostics;
class InstrumentDocument;

// Places the samples of a parameters-only compilation from the map of an earlier one.
[[nodiscard]] StageResult placeFromMap(PipelineContext& context);

// The adaptation of a loaded instrument to the target: it changes nothing, removes nothing and has
// nothing to report.
class UnchangedAdaptation final : public InstrumentAdaptation {
  public:
    bool adaptToTarget(InstrumentDocument& document, std::string_view targetFormat) override;
    [[nodiscard]] bool removedLayersOrSplits() const override { return false; }
};

// Hands the adaptation notes of the loaded instrument to the compilation: there are none yet.
void reportConversion(Diagnostics& diagnostics, std::string_view target, std::string_view instrumentName,
                      bool detailed, bool fromPackage);

// Imports a legacy instrument (".sbi"/".sai"); false with the reason in `message` when it cannot.
[[nodiscard]] bool importLegacyInstrument(const std::string& legacyPath, std::string& message);

} // namespace vtb

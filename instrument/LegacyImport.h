#pragma once
// Importing a legacy binary instrument (".sai" for SNDA, ".sbi" for SNDB): its words are decoded into
// the instrument compiler's blocks, the compiler's reverse translation rebuilds the document from them,
// the samples are bound to the splits and the result is adapted to a target format.

#include "kernel/LegacyDecoding.h"

#include <string>
#include <vector>

namespace vtb {

class InstrumentCompiler;
class InstrumentDocument;
class TargetAdaptation;

struct LegacyImportRequest {
    // The ".sai" or ".sbi" file.
    std::string file;
    // A sample file found nowhere fails the import.
    bool strict = false;
    // Where sample files are also looked for (empty: only beside the legacy file).
    std::string extraDirectory;
    // The format to adapt to; empty adapts to the compiler's target.
    std::string target;
};

// A sample file that is there but cannot be played, and why (to follow "cannot be read: ").
struct UnusableSample {
    std::string file;
    std::string reason;
};

// What an import tells besides its result.
struct LegacyImportReport {
    // Why the import failed, naming the file; empty when it did not.
    std::string message;
    // ".smp" sample files that could not be converted to the WAV files their splits now name.
    std::vector<UnusableSample> unusableSamples;
};

// Reads the legacy file into `compiler`: finds its sample files (converting ".smp" files to WAV),
// reads their rate and unity note, and decodes the words. False, with the reason naming the file in
// `report.message`, when the file cannot be read, names a sample in other than plain ASCII, spreads its
// splits over more layers than an instrument can have, or (with `strict`) names a sample found nowhere;
// `compiler` is then left as it was unless the words had already been decoded.
[[nodiscard]] bool readLegacyFile(InstrumentCompiler& compiler, const std::string& file, bool strict,
                                  const std::string& extraDirectory, LegacyFindings& findings,
                                  LegacyImportReport& report);

// Imports the legacy file into `document` (which `compiler` follows) and adapts it with `adaptation`,
// which keeps the decoding's findings in its report. False when reading fails (the document is then
// unchanged) or, with `strict`, when a sample file was not found (the document is then imported all the
// same); `report.message` says why.
[[nodiscard]] bool importLegacyInstrument(InstrumentDocument& document, InstrumentCompiler& compiler,
                                          TargetAdaptation& adaptation, const LegacyImportRequest& request,
                                          LegacyImportReport& report);

} // namespace vtb

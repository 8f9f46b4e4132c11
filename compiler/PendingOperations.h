#pragma once
// Stand-ins for the operations of later building steps: the import of legacy instruments.
// Each one skips with a line in the job's messages or stops the compilation saying what this build
// lacks; each is replaced by the real operation when it is built, without a change to the driver.

#include "compiler/StageOperations.h"

#include <string>
#include <string_view>

namespace vtb {

// Imports a legacy instrument (".sbi"/".sai"); false with the reason in `message` when it cannot.
[[nodiscard]] bool importLegacyInstrument(const std::string& legacyPath, std::string& message);

} // namespace vtb

#pragma once
// Stand-ins for the operations of later building steps: reading and writing sample maps.
// Each one skips with a line in the job's messages or stops the compilation saying what this build
// lacks; each is replaced by the real operation when it is built, without a change to the driver.

#include "compiler/StageOperations.h"

#include <string>
#include <string_view>

namespace vtb {

// Places the samples of a parameters-only compilation from the map of an earlier one.
[[nodiscard]] StageResult placeFromMap(PipelineContext& context);

} // namespace vtb

#pragma once

#include "frontend/CompilerEntryPoints.h"

namespace vtb::frontend {

// The table of vtblib's five exported functions.
[[nodiscard]] CompilerEntryPoints vtblibEntryPoints();

} // namespace vtb::frontend

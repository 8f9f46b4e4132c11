#pragma once
// Reads the texts the compilation record needs from an instrument element tree.

#include "compiler/record/InstrumentSummary.h"

#include <pugixml.hpp>

namespace vtb {

[[nodiscard]] InstrumentSummary summariseInstrument(pugi::xml_node root);

} // namespace vtb

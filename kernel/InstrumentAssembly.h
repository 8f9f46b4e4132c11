#pragma once
// Layout and assembly of an instrument's words from the compiler's state.

#include "kernel/RuleContext.h"

#include <cstdint>
#include <vector>

namespace vtb {

// Lays out one split's parameter area at word `address`, appending it to `destination` when given,
// and returns its size rounded up to `alignment` words.
int layoutSplit(RuleContext& context, SplitParameterSet& set, int layer, int split,
                std::vector<std::int16_t>* destination, std::uint32_t address, TargetFormat format,
                int alignment);
// Assembles the instrument header at the start of the state's words; returns its size in words.
int writeInstrumentHeader(RuleContext& context);
// Assembles the whole instrument (with sizeOnly, only its size is exact: split areas are not
// written); returns the total words, 0 without a target format.
int writeInstrument(RuleContext& context, bool sizeOnly);

} // namespace vtb

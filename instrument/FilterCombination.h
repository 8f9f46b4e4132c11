#pragma once
// The closest filter a target can play for one split: the fixed filter modes of the older chips and the
// slope and stage rules of the others.

#include <string>
#include <string_view>

namespace vtb {

class InstrumentDocument;

// Brings the filter of (layer, split) to a combination the document's "TargetFormat" can play, rescaling
// the cut-off when the filter's stage count changes. True when the split was changed.
bool adaptFilterCombination(InstrumentDocument& document, int layer, int split);

} // namespace vtb

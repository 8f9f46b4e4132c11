#pragma once
// Relative changes applied to every split of a loaded instrument: the tuning of a bank entry or of a
// drum instrument (volume, pan, decay, effect send, coarse and fine tuning).

#include "bank/TuningList.h"
#include "instrument/InstrumentDocument.h"

#include <optional>
#include <string_view>

namespace vtb {

// The range within which relative changes keep an attribute; a side without a limit is empty.
struct ValueLimits {
    std::optional<double> minimum;
    std::optional<double> maximum;
};

// `element` is the element's tag ("" for the split itself).
[[nodiscard]] ValueLimits valueLimits(std::string_view element, std::string_view attribute);

// Adds `amount` to the attribute of every split that has the element (and the segment at `subIndex`
// when that is not noIndex). One amount serves all splits: it is reduced so that no split passes the limit
// in the direction of the change. The values are written through setValue, so its rules apply.
// Returns the amount used.
double offsetAll(InstrumentDocument& document, std::string_view element, std::string_view attribute,
                 double amount, int subIndex = noIndex);

// Applies each non-zero component in turn: volume, pan, decay (the rates of "Envelope1" from segment 2
// on), effect send, coarse tune and fine tune (of the sample and of the four FM operators).
void applyTuning(InstrumentDocument& document, const TuningRecord& offsets);

} // namespace vtb

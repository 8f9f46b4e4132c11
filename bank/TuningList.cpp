/*
 * Adds tuning records field by field and keeps each distinct record once, so entries with equal
 * tuning share one index.
 */
#include "bank/TuningList.h"

#include <algorithm>

namespace vtb {

TuningRecord& TuningRecord::operator+=(const TuningRecord& other) {
    volume += other.volume;
    coarseTune += other.coarseTune;
    fineTune += other.fineTune;
    pan += other.pan;
    decay += other.decay;
    fx += other.fx;
    return *this;
}

int TuningList::add(const TuningRecord& record) {
    // Comparison uses the defaulted exact operator==, so 0.1 + 0.2 and 0.3 get different indices.
    const auto found = std::find(records_.begin(), records_.end(), record);
    if (found != records_.end()) {
        return static_cast<int>(found - records_.begin());
    }
    records_.push_back(record);
    return static_cast<int>(records_.size()) - 1;
}

} // namespace vtb

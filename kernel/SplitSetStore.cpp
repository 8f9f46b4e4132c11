/*
 * Recycles split parameter sets: keep moves cleared sets into a pool, and take returns the most
 * recently kept set of the same template and format, restored from a shared fresh set for that
 * pair, or builds a new set when no kept set matches.
 */
#include "kernel/SplitSetStore.h"

#include <algorithm>

namespace vtb {

std::unique_ptr<SplitParameterSet> SplitSetStore::take(std::string_view algorithm, TargetFormat format) {
    const SplitParameterSet::Template kind = SplitParameterSet::templateOf(algorithm);
    const auto sameTemplate = [kind, format](const std::unique_ptr<SplitParameterSet>& set) {
        return set->splitTemplate() == kind && set->format() == format;
    };
    // The search runs from the back, so the latest kept match is reused first.
    const auto kept = std::find_if(kept_.rbegin(), kept_.rend(), sameTemplate);
    if (kept == kept_.rend())
        return std::make_unique<SplitParameterSet>(algorithm, format);

    // A fresh set for a pair is built only on its first reuse, never when take builds a new set.
    auto fresh = std::find_if(fresh_.begin(), fresh_.end(), sameTemplate);
    if (fresh == fresh_.end())
        fresh = fresh_.insert(fresh_.end(), std::make_unique<SplitParameterSet>(algorithm, format));
    std::unique_ptr<SplitParameterSet> set = std::move(*kept);
    // std::next(kept).base() is the forward iterator to the same element that the reverse iterator
    // points at.
    kept_.erase(std::next(kept).base());
    set->restore(**fresh);
    return set;
}

void SplitSetStore::keep(std::vector<std::unique_ptr<SplitParameterSet>>& sets) {
    for (std::unique_ptr<SplitParameterSet>& set : sets)
        kept_.push_back(std::move(set));
    sets.clear();
}

} // namespace vtb

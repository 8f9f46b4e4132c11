#pragma once
// The split parameter sets of instruments the compiler has cleared, kept so that the next instrument's
// splits reuse them: a kept set is restored from a fresh set of its template instead of being built
// anew, which spares allocating every block of every split.

#include "kernel/SplitParameterSet.h"
#include "kernel/TargetFormat.h"

#include <memory>
#include <string_view>
#include <vector>

namespace vtb {

class SplitSetStore {
  public:
    // A set equal to SplitParameterSet(algorithm, format): a kept one restored, else a new one.
    [[nodiscard]] std::unique_ptr<SplitParameterSet> take(std::string_view algorithm, TargetFormat format);
    // Keeps the sets (emptying `sets`) for later takes.
    void keep(std::vector<std::unique_ptr<SplitParameterSet>>& sets);

  private:
    // One fresh set per template and format met so far, the pattern kept sets are restored from.
    std::vector<std::unique_ptr<SplitParameterSet>> fresh_;
    std::vector<std::unique_ptr<SplitParameterSet>> kept_;
};

} // namespace vtb

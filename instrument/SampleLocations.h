#pragma once
// Keeping the sample paths of an instrument valid when its directory has been moved or copied.

#include "instrument/InstrumentDocument.h"

#include <string>
#include <string_view>

namespace vtb {

// Removes "." segments and folds each ".." with the segment before it ("C:\Samples\..\Drums" gives
// "C:\Drums"). The path keeps its own separator ("\" when it holds one, else "/"); a trailing separator
// is dropped and a ".." with nothing before it is kept.
[[nodiscard]] std::string collapsePath(std::string_view path);

// Finds the sample file of every "Sample" split from layer `firstLayer` on, for the document read from
// `file`. When the document was saved in another directory (its "Path"), the sample paths are moved
// along with it; samples also found in `extraDirectory` (when not empty) are taken from there. Rewrites
// "Path" and "SamplePath" where they change. True when every sample file was found.
[[nodiscard]] bool resolveSamples(InstrumentDocument& document, const std::string& file, int firstLayer,
                                  const std::string& extraDirectory);

} // namespace vtb

#pragma once
// What the instrument compiler reads from the sample pool: a sample's index by file path and its
// integer properties ("mapping.Address" + channel suffix, "usageStats.FirstUsedSample" + suffix, ...).
// The pool of a compilation is handed to the compiler through an adapter of this interface.

#include <string_view>

namespace vtb {

class SamplePoolView {
  public:
    virtual ~SamplePoolView() = default;
    // Index of the sample whose path equals `path` ignoring case, or -1.
    [[nodiscard]] virtual int findSample(std::string_view path) const = 0;
    // An integer property; 0 for an unknown key or an index outside the pool.
    [[nodiscard]] virtual int getSampleValue(int index, std::string_view key) const = 0;
};

} // namespace vtb

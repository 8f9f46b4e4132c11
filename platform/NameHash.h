#pragma once
// A hash of the short names the compiler looks things up by (element, attribute and parameter names):
// their first and last eight bytes and their length tell them apart well enough, at a fraction of the
// cost of hashing every byte. The names are matched by their whole text after hashing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vtb {

[[nodiscard]] inline std::uint64_t nameHash(std::string_view name) {
    if (name.empty())
        return 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    const std::size_t count = std::min<std::size_t>(name.size(), 8);
    std::memcpy(&first, name.data(), count);
    std::memcpy(&last, name.data() + name.size() - count, count);
    return (first * 0x9E3779B97F4A7C15ULL) ^ (last + name.size());
}

// The hash as a table index: the high bits folded into the low ones the table takes.
[[nodiscard]] inline std::size_t finishHash(std::uint64_t hash) {
    return static_cast<std::size_t>(hash ^ (hash >> 29));
}

} // namespace vtb

#pragma once
// Finding blocks, parameters and layout rows by name. The rules name them with the same literals the
// blocks and tables are built from, and the linker keeps each literal once: most names are found by
// where their text is, without reading it; the others by their text, most after one character.

#include <algorithm>
#include <string_view>

namespace vtb {

// Whether `held` and `name` are the same text.
[[nodiscard]] inline bool sameName(std::string_view held, std::string_view name) {
    if (held.size() != name.size())
        return false;
    if (held.data() == name.data() || name.empty())
        return true;
    return held[0] == name[0] && held == name;
}

// The first of [first, last) whose name (as `nameOf` gives it) is the very text `name` views, else the
// first whose name is the same text; `last` when none is.
template <typename Iterator, typename NameOf>
[[nodiscard]] Iterator findByName(Iterator first, Iterator last, std::string_view name, NameOf nameOf) {
    const Iterator byPlace = std::find_if(first, last, [&](const auto& item) {
        const std::string_view held = nameOf(item);
        return held.data() == name.data() && held.size() == name.size();
    });
    if (byPlace != last)
        return byPlace;
    return std::find_if(first, last, [&](const auto& item) { return sameName(nameOf(item), name); });
}

} // namespace vtb

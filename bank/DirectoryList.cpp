/*
 * Keeps texts unique under case folding, remembering the first spelling added and how many times
 * each text was added.
 */
#include "bank/DirectoryList.h"

#include "platform/Paths.h"

namespace vtb {

int DirectoryList::find(const std::string& text) const {
    const auto found = indexByFolded_.find(foldedCase(text));
    return found == indexByFolded_.end() ? -1 : found->second;
}

int DirectoryList::add(const std::string& text) {
    // The new text's index is the list size before it is appended, so try_emplace stores its final
    // position.
    const auto [place, added] = indexByFolded_.try_emplace(foldedCase(text), static_cast<int>(texts_.size()));
    if (added) {
        texts_.push_back(text);
        counts_.push_back(0);
    }
    ++counts_[static_cast<std::size_t>(place->second)];
    return place->second;
}

void DirectoryList::clear() {
    texts_.clear();
    counts_.clear();
    indexByFolded_.clear();
}

} // namespace vtb

#include "bank/DirectoryList.h"

#include "platform/Paths.h"

namespace vtb {

int DirectoryList::find(const std::string& text) const {
    for (std::size_t index = 0; index < texts_.size(); ++index) {
        if (equalsIgnoringCase(texts_[index], text)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int DirectoryList::add(const std::string& text) {
    int index = find(text);
    if (index < 0) {
        texts_.push_back(text);
        counts_.push_back(0);
        index = static_cast<int>(texts_.size()) - 1;
    }
    ++counts_[static_cast<std::size_t>(index)];
    return index;
}

void DirectoryList::clear() {
    texts_.clear();
    counts_.clear();
}

} // namespace vtb

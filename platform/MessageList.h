#pragma once
// A list of messages that reports each distinct text once.

#include <string>
#include <unordered_map>
#include <vector>

namespace vtb {

// One list of messages: each distinct text once, in the order it was first added, with the number of
// times it was added. A bank with the same problem in many places reports it once.
class MessageList {
  public:
    void add(std::string text) {
        const auto [found, added] = positions_.try_emplace(text, texts_.size());
        if (!added) {
            ++additions_[found->second];
            return;
        }
        texts_.push_back(std::move(text));
        additions_.push_back(1);
    }
    // Number of distinct texts: what the log prints and counts in its headings.
    [[nodiscard]] int count() const { return static_cast<int>(texts_.size()); }
    [[nodiscard]] bool empty() const { return texts_.empty(); }
    [[nodiscard]] const std::vector<std::string>& texts() const { return texts_; }
    // How many times the text at `index` of texts() was added.
    [[nodiscard]] int additions(int index) const { return additions_[static_cast<std::size_t>(index)]; }
    void clear() {
        texts_.clear();
        additions_.clear();
        positions_.clear();
    }

  private:
    std::vector<std::string> texts_;
    std::vector<int> additions_;
    // Where each text stands in texts_, so that adding stays quick for long lists.
    std::unordered_map<std::string, std::size_t> positions_;
};

} // namespace vtb

#pragma once
// A list of unique texts compared ignoring case, each with the number of times it was added.

#include <string>
#include <unordered_map>
#include <vector>

namespace vtb {

class DirectoryList {
  public:
    // Index of the text (ignoring case), appended when new; its count grows by one.
    int add(const std::string& text);
    // Index of the text, -1 when absent.
    [[nodiscard]] int find(const std::string& text) const;
    [[nodiscard]] int size() const { return static_cast<int>(texts_.size()); }
    [[nodiscard]] const std::string& text(int index) const { return texts_[static_cast<std::size_t>(index)]; }
    [[nodiscard]] int count(int index) const { return counts_[static_cast<std::size_t>(index)]; }
    void clear();

  private:
    std::vector<std::string> texts_;
    std::vector<int> counts_;
    // Index of every text by its folded case.
    std::unordered_map<std::string, int> indexByFolded_;
};

} // namespace vtb

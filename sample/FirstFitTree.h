#pragma once
// Values by position for first-fit searches over a list whose items are taken one by one: the first
// position at or after a given one whose value is at most a limit, and the least value of a range of
// positions, each in logarithmic time. A taken position matches no search. The sample part packs its
// entries with it (the waste estimate) and the placement finds its candidates with it, where a scan over
// every entry for every choice would grow with the square of the number of entries.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vtb {

class FirstFitTree {
  public:
    // Values must lie below `taken`.
    explicit FirstFitTree(const std::vector<std::int64_t>& values);

    [[nodiscard]] std::size_t size() const { return size_; }
    // Takes the position out of every later search.
    void take(std::size_t position);
    // The first position at or after `from` that is not taken and whose value is at most `limit`;
    // size() when there is none.
    [[nodiscard]] std::size_t firstAtMost(std::size_t from, std::int64_t limit) const;
    // The first position at or after `from` that is not taken; size() when there is none.
    [[nodiscard]] std::size_t firstPresent(std::size_t from) const { return firstAtMost(from, taken - 1); }
    // The least value of the positions in [begin, end) that are not taken; nothing when all are.
    [[nodiscard]] std::optional<std::int64_t> minimum(std::size_t begin, std::size_t end) const;

  private:
    static constexpr std::int64_t taken = std::numeric_limits<std::int64_t>::max();

    [[nodiscard]] std::size_t firstAtMost(std::size_t node, std::size_t nodeBegin, std::size_t nodeEnd,
                                          std::size_t from, std::int64_t limit) const;
    [[nodiscard]] std::int64_t minimum(std::size_t node, std::size_t nodeBegin, std::size_t nodeEnd,
                                       std::size_t begin, std::size_t end) const;

    std::size_t size_ = 0;
    // Leaves (one per position, padded to a power of two) from index `leaves_` on; every inner node holds
    // the least value below it.
    std::size_t leaves_ = 1;
    std::vector<std::int64_t> least_;
};

} // namespace vtb

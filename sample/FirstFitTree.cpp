/*
 * Keeps a segment tree of minimums over the values. Node 1 is the root, node n has children 2n and
 * 2n+1, and value i sits at leaf leaves_ + i, with padding leaves and taken positions holding
 * taken. firstAtMost finds the leftmost position, from a given start, whose value is at most a
 * limit; take marks a position and refreshes its ancestors.
 */
#include "sample/FirstFitTree.h"

#include <algorithm>

namespace vtb {

FirstFitTree::FirstFitTree(const std::vector<std::int64_t>& values) : size_(values.size()) {
    while (leaves_ < size_)
        leaves_ *= 2;
    least_.assign(2 * leaves_, taken);
    std::copy(values.begin(), values.end(), least_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    for (std::size_t node = leaves_ - 1; node > 0; --node)
        least_[node] = std::min(least_[2 * node], least_[2 * node + 1]);
}

void FirstFitTree::take(std::size_t position) {
    if (position >= size_)
        return;
    std::size_t node = leaves_ + position;
    least_[node] = taken;
    for (node /= 2; node > 0; node /= 2)
        least_[node] = std::min(least_[2 * node], least_[2 * node + 1]);
}

std::size_t FirstFitTree::firstAtMost(std::size_t from, std::int64_t limit) const {
    if (from >= size_)
        return size_;
    // A hit on a padding leaf is capped to size_, the result that means none was found.
    return std::min(firstAtMost(1, 0, leaves_, from, limit), size_);
}

std::size_t FirstFitTree::firstAtMost(std::size_t node, std::size_t nodeBegin, std::size_t nodeEnd,
                                      std::size_t from, std::int64_t limit) const {
    // Prunes nodes that end before from or whose minimum exceeds the limit.
    if (nodeEnd <= from || least_[node] > limit)
        return size_;
    if (nodeEnd - nodeBegin == 1)
        return nodeBegin;
    const std::size_t middle = nodeBegin + (nodeEnd - nodeBegin) / 2;
    const std::size_t left = firstAtMost(2 * node, nodeBegin, middle, from, limit);
    // A left half whose small values lie only before from yields size_, and the search goes on to
    // the right half. With values 3, 7, 5, 2, from 1 and limit 4, the left half is searched in
    // vain and the answer is 3.
    return left != size_ ? left : firstAtMost(2 * node + 1, middle, nodeEnd, from, limit);
}

std::optional<std::int64_t> FirstFitTree::minimum(std::size_t begin, std::size_t end) const {
    end = std::min(end, size_);
    // Ranges are half-open and end is clamped to size_; an empty range, or one whose least is
    // taken, gives nullopt.
    if (begin >= end)
        return std::nullopt;
    const std::int64_t least = minimum(1, 0, leaves_, begin, end);
    if (least == taken)
        return std::nullopt;
    return least;
}

std::int64_t FirstFitTree::minimum(std::size_t node, std::size_t nodeBegin, std::size_t nodeEnd,
                                   std::size_t begin, std::size_t end) const {
    if (nodeEnd <= begin || end <= nodeBegin)
        return taken;
    if (begin <= nodeBegin && nodeEnd <= end)
        return least_[node];
    const std::size_t middle = nodeBegin + (nodeEnd - nodeBegin) / 2;
    return std::min(minimum(2 * node, nodeBegin, middle, begin, end),
                    minimum(2 * node + 1, middle, nodeEnd, begin, end));
}

} // namespace vtb

/*
 * Checks FirstFitTree's first-fit and range-minimum searches against Walk, a plain scan over the
 * same values and taken flags. Each size gets pseudo-random values from a linear congruential
 * generator. Positions are then taken one at a time, and before each take every query is compared
 * for every start, limit and range end. Tree and walk share no state, so each take must be applied
 * to both.
 */
#include "sample/FirstFitTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace vtb {
namespace {

// The searches answered by walking every position, to hold the tree against.
struct Walk {
    std::vector<std::int64_t> values;
    std::vector<bool> taken;

    // Returns the first untaken position at or after from whose value is at most limit, or
    // values.size() when there is none; that is also the answer for any from past the end.
    [[nodiscard]] std::size_t firstAtMost(std::size_t from, std::int64_t limit) const {
        for (std::size_t i = from; i < values.size(); ++i)
            if (!taken[i] && values[i] <= limit)
                return i;
        return values.size();
    }
    // Gives the least untaken value in [begin, end), with end clipped to the size, or nullopt when
    // the range is empty or wholly taken.
    [[nodiscard]] std::optional<std::int64_t> minimum(std::size_t begin, std::size_t end) const {
        std::optional<std::int64_t> least;
        for (std::size_t i = begin; i < std::min(end, values.size()); ++i)
            if (!taken[i])
                least = std::min(least.value_or(values[i]), values[i]);
        return least;
    }
};

TEST(FirstFitTreeTest, SearchesMatchAWalkOverEveryPosition) {
    // Sizes around powers of two, where the tree is padded; values with repeats, taken in a scattered order.
    for (const std::size_t size : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 33u}) {
        Walk walk;
        // The seed comes from the size, so each size gets its own repeatable sequence.
        std::uint32_t state = static_cast<std::uint32_t>(size) + 1;
        const auto next = [&state](std::uint32_t bound) {
            // This is a linear congruential step. The low 8 bits, whose period is short, are
            // dropped before reducing modulo bound.
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % bound;
        };
        for (std::size_t i = 0; i < size; ++i)
            walk.values.push_back(static_cast<std::int64_t>(next(20)));
        walk.taken.assign(size, false);
        FirstFitTree tree(walk.values);
        ASSERT_EQ(tree.size(), size);
        // There are size + 1 rounds, and the last check runs after size takes. For size 0 next(0),
        // a division by zero, is never reached.
        for (std::size_t round = 0; round <= size; ++round) {
            for (std::size_t from = 0; from <= size + 1; ++from) {
                for (const std::int64_t limit : {-1, 0, 5, 19, 1000}) {
                    ASSERT_EQ(tree.firstAtMost(from, limit), walk.firstAtMost(from, limit))
                        << "size " << size << ", round " << round << ", from " << from << ", limit " << limit;
                }
                // Every value is below 1000, so the walk's answer is just the first untaken
                // position.
                ASSERT_EQ(tree.firstPresent(from), walk.firstAtMost(from, 1000));
                for (std::size_t end = from; end <= size + 1; end += 3)
                    ASSERT_EQ(tree.minimum(from, end), walk.minimum(from, end))
                        << "size " << size << ", round " << round << ", range " << from << ".." << end;
            }
            if (round < size) {
                // A position may come up twice, so take is also called on one already taken.
                const std::size_t position = next(static_cast<std::uint32_t>(size));
                tree.take(position);
                walk.taken[position] = true;
            }
        }
    }
}

} // namespace
} // namespace vtb

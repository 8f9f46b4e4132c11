#pragma once
// A byte vector whose growth leaves the new bytes unset. The sample chunks are sized and then filled
// completely (read into, converted into), so clearing them first would only touch every byte twice.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vtb {

template <typename T>
class UnsetOnGrowthAllocator : public std::allocator<T> {
  public:
    template <typename U>
    struct rebind {
        using other = UnsetOnGrowthAllocator<U>;
    };
    UnsetOnGrowthAllocator() noexcept = default;
    template <typename U>
    UnsetOnGrowthAllocator(const UnsetOnGrowthAllocator<U>&) noexcept {}

    // Default-initialises (for bytes: leaves unset) where std::allocator would value-initialise.
    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

using ByteBuffer = std::vector<std::uint8_t, UnsetOnGrowthAllocator<std::uint8_t>>;

} // namespace vtb

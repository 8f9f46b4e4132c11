#pragma once
// 64-bit FNV-1a: a hash that stays the same on every platform and build, for pinning generated output.

#include <cstdint>
#include <string_view>

namespace vtb::test {

class Fnv1a {
  public:
    void add(std::uint8_t byte) {
        hash_ ^= byte;
        hash_ *= 0x100000001B3ull;
    }
    void add(std::string_view bytes) {
        for (const char byte : bytes)
            add(static_cast<std::uint8_t>(byte));
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

} // namespace vtb::test

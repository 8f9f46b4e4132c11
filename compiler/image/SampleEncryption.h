#pragma once
// Encryption of sample words with a 128-bit key: AES-128 used as a keystream generator over 16-bit
// words, keyed by the word address, so that encrypting twice restores the data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace vtb {

// The fixed first 12 bytes of every counter block, the same for every soundbank and for the NAND boot
// test of a key.
inline constexpr std::array<std::uint8_t, 12> counterBlockPrefix = {
    0x56, 0x54, 0x42, 0x2D, 0x4B, 0x45, 0x59, 0x53, 0x54, 0x52, 0x45, 0x4D}; // "VTB-KEYSTREM"

using AesKey = std::array<std::uint8_t, 16>;
using AesBlock = std::array<std::uint8_t, 16>;

// The key bytes of a text of 32 hexadecimal digits, taken in pairs from the left; nothing for any other
// text.
[[nodiscard]] std::optional<AesKey> parseKey128(std::string_view keyText);

// One AES-128 encryption of one block (the raw cipher); nothing when the cipher is not available.
[[nodiscard]] std::optional<AesBlock> encryptAesBlock(const AesKey& key, const AesBlock& input);

// True when the key suits booting from NAND flash: the encrypted counter block made of the prefix and four
// zero bytes ends in a byte whose bits 0 and 1 are both 0. A text that is not a key does not suit.
[[nodiscard]] bool keyBootsFromNand(std::string_view keyText);

class SampleEncryption {
  public:
    SampleEncryption();
    ~SampleEncryption();
    SampleEncryption(const SampleEncryption&) = delete;
    SampleEncryption& operator=(const SampleEncryption&) = delete;

    // A text of 32 hexadecimal digits enables encryption with that key; an empty text disables it. Any
    // other text, and the all-zero key, is refused: encryption is then off and the result false.
    [[nodiscard]] bool setKey(std::string_view keyText);
    [[nodiscard]] bool enabled() const { return enabled_; }

    // XORs `count` words whose first word lies at `firstWordAddress` with the keystream of their
    // addresses. False (words untouched) when encryption is off or the cipher fails.
    [[nodiscard]] bool encryptWords(std::uint32_t firstWordAddress, std::uint16_t* words,
                                    std::size_t count) const;

    // The same for `count` words given as little-endian bytes (2 × count).
    [[nodiscard]] bool encryptWordBytes(std::uint32_t firstWordAddress, std::uint8_t* bytes,
                                        std::size_t count) const;

  private:
    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
    bool enabled_ = false;
};

} // namespace vtb

/*
 * Encrypts sample words by XOR with an AES-128 keystream whose counter blocks depend on the low 16
 * bits of each word's address. setKey() parses a 32-digit hex key and computes the whole
 * 0x10000-word keystream once, and encryptWords() and encryptWordBytes() then XOR words against it
 * from any starting address. Both encrypt calls do nothing and return false until setKey() has
 * succeeded with a non-empty key. Because the operation is an XOR, applying it twice at the same
 * addresses restores the input.
 */
#include "compiler/image/SampleEncryption.h"

#include "platform/TextNumbers.h"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace vtb {

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using ContextPointer = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// An ECB context without padding: each 16-byte block is encrypted on its own.
ContextPointer makeContext(const AesKey& key) {
    ContextPointer context(EVP_CIPHER_CTX_new());
    if (!context)
        return nullptr;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1)
        return nullptr;
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    return context;
}

bool encryptBlocks(EVP_CIPHER_CTX* context, const std::uint8_t* input, std::uint8_t* output,
                   std::size_t blocks) {
    std::size_t done = 0;
    // EVP takes int lengths; large runs go through in slices.
    constexpr std::size_t sliceBlocks = 1 << 16;
    while (done < blocks) {
        const std::size_t now = std::min(sliceBlocks, blocks - done);
        int written = 0;
        if (EVP_EncryptUpdate(context, output + done * 16, &written, input + done * 16,
                              static_cast<int>(now * 16)) != 1 ||
            written != static_cast<int>(now * 16))
            return false;
        done += now;
    }
    return true;
}

// The prefix fills the front of the block, bytes 12 and 13 are fixed, and bytes 14 and 15 take the
// address's low 16 bits, high byte first, so higher address bits never matter.
AesBlock counterBlock(std::uint32_t groupAddress) {
    AesBlock block{};
    std::copy(counterBlockPrefix.begin(), counterBlockPrefix.end(), block.begin());
    block[12] = 0x20;
    block[13] = 0x21;
    block[14] = static_cast<std::uint8_t>((groupAddress >> 8) & 0xFF);
    block[15] = static_cast<std::uint8_t>(groupAddress & 0xFF);
    return block;
}

} // namespace

// Each byte is read from two hex digits, high digit first. For example, "0A…" gives key[0] = 10.
// Any other length or a non-hex character yields no key.
std::optional<AesKey> parseKey128(std::string_view keyText) {
    if (keyText.size() != 32)
        return std::nullopt;
    AesKey key{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigitValue(keyText[2 * i]);
        const int low = hexDigitValue(keyText[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::optional<AesBlock> encryptAesBlock(const AesKey& key, const AesBlock& input) {
    ContextPointer context = makeContext(key);
    if (!context)
        return std::nullopt;
    AesBlock output{};
    if (!encryptBlocks(context.get(), input.data(), output.data(), 1))
        return std::nullopt;
    return output;
}

// Encrypts a block made of the counter prefix with zeros after it and reports whether the two low
// bits of the last output byte are clear; unparseable text gives false.
bool keyBootsFromNand(std::string_view keyText) {
    const std::optional<AesKey> key = parseKey128(keyText);
    if (!key)
        return false;
    AesBlock input{};
    std::copy(counterBlockPrefix.begin(), counterBlockPrefix.end(), input.begin());
    const std::optional<AesBlock> output = encryptAesBlock(*key, input);
    return output && ((*output)[15] & 0x03) == 0;
}

// Only the low 16 bits of an address enter its counter block, so the keystream repeats every 0x10000
// words: it is computed once per key and applied as a table.
struct SampleEncryption::Cipher {
    std::vector<std::uint16_t> keystream;
};

namespace {

constexpr std::size_t keystreamPeriod = 0x10000;

std::optional<std::vector<std::uint16_t>> makeKeystream(const AesKey& key) {
    ContextPointer context = makeContext(key);
    if (!context)
        return std::nullopt;
    // One AES block covers 8 consecutive words, so 0x10000 / 8 = 8192 counter blocks are encrypted
    // in a single call.
    constexpr std::size_t groups = keystreamPeriod / 8;
    std::vector<std::uint8_t> input(groups * 16);
    for (std::size_t g = 0; g < groups; ++g) {
        const AesBlock block = counterBlock(static_cast<std::uint32_t>(8 * g));
        std::copy(block.begin(), block.end(), input.begin() + static_cast<std::ptrdiff_t>(g * 16));
    }
    std::vector<std::uint8_t> output(input.size());
    if (!encryptBlocks(context.get(), input.data(), output.data(), groups))
        return std::nullopt;
    std::vector<std::uint16_t> keystream(keystreamPeriod);
    for (std::size_t address = 0; address < keystreamPeriod; ++address) {
        const std::uint8_t* stream = output.data() + (address / 8) * 16;
        const std::size_t k = address & 7;
        // Words are taken from the block's end backwards, high byte first. For example, address 9
        // is group 1 with k = 1, giving (byte 12 << 8) | byte 13 of the second output block.
        keystream[address] = static_cast<std::uint16_t>((stream[14 - 2 * k] << 8) | stream[15 - 2 * k]);
    }
    return keystream;
}

} // namespace

SampleEncryption::SampleEncryption() = default;
SampleEncryption::~SampleEncryption() = default;

bool SampleEncryption::setKey(std::string_view keyText) {
    // State is cleared first, so any failure below leaves encryption off and no keystream kept.
    enabled_ = false;
    cipher_.reset();
    // Empty text means no encryption and counts as success.
    if (keyText.empty())
        return true;
    const std::optional<AesKey> key = parseKey128(keyText);
    // A parsed key whose bytes are all zero is refused like an unparseable one.
    if (!key || std::all_of(key->begin(), key->end(), [](std::uint8_t byte) { return byte == 0; }))
        return false;
    std::optional<std::vector<std::uint16_t>> keystream = makeKeystream(*key);
    if (!keystream)
        return false;
    cipher_ = std::make_unique<Cipher>();
    cipher_->keystream = std::move(*keystream);
    enabled_ = true;
    return true;
}

namespace {

// Hands `apply` the runs of `count` words from `firstWordAddress` on, each with the keystream words of its
// addresses: a run ends where the keystream starts over.
template <typename Apply>
void forEachKeystreamRun(const std::vector<std::uint16_t>& keystream, std::uint32_t firstWordAddress,
                         std::size_t count, Apply apply) {
    // Example: starting at 0x1FFFE with 5 words gives position 0xFFFE, a run of 2, and then a run
    // of 3 from keystream word 0.
    std::size_t position = firstWordAddress & (keystreamPeriod - 1);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t run = std::min(count - done, keystreamPeriod - position);
        apply(done, keystream.data() + position, run);
        done += run;
        position = 0;
    }
}

} // namespace

bool SampleEncryption::encryptWords(std::uint32_t firstWordAddress, std::uint16_t* words,
                                    std::size_t count) const {
    // When disabled, the words are left unchanged and the caller sees false.
    if (!enabled_ || !cipher_)
        return false;
    forEachKeystreamRun(cipher_->keystream, firstWordAddress, count,
                        [words](std::size_t first, const std::uint16_t* key, std::size_t run) {
                            for (std::size_t i = 0; i < run; ++i)
                                words[first + i] ^= key[i];
                        });
    return true;
}

bool SampleEncryption::encryptWordBytes(std::uint32_t firstWordAddress, std::uint8_t* bytes,
                                        std::size_t count) const {
    if (!enabled_ || !cipher_)
        return false;
    forEachKeystreamRun(cipher_->keystream, firstWordAddress, count,
                        [bytes](std::size_t first, const std::uint16_t* key, std::size_t run) {
                            std::uint8_t* word = bytes + 2 * first;
                            for (std::size_t i = 0; i < run; ++i) {
                                // The words are little-endian, so the keystream's low byte goes to
                                // the first byte of each pair.
                                word[2 * i] ^= static_cast<std::uint8_t>(key[i]);
                                word[2 * i + 1] ^= static_cast<std::uint8_t>(key[i] >> 8);
                            }
                        });
    return true;
}

} // namespace vtb

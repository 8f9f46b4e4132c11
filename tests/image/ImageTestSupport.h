#pragma once
// Reading back what the memory image staged, word by word.

#include "platform/LittleEndian.h"
#include "compiler/image/MemoryImage.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vtb::test {

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream),
                                     std::istreambuf_iterator<char>());
}

inline std::vector<std::uint16_t> fileWords(const std::string& path) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    std::vector<std::uint16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = getU16LE(bytes.data() + 2 * i);
    return words;
}

// The staged words [address, address + count) of the image; unwritten words read 0.
inline std::vector<std::uint16_t> stagedWords(const MemoryImage& image, std::uint64_t address,
                                              std::size_t count) {
    return image.readWords(address, count);
}

} // namespace vtb::test

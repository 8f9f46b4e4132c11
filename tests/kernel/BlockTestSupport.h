#pragma once
// Helpers for the block tests: the words a block emits, as unsigned values for readable hex failures.

#include "kernel/KernelObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vtb::test {

inline std::vector<std::uint16_t> emitted(kernelObject& block, TargetFormat format) {
    const int count = block.writeWords(nullptr, format);
    std::vector<std::int16_t> words(static_cast<std::size_t>(count) + 4, 0x5A5A);
    const int written = block.writeWords(words.data(), format);
    std::vector<std::uint16_t> result;
    for (int index = 0; index < written; ++index)
        result.push_back(static_cast<std::uint16_t>(words[static_cast<std::size_t>(index)]));
    return result;
}

inline void setAll(kernelObject& block, std::initializer_list<std::pair<const char*, int>> values) {
    for (const auto& [name, value] : values)
        EXPECT_TRUE(block.setParameter(name, value)) << name;
}

// Words as four-digit upper-case hex separated by blanks ("C9B6 C835"), so that a failing comparison
// shows which word differs.
inline std::string hexWords(std::span<const std::int16_t> words) {
    std::string text;
    for (const std::int16_t word : words) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(static_cast<std::uint16_t>(word)));
        if (!text.empty())
            text += ' ';
        text += buffer;
    }
    return text;
}

inline std::string hexWords(const std::vector<std::uint16_t>& words) {
    std::vector<std::int16_t> signedWords;
    for (const std::uint16_t word : words)
        signedWords.push_back(static_cast<std::int16_t>(word));
    return hexWords(signedWords);
}

// The words `block` emits in `format`, as hex.
inline std::string emittedHex(kernelObject& block, TargetFormat format) {
    return hexWords(emitted(block, format));
}

} // namespace vtb::test

#pragma once
// The settings of one compilation, read from the root attributes of the bank document.

#include "compiler/image/HeaderFlags.h"
#include "kernel/TargetFormat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vtb {

struct Diagnostics;
class SoundBank;

// Compile modes.
inline constexpr int compileParameters = 1;
inline constexpr int compileSamples = 2;
inline constexpr int compileBoth = 3;

struct CompileSettings {
    int targetId = targetSNDD;
    // 1 parameters only, 2 samples only, 3 both.
    int compileMode = compileBoth;
    // Word addresses.
    std::uint32_t startAddress = 0;
    // 0 until given or computed by the memory image.
    std::uint32_t endAddress = 0;
    // 0 = right after the instrument part.
    std::uint32_t sampleStartAddress = 0;
    // The sample map a parameters-only compilation reads; empty otherwise.
    std::string mapFile;
    // Boundary unit of the target's memory, in words.
    std::uint32_t blockSize = 0x1000000;
    // Header flag word, see settings_flags (compiler/image/HeaderFlags.h).
    std::uint16_t flags = 0;
    // 32 hexadecimal digits as typed, or empty.
    std::string key128;
    // 0 = none.
    std::uint32_t key32 = 0;
    // nandNone, nand2k or nand4k.
    int nandType = nandNone;

    [[nodiscard]] bool compilesParameters() const {
        return compileMode == compileParameters || compileMode == compileBoth;
    }
    [[nodiscard]] bool compilesSamples() const {
        return compileMode == compileSamples || compileMode == compileBoth;
    }
    [[nodiscard]] bool relocatable() const { return (flags & settings_flags::relocatable) != 0; }
    [[nodiscard]] bool instrumentNames() const { return (flags & settings_flags::instrumentNames) != 0; }
};

// The keyword a target is compiled as: "SNDF", "SNDD", "SNDE", "SNDB" or "SNDA".
[[nodiscard]] std::string_view targetKeyword(int targetId);
// Target id and block size of a "TargetFormat" text.
[[nodiscard]] int targetIdOf(std::string_view targetFormat);
[[nodiscard]] std::uint32_t blockSizeOf(int targetId);

// Tells whether a 128-bit key (32 hexadecimal digits) can be used for NAND flash boot.
using NandBootKeyTest = std::function<bool(std::string_view key128)>;

// Reads the settings of `bank`. `base` is the path of the outputs without suffix (for the default map
// file). Messages go to `messages`, issues and information lines to `diagnostics`. False when the
// compilation must stop now (a bad encryption key); the reason is then in `messages`.
[[nodiscard]] bool readCompileSettings(const SoundBank& bank, std::string_view base,
                                       CompileSettings& settings, std::string& messages, Diagnostics& diagnostics,
                                       const NandBootKeyTest& nandBootKeyTest);

} // namespace vtb

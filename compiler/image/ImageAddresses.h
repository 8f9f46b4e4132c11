#pragma once
// Address computations around the image: its end when none is given, the sample start of a NAND flash
// bank, the page rule of NAND flash parameters, and the hints that follow the output.

#include "kernel/TargetFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vtb {

struct EndAddressInput {
    int targetId = targetSNDD;
    bool nandFlash = false;
    bool samplesCompiled = false;
    bool parametersCompiled = false;
    std::uint64_t startAddress = 0;
    std::uint64_t sampleStartAddress = 0;
    // Total sample data in bytes and number of samples.
    std::uint64_t sampleBytes = 0;
    std::uint64_t sampleCount = 0;
    // Instrument part size in words (with names when they are stored).
    std::uint64_t instrumentWords = 0;
    // Words the sample part reserves beyond the sample data.
    std::uint64_t extraSampleWords = 0;
    // End of the data already in the image from a map, and the length of that data (bytes).
    std::uint64_t mapDataEnd = 0;
    std::uint64_t mapDataLength = 0;
};

// The end address of an image whose end was not given: the space needed, rounded up to the target's
// unit (always at least one unit above the needed end).
[[nodiscard]] std::uint64_t computeEndAddress(const EndAddressInput& input);

// Sample start of an SNDF bank on NAND flash: right after the instrument part when the sample data is
// at most 0x20000 bytes, else that address rounded up to a multiple of 0x10000.
[[nodiscard]] std::uint64_t nandSampleStartAddress(std::uint64_t startAddress,
                                                   std::uint64_t mappingTableWords,
                                                   std::uint64_t instrumentWords, std::uint64_t sampleBytes);

struct NandPageCheck {
    // 0 when the parameter pages are consecutive from the start page, else the number of pages from the
    // first one out of order.
    int result = 0;
    std::string message;
};
[[nodiscard]] NandPageCheck checkNandParameterPages(const std::vector<std::uint32_t>& pages,
                                                    std::uint64_t startAddress,
                                                    std::uint64_t sampleStartAddress);

// The relocation hint of a relocatable SNDF bank whose main binary has `binaryWords` words.
[[nodiscard]] std::string relocationHint(std::uint64_t binaryWords);
// The warning for a NAND flash bank that fills more than 95% of a NAND size; nothing otherwise.
[[nodiscard]] std::optional<std::string> nandFillWarning(std::uint64_t binaryWords);

} // namespace vtb

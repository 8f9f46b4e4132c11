/*
 * Derives addresses and log messages from sizes gathered during compilation, keeping no state
 * between calls. The end-address estimate adds the sample, NAND and instrument-part needs to the
 * image start, the sample start or the end of map data, then rounds the result to the target's
 * unit. The NAND functions place the sample start and check that the parameter pages run
 * consecutively. The two hint functions turn the size of the final binary into log text.
 */
#include "compiler/image/ImageAddresses.h"

#include "kernel/TargetFormat.h"
#include "compiler/image/ImageHeader.h"

#include <cstdio>

namespace vtb {

namespace {

// Extra words each sample takes on an SNDF bank in NAND flash (filler and prefix).
constexpr std::uint64_t nandWordsPerSample = 3072;
// Room kept for the instrument part beyond its measured size.
constexpr std::uint64_t instrumentPartMargin = 0x10000;

// Lowercase hex with no prefix, because the messages write "0x" themselves.
std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

std::uint64_t computeEndAddress(const EndAddressInput& input) {
    // The sample start is the base only when samples are compiled and it lies above the image
    // start.
    const std::uint64_t base = input.samplesCompiled && input.sampleStartAddress > input.startAddress
                                   ? input.sampleStartAddress
                                   : input.startAddress;
    // Sample bytes are halved into words, then the reserved extra words are added.
    std::uint64_t needed = input.sampleBytes / 2 + input.extraSampleWords;
    if (input.targetId == targetSNDF && input.nandFlash)
        needed += input.sampleCount * nandWordsPerSample;
    if (input.parametersCompiled)
        needed += input.instrumentWords + instrumentPartMargin;

    std::uint64_t last = 0;
    // When map data ends at or after the base, and twice the needed words reach the map length in
    // bytes, the needed words go past the map end minus half that length. For example, needed
    // 0x100, map end 0x5000 and length 0x100 give 0x5000 + 0x100 − 0x80 = 0x5080. A smaller need
    // stays within the map end.
    if (input.mapDataEnd >= base)
        last = 2 * needed >= input.mapDataLength ? needed + input.mapDataEnd - input.mapDataLength / 2
                                                 : input.mapDataEnd;
    else
        last = base + needed;

    switch (input.targetId) {
    case targetSNDA:
        // Clears the low 18 bits and adds 0x80000, so a last address of 0x12345 gives 0x80000.
        return (last & ~std::uint64_t{0x3FFFF}) + 0x80000;
    case targetSNDB:
    case targetSNDE:
        return (last & ~std::uint64_t{0x3FFFFF}) + 0x400000;
    case targetSNDF:
    case targetSNDD:
    default:
        // Clears the low 24 bits and adds 0x1000000, so 0x1234567 gives 0x2000000.
        return (last & ~std::uint64_t{0xFFFFFF}) + 0x1000000;
    }
}

std::uint64_t nandSampleStartAddress(std::uint64_t startAddress, std::uint64_t mappingTableWords,
                                     std::uint64_t instrumentWords, std::uint64_t sampleBytes) {
    const std::uint64_t address = startAddress + headerWords + mappingTableWords + instrumentWords;
    if (sampleBytes <= 0x20000)
        return address;
    // Rounds up to a 64K-word boundary: 0x12345 becomes 0x20000, and an address that is already
    // aligned stays where it is.
    return (address + 0xFFFF) & ~std::uint64_t{0xFFFF};
}

NandPageCheck checkNandParameterPages(const std::vector<std::uint32_t>& pages, std::uint64_t startAddress,
                                      std::uint64_t sampleStartAddress) {
    NandPageCheck check;
    // Pages are addresses shifted right by 16, so entry j must equal the start page plus j.
    const std::uint64_t firstPage = startAddress >> 16;
    for (std::size_t j = 0; j < pages.size(); ++j) {
        if (pages[j] == firstPage + j)
            continue;
        // Counts the pages from the first mismatch to the end: with 5 pages and a mismatch at
        // index 2 the result is 3. The suggested sample start moves that many pages past the
        // current sample start page.
        check.result = static_cast<int>(pages.size() - j);
        check.message =
            "! NandFlash requirement: No consecutive Param pages from beginning. In 'Bank settings', set "
            "'Sample start address' to 0x" +
            hex((sampleStartAddress >> 16) + static_cast<std::uint64_t>(check.result)) + "0000";
        break;
    }
    return check;
}

std::string relocationHint(std::uint64_t binaryWords) {
    if (binaryWords > 0x800000)
        return "Info: This relocatable soundbank can be used at address multiple of 0x100:0000";
    // Counts the whole 64K-word pages left below 0x800000: a binary of 0x7E0000 words leaves 2,
    // and the hint reads "N is 0-0x2".
    const std::uint64_t pages = (0x800000 - binaryWords) / 0x10000;
    if (pages == 0)
        return "Info: This relocatable soundbank can be used at address multiple of 0x80:0000";
    return "Info: This relocatable soundbank can be used at address equal to 'multiple of 0x80:0000 + N * "
           "0x1:0000' "
           "where N is 0-0x" +
           hex(pages);
}

std::optional<std::string> nandFillWarning(std::uint64_t binaryWords) {
    // Capacity is counted in 16-bit words, so shifting right by 26 gives Gbit: 2^32 words is 64
    // Gbit. The threshold sits near 95% of the capacity, and both are halved together down to 1
    // Gbit.
    std::uint64_t capacity = std::uint64_t{1} << 32;
    std::uint64_t threshold = 0xF3333333;
    for (int halvings = 0; halvings <= 6; ++halvings) {
        // The largest size whose threshold is reached is the one reported. For example, 0x7A000000
        // words is below 0xF3333333 but at least 0x79999999, so the warning names 32 Gbit. A
        // binary larger than that capacity gets no warning.
        if (binaryWords >= threshold) {
            if (binaryWords > capacity)
                return std::nullopt;
            return "!!!Not recommended to use this soundbank in a total NandFlash ICs size of " +
                   std::to_string(capacity >> 26) + " Gbit" +
                   ": Exceeding the recommended max 95% of total size.";
        }
        capacity /= 2;
        threshold /= 2;
    }
    return std::nullopt;
}

} // namespace vtb

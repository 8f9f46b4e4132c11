#pragma once
// The header at the start of a soundbank (0xE8 words in two blocks) and the sample part header.

#include "kernel/TargetFormat.h"
#include "platform/Version.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class MemoryImage;

inline constexpr std::size_t headerWords = 0xE8;
inline constexpr std::size_t headerFirstBlockWords = 77;
inline constexpr std::size_t headerSecondBlockWords = 155;
static_assert(headerFirstBlockWords + headerSecondBlockWords == headerWords);

inline constexpr std::size_t headerPathBytes = 118;
inline constexpr std::size_t headerVersionBytes = 6;
inline constexpr std::size_t memoryTableEntryWords = 5;
inline constexpr std::size_t memoryTableMaxEntries = 31;
static_assert(memoryTableMaxEntries * memoryTableEntryWords == headerSecondBlockWords);
// The copyright text keeps at most this many bytes.
inline constexpr std::size_t copyrightMaxBytes = 250;
inline constexpr std::size_t samplePartHeaderWords = 9;

// Header format version 1.31 and the compiler's version, as the header stores them.
inline constexpr std::uint8_t headerFormatMinor = 31;
inline constexpr std::uint8_t headerFormatMajor = 1;
inline constexpr std::uint8_t compilerVersionMajor = versionMajor;
inline constexpr std::uint8_t compilerVersionMinor = versionMinor;

// The texts and marks the header carries.
inline constexpr std::string_view headerMagic = "Bank";
inline constexpr std::string_view headerPathMagic = "CS";
inline constexpr std::string_view samplePartHeaderMagic = "PCMd";
inline constexpr char instrumentMarkByte = 'I';
inline constexpr char samplesCompiledMark = 'S';
inline constexpr char samplesNotCompiledMark = '*';

// Byte offsets of the fields of the header's first block, in the order they follow each other.
namespace header_first_block {
inline constexpr std::size_t magic = 0;         // "Bank"
inline constexpr std::size_t startAddress = 4;  // 32-bit word address
inline constexpr std::size_t usedEnd = 8;       // 32-bit word address
inline constexpr std::size_t blockSize = 12;    // 32-bit words
inline constexpr std::size_t pathMagic = 16;    // "CS"
inline constexpr std::size_t bankPath = 18;     // headerPathBytes
inline constexpr std::size_t bankVersion = 136; // headerVersionBytes
inline constexpr std::size_t formatMinor = 142;
inline constexpr std::size_t formatMajor = 143;
inline constexpr std::size_t flags = 144;       // 16 bits
inline constexpr std::size_t targetId = 146;    // four decimal digits
inline constexpr std::size_t instrumentMark = 150;
inline constexpr std::size_t samplesMark = 151;
inline constexpr std::size_t compilerMajor = 152;
inline constexpr std::size_t compilerMinor = 153;
inline constexpr std::size_t end = 154;
static_assert(bankPath + headerPathBytes == bankVersion);
static_assert(bankVersion + headerVersionBytes == formatMinor);
static_assert(end == headerFirstBlockWords * 2);
} // namespace header_first_block

// Byte offsets of the sample part header.
namespace sample_header {
inline constexpr std::size_t magic = 0; // "PCMd"
inline constexpr std::size_t sampleStartAddress = 4;
inline constexpr std::size_t usedEnd = 8;
inline constexpr std::size_t blockSize = 12;
inline constexpr std::size_t pathMagic = 16; // "CS"
} // namespace sample_header

struct HeaderFields {
    std::uint32_t startAddress = 0;
    // The word after the data placed in the image.
    std::uint32_t usedEnd = 0;
    std::uint32_t blockSize = 0;
    std::string bankPath;
    // The bank's "BankVersion" text.
    std::string bankVersion;
    std::uint16_t flags = 0;
    int targetId = targetSNDD;
    // This run compiles the sample part.
    bool samplesCompiled = false;
};

// The 118 path bytes: the path itself padded with 0 bytes, or for a longer path its first 41 bytes,
// "..." and its last 74 bytes.
[[nodiscard]] std::string headerPathField(std::string_view bankPath);

// The first block, 77 words.
[[nodiscard]] std::vector<std::uint16_t> headerFirstBlock(const HeaderFields& fields);

struct CopyrightLayout {
    // Words of the text (a multiple of 5, at most 125) and memory table entries in front of it.
    std::size_t textWords = 0;
    std::size_t tableEntries = memoryTableMaxEntries;
    // The bytes kept (at most 250).
    std::size_t textBytes = 0;
};
[[nodiscard]] CopyrightLayout copyrightLayout(std::string_view copyright);

// The second block, 155 words: the memory table (its entry count from copyrightLayout) and the text.
[[nodiscard]] std::vector<std::uint16_t> headerSecondBlock(const std::vector<std::uint16_t>& memoryTable,
                                                           std::string_view copyright);

// Both blocks, with the memory table taken from the image.
[[nodiscard]] std::vector<std::uint16_t> buildHeader(const HeaderFields& fields, const MemoryImage& image,
                                                     std::string_view copyright);

// The 9 words of the sample part header.
[[nodiscard]] std::vector<std::uint16_t> samplePartHeader(std::uint32_t sampleStartAddress,
                                                          std::uint32_t usedEnd, std::uint32_t blockSize);

// Writes the sample part header into the room reserved for it at the start of the sample part, with the
// image's used end as it is now (after the samples are placed).
[[nodiscard]] bool writeSamplePartHeader(MemoryImage& image, std::uint32_t sampleStartAddress,
                                         std::uint32_t blockSize);

// Writes the header and the MIDI mapping table into the image's reserved room at its start address.
[[nodiscard]] bool writeHeaderAndTable(MemoryImage& image, const HeaderFields& fields,
                                       std::string_view copyright,
                                       const std::vector<std::uint16_t>& mappingTable);

} // namespace vtb

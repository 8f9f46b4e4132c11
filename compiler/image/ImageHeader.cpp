#include "compiler/image/ImageHeader.h"

#include "compiler/image/FillWords.h"
#include "compiler/image/MemoryImage.h"
#include "platform/LittleEndian.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vtb {

namespace {

// The head, the "..." and the tail together fill the path field exactly, which is checked at
// compile time.
constexpr std::size_t pathHeadBytes = 41;
constexpr std::size_t pathTailBytes = 74;
static_assert(pathHeadBytes + 3 + pathTailBytes == headerPathBytes);

void putText(std::uint8_t* destination, std::string_view text) {
    // Copies without a terminator; the zero-initialised arrays supply the padding.
    std::copy(text.begin(), text.end(), destination);
}

} // namespace

std::string headerPathField(std::string_view bankPath) {
    std::string field;
    // A path that fits is kept whole. A longer one keeps its first 41 and last 74 bytes around
    // "...", so the end of the path stays visible.
    if (bankPath.size() <= headerPathBytes) {
        field = std::string(bankPath);
    } else {
        field = std::string(bankPath.substr(0, pathHeadBytes));
        field += "...";
        field += bankPath.substr(bankPath.size() - pathTailBytes);
    }
    // Pads with NUL bytes to exactly headerPathBytes.
    field.resize(headerPathBytes, '\0');
    return field;
}

std::vector<std::uint16_t> headerFirstBlock(const HeaderFields& fields) {
    std::array<std::uint8_t, headerFirstBlockWords * 2> bytes{};
    using namespace header_first_block;
    putText(bytes.data() + magic, headerMagic);
    putU32LE(bytes.data() + startAddress, fields.startAddress);
    putU32LE(bytes.data() + usedEnd, fields.usedEnd);
    putU32LE(bytes.data() + blockSize, fields.blockSize);
    putText(bytes.data() + pathMagic, headerPathMagic);
    putText(bytes.data() + bankPath, headerPathField(fields.bankPath));
    // The version text is cut to 6 bytes; a shorter one ends with its NUL and zero padding.
    putText(bytes.data() + bankVersion, std::string_view(fields.bankVersion).substr(0, headerVersionBytes));
    bytes[formatMinor] = headerFormatMinor;
    bytes[formatMajor] = headerFormatMajor;
    putU16LE(bytes.data() + flags, fields.flags);
    // Writes the target id as four decimal digits with leading zeros; an id of five digits keeps
    // only the last four, so 12345 gives "2345".
    putText(bytes.data() + targetId, fmt::format("{:04}", fields.targetId % 10000));
    bytes[instrumentMark] = instrumentMarkByte;
    bytes[samplesMark] = fields.samplesCompiled ? samplesCompiledMark : samplesNotCompiledMark;
    bytes[compilerMajor] = compilerVersionMajor;
    bytes[compilerMinor] = compilerVersionMinor;
    return bytesToWords(bytes.data(), bytes.size());
}

CopyrightLayout copyrightLayout(std::string_view copyright) {
    CopyrightLayout layout;
    layout.textBytes = std::min(copyright.size(), copyrightMaxBytes);
    if (layout.textBytes == 0)
        return layout;
    const std::size_t words = (layout.textBytes + 1) / 2;
    // Rounds the text words up to whole table entries: 9 bytes take 5 words, and those are rounded
    // up to the next multiple of the entry size.
    layout.textWords = (words + memoryTableEntryWords - 1) / memoryTableEntryWords * memoryTableEntryWords;
    // Each entry's worth of text words removes one table entry, so the table plus the text keep
    // the same total length.
    layout.tableEntries = memoryTableMaxEntries - layout.textWords / memoryTableEntryWords;
    return layout;
}

std::vector<std::uint16_t> headerSecondBlock(const std::vector<std::uint16_t>& memoryTable,
                                             std::string_view copyright) {
    const CopyrightLayout layout = copyrightLayout(copyright);
    std::vector<std::uint16_t> words(layout.tableEntries * memoryTableEntryWords,
                                     fill_words::unusedTableEntry);
    std::copy_n(memoryTable.begin(), std::min(memoryTable.size(), words.size()), words.begin());

    std::vector<std::uint8_t> text(layout.textWords * 2);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = i < layout.textBytes
                      ? static_cast<std::uint8_t>(copyright[i])
                      : static_cast<std::uint8_t>(i % 2 == 0 ? fill_words::copyrightPadding & 0xFF
                                                             : fill_words::copyrightPadding >> 8);
    const std::vector<std::uint16_t> textWords = bytesToWords(text.data(), text.size());
    words.insert(words.end(), textWords.begin(), textWords.end());
    return words;
}

std::vector<std::uint16_t> buildHeader(const HeaderFields& fields, const MemoryImage& image,
                                       std::string_view copyright) {
    std::vector<std::uint16_t> words = headerFirstBlock(fields);
    const std::vector<std::uint16_t> second =
        headerSecondBlock(image.memoryTable(copyrightLayout(copyright).tableEntries), copyright);
    words.insert(words.end(), second.begin(), second.end());
    return words;
}

std::vector<std::uint16_t> samplePartHeader(std::uint32_t sampleStartAddress, std::uint32_t usedEnd,
                                            std::uint32_t blockSize) {
    std::array<std::uint8_t, samplePartHeaderWords * 2> bytes{};
    putText(bytes.data() + sample_header::magic, samplePartHeaderMagic);
    putU32LE(bytes.data() + sample_header::sampleStartAddress, sampleStartAddress);
    putU32LE(bytes.data() + sample_header::usedEnd, usedEnd);
    putU32LE(bytes.data() + sample_header::blockSize, blockSize);
    putText(bytes.data() + sample_header::pathMagic, headerPathMagic);
    return bytesToWords(bytes.data(), bytes.size());
}

bool writeSamplePartHeader(MemoryImage& image, std::uint32_t sampleStartAddress, std::uint32_t blockSize) {
    // Writes into the first sample-header block only. The result is false when the image has no
    // such block or the write fails.
    for (const ImageBlock& block : image.blocks()) {
        if (block.type != BlockType::SampleHeader)
            continue;
        const std::vector<std::uint16_t> words =
            samplePartHeader(sampleStartAddress, static_cast<std::uint32_t>(image.usedEnd()), blockSize);
        return image.writeReservedWords(block.start, words.data(), words.size());
    }
    return false;
}

bool writeHeaderAndTable(MemoryImage& image, const HeaderFields& fields, std::string_view copyright,
                         const std::vector<std::uint16_t>& mappingTable) {
    std::vector<std::uint16_t> words = buildHeader(fields, image, copyright);
    words.insert(words.end(), mappingTable.begin(), mappingTable.end());
    // The header and the mapping table are written as one run from the start address into reserved
    // words.
    return image.writeReservedWords(fields.startAddress, words.data(), words.size());
}

} // namespace vtb

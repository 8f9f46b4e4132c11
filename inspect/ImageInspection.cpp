/*
 * Parses a compiled bank image, and optionally its sample map text, into an ImageInspection
 * account. Each inconsistency is recorded as a problem with a byte offset instead of stopping the
 * parse. inspectImage runs an ImageReader whose read() covers the header, the memory table and the
 * MIDI mapping table (drumset list, variation lists, page table), then each definition the rows
 * point at; drumsets are walked through their key slots. The map's sample ranges follow, and last
 * each definition's length is measured up to the next definition, the sample part or the image
 * end. Addresses count 16-bit little-endian words from the header's start address.
 */
#include "inspect/ImageInspection.h"

#include "compiler/image/DefinitionLayout.h"
#include "compiler/image/FillWords.h"
#include "compiler/image/HeaderFlags.h"
#include "compiler/image/ImageHeader.h"
#include "compiler/image/MidiMappingTable.h"
#include "platform/LittleEndian.h"
#include "sample/SampleMapText.h"
#include "sample/SamplePart.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vtb {

namespace {

// Addresses in the image count 16-bit words; a byte offset is (address minus start) times this.
constexpr std::uint64_t bytesPerWord = 2;
// MIDI program, variation and key values run from 0 to 127.
constexpr int midiValueCount = 128;

std::string addressText(std::uint64_t address) {
    return fmt::format("0x{:08X}", address);
}

// There is no bounds check here; the view points straight into the image.
std::string_view textAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
    return {reinterpret_cast<const char*>(bytes.data() + offset), count};
}

// A fixed-size text field: up to its first NUL byte.
std::string zeroTerminated(std::string_view field) {
    // A field without a NUL is kept whole, because find gives npos and substr then takes the rest.
    return std::string(field.substr(0, field.find('\0')));
}

// Fill words are trimmed from the end of a measured definition.
bool isFillWord(std::uint16_t word) {
    return word == fill_words::pageEnd || word == fill_words::blockEnd;
}

std::string mappingName(const MappingRow& row) {
    return fmt::format("{} of program {} variation {}", row.drumset ? "the drumset" : "the instrument",
                       row.program, row.variation);
}

// start_, tableAddress_ and the maps carry state from one stage to the next, so the stages must
// run in the order read() gives them.
class ImageReader {
  public:
    ImageReader(std::span<const std::uint8_t> bytes, ImageInspection& account)
        : bytes_(bytes), account_(account) {}

    // A sample part image or an unreadable header yields false, so only the header, its problems
    // and any map are recorded. Definitions need the mapping stage to succeed. Measuring runs
    // after the map so that sample ranges can bound the last definition.
    void read(std::optional<std::string_view> mapText) {
        account_.fileBytes = bytes_.size();
        const bool soundbank = readHeader();
        if (soundbank) {
            readMemoryTable();
            if (readMappingTable())
                readDefinitions();
        }
        if (mapText)
            readMap(*mapText);
        if (soundbank)
            measureDefinitions();
    }

  private:
    // Whole words present from the start address on.
    std::uint64_t endAddress() const { return start_ + bytes_.size() / bytesPerWord; }

    // Written as count <= size - offset so that offset + count cannot overflow. For example, with
    // size 10 and offset 8, at most 2 bytes fit.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    // Byte offset of a word address (clamped to the file size when it lies beyond it).
    std::uint64_t offsetOf(std::uint64_t address) const {
        // An address before the start maps to offset 0, so messages about it still point into the
        // file.
        if (address < start_)
            return 0;
        return std::min<std::uint64_t>((address - start_) * bytesPerWord, bytes_.size());
    }

    // Returns nothing outside the whole words present, so a trailing half word is never read.
    std::optional<std::uint16_t> wordAt(std::uint64_t address) const {
        if (address < start_ || address >= endAddress())
            return std::nullopt;
        return getU16LE(bytes_.data() + (address - start_) * bytesPerWord);
    }

    // Problems are kept in the order found; the offset is the place in the file the message points
    // to.
    void problem(std::uint64_t offset, std::string message) {
        account_.problems.push_back({offset, std::move(message)});
    }

    bool readHeader();
    void readSampleHeader();
    void readMemoryTable();
    bool readMappingTable();
    bool readDrumsetList(int firstVariationList);
    void readVariationLists(int firstVariationList);
    void resolvePages();
    void readDefinitions();
    void readDrumset(const MappingRow& row, std::uint64_t rowOffset);
    bool addDefinition(std::uint32_t address, DefinitionKind kind, std::uint64_t pointerOffset,
                       std::string_view what);
    void readName(InspectedDefinition& definition);
    void readMap(std::string_view mapText);
    void measureDefinitions();
    std::optional<std::uint64_t> endOfLastDefinition(std::uint32_t address, DefinitionEnd& end) const;

    std::span<const std::uint8_t> bytes_;
    ImageInspection& account_;
    std::uint64_t start_ = 0;
    std::uint64_t tableAddress_ = 0;
    // Word index of the two end words after the drumset list, where programs without assignments point.
    int emptyVariationList_ = 0;
    // Offsets of the page word of each mapping row, for its messages.
    std::vector<std::uint64_t> rowOffsets_;
    std::map<std::uint32_t, InspectedDefinition> definitions_;
    // Name area length (name words and count word) in front of each definition that has one.
    std::map<std::uint32_t, std::uint64_t> nameAreas_;
};

// Checks the magic and reads the first block's fields into account_.header, then checks the
// target, the header length and the end address. Returns true only when the mapping table can be
// read.
bool ImageReader::readHeader() {
    // A sample part image is summarised from its own header and read no further.
    if (holds(0, headerMagic.size()) &&
        textAt(bytes_, 0, samplePartHeaderMagic.size()) == samplePartHeaderMagic) {
        readSampleHeader();
        return false;
    }
    if (!holds(0, headerMagic.size()) || textAt(bytes_, 0, headerMagic.size()) != headerMagic) {
        // If there are enough bytes for the magic, the magic is wrong; if there are fewer, the
        // file is cut short.
        if (holds(0, headerMagic.size()))
            problem(0, "the image does not begin with \"Bank\" or \"PCMd\": it is not a soundbank image");
        else
            problem(bytes_.size(),
                    fmt::format("the image ends after {} bytes, inside the header", bytes_.size()));
        return false;
    }
    if (!holds(0, header_first_block::end)) {
        problem(bytes_.size(), fmt::format("the image ends after {} bytes, inside the header's first block "
                                           "({} bytes)",
                                           bytes_.size(), header_first_block::end));
        return false;
    }
    using namespace header_first_block;
    InspectedHeader header;
    const std::uint8_t* data = bytes_.data();
    header.startAddress = getU32LE(data + startAddress);
    header.usedEnd = getU32LE(data + usedEnd);
    header.blockSize = getU32LE(data + blockSize);
    header.bankPath = zeroTerminated(textAt(bytes_, bankPath, headerPathBytes));
    header.bankVersion = zeroTerminated(textAt(bytes_, bankVersion, headerVersionBytes));
    header.formatMinor = data[formatMinor];
    header.formatMajor = data[formatMajor];
    header.flags = getU16LE(data + flags);
    header.targetDigits = std::string(textAt(bytes_, targetId, 4));
    header.samplesCompiled = data[samplesMark] == samplesCompiledMark;
    header.compilerMajor = data[compilerMajor];
    header.compilerMinor = data[compilerMinor];
    // From here on, word addresses are translated relative to this start address.
    start_ = header.startAddress;

    if (textAt(bytes_, pathMagic, headerPathMagic.size()) != headerPathMagic)
        problem(pathMagic, "the header has no \"CS\" in front of the bank path");
    // A target matches when its id, printed as four zero-padded digits, equals the header's text.
    // Id 0 is never matched.
    for (const Target& target : targets)
        if (target.id != 0 && fmt::format("{:04}", target.id) == header.targetDigits)
            header.target = target.format;
    const bool knownTarget = header.target.has_value();
    const std::uint64_t headerBytes = headerWords * bytesPerWord;
    const bool wholeHeader = holds(0, headerBytes);
    // The header is stored before the target and length checks, so a rejected image still shows
    // what was read.
    account_.header = std::move(header);
    if (!knownTarget) {
        problem(targetId, fmt::format("unknown target id \"{}\"", account_.header->targetDigits));
        return false;
    }
    if (!wholeHeader) {
        problem(bytes_.size(), fmt::format("the image ends after {} bytes, inside the header ({} bytes)",
                                           bytes_.size(), headerBytes));
        return false;
    }
    const InspectedHeader& read = *account_.header;
    // These checks only add problems, and reading goes on. For example, start 0x1000 and end
    // 0x1800 need 0x800 words, which is 4096 bytes.
    if (read.usedEnd < read.startAddress)
        problem(usedEnd, fmt::format("the end address {} lies before the start address {}",
                                     addressText(read.usedEnd), addressText(read.startAddress)));
    else if ((static_cast<std::uint64_t>(read.usedEnd) - start_) * bytesPerWord > bytes_.size())
        problem(bytes_.size(),
                fmt::format("the image ends at {} ({} bytes), before the end address {} its "
                            "header gives",
                            addressText(endAddress()), bytes_.size(), addressText(read.usedEnd)));
    // With an odd length, the last byte stays out of every word read.
    if (bytes_.size() % bytesPerWord != 0)
        problem(bytes_.size() - 1, "the image ends with half a word");
    return true;
}

void ImageReader::readSampleHeader() {
    // A short file leaves sampleHeader unset; otherwise only the three address fields are read.
    if (!holds(0, samplePartHeaderWords * bytesPerWord)) {
        problem(bytes_.size(),
                fmt::format("the image ends after {} bytes, inside the sample part header ({} bytes)",
                            bytes_.size(), samplePartHeaderWords * bytesPerWord));
        return;
    }
    InspectedSampleHeader header;
    header.sampleStartAddress = getU32LE(bytes_.data() + sample_header::sampleStartAddress);
    header.usedEnd = getU32LE(bytes_.data() + sample_header::usedEnd);
    header.blockSize = getU32LE(bytes_.data() + sample_header::blockSize);
    account_.sampleHeader = header;
}

// Used entries come first, unused ones (all five words 0x1DEF) after them; whatever follows the last of
// those is the copyright text, padded with 0xEE, 0xFE bytes.
void ImageReader::readMemoryTable() {
    // Entries are read from the byte right after the first block. readHeader has already required
    // the whole header, so these reads stay inside the file.
    constexpr std::size_t entryBytes = memoryTableEntryWords * bytesPerWord;
    const std::size_t tableStart = header_first_block::end;
    const auto wordOf = [&](std::size_t entry, std::size_t word) {
        return getU16LE(bytes_.data() + tableStart + entry * entryBytes + word * bytesPerWord);
    };
    const auto longOf = [&](std::size_t entry, std::size_t word) {
        return getU32LE(bytes_.data() + tableStart + entry * entryBytes + word * bytesPerWord);
    };
    std::size_t entry = 0;
    for (; entry < memoryTableMaxEntries; ++entry) {
        // Types 1 and 2 are used entries; each keeps its type and the two 32-bit values at words 1
        // and 3.
        const int type = wordOf(entry, 0);
        if (type != 1 && type != 2)
            break;
        account_.memoryTable.push_back({type, longOf(entry, 1), longOf(entry, 3)});
    }
    // Continues from the first entry that is not used, counting unused entries until one differs
    // or the maximum is reached.
    for (; entry < memoryTableMaxEntries; ++entry) {
        bool unused = true;
        for (std::size_t word = 0; word < memoryTableEntryWords; ++word)
            unused = unused && wordOf(entry, word) == fill_words::unusedTableEntry;
        if (!unused)
            break;
    }
    // The count covers used and unused entries alike.
    account_.memoryTableEntries = static_cast<int>(entry);
    const std::size_t textStart = tableStart + entry * entryBytes;
    std::string_view text = textAt(bytes_, textStart, headerWords * bytesPerWord - textStart);
    // The padding byte alternates by index within the text: the low byte at even indices and the
    // high byte at odd ones, as in a little-endian word. Only trailing padding is trimmed.
    const auto padding = [](std::size_t index) {
        return static_cast<char>(index % 2 == 0 ? fill_words::copyrightPadding & 0xFF
                                                : fill_words::copyrightPadding >> 8);
    };
    while (!text.empty() && text.back() == padding(text.size() - 1))
        text.remove_suffix(1);
    account_.header->copyright = std::string(text);
}

// The table follows the header. Its first mappingDrumsetListIndex(pages) words must all be
// present, because the later stages read them without checking.
bool ImageReader::readMappingTable() {
    const Target& target = targetOf(*account_.header->target);
    const int pages = target.pageTableSize;
    tableAddress_ = start_ + headerWords;
    account_.mappingTableAddress = static_cast<std::uint32_t>(tableAddress_);
    account_.pageTableSize = pages;
    const int fixedWords = mappingDrumsetListIndex(pages);
    for (int index = 0; index < fixedWords; ++index) {
        if (!wordAt(tableAddress_ + static_cast<std::uint64_t>(index))) {
            problem(bytes_.size(),
                    fmt::format("the image ends inside the MIDI mapping table (at its word {})", index));
            return false;
        }
    }
    // Word 0 gives the index of the first variation list, which bounds the drumset list.
    const int firstVariationList = *wordAt(tableAddress_);
    if (!readDrumsetList(firstVariationList))
        return false;
    readVariationLists(firstVariationList);
    resolvePages();
    return true;
}

// Walks rows made of a program word, a page-and-variation word and a low address word, until a
// program word equals mappingListEnd.
bool ImageReader::readDrumsetList(int firstVariationList) {
    const int pages = account_.pageTableSize;
    int index = mappingDrumsetListIndex(pages);
    const auto at = [&](int word) { return wordAt(tableAddress_ + static_cast<std::uint64_t>(word)); };
    const auto offset = [&](int word) { return offsetOf(tableAddress_ + static_cast<std::uint64_t>(word)); };
    for (;;) {
        // This is checked before reading, so a list that never ends stops at the first variation
        // list instead of reading into it.
        if (index + mappingDrumsetWords > firstVariationList) {
            problem(offset(index),
                    fmt::format("the drumset list of the MIDI mapping table runs into its variation "
                                "lists (word {}) without its end mark",
                                firstVariationList));
            return false;
        }
        const std::optional<std::uint16_t> program = at(index);
        const std::optional<std::uint16_t> pageAndVariation = at(index + 1);
        const std::optional<std::uint16_t> address = at(index + 2);
        if (!program || !pageAndVariation || !address) {
            problem(bytes_.size(), "the image ends inside the drumset list of the MIDI mapping table");
            return false;
        }
        if (*program == mappingListEnd)
            break;
        if (*program >= midiValueCount || (*pageAndVariation & 0xFF) >= midiValueCount) {
            problem(offset(index), fmt::format("drumset entry {} of the MIDI mapping table names program {} "
                                               "variation {}",
                                               account_.drumsets.size(), *program, *pageAndVariation & 0xFF));
            return false;
        }
        // The row keeps the high byte as its page index and the low variation byte; resolvePages
        // fills in the full address later.
        account_.mappings.push_back(
            {*program, *pageAndVariation & 0xFF, true, *pageAndVariation >> 8, *address, std::nullopt});
        // This is the offset of the page word, so page errors point at the word that holds the
        // page.
        rowOffsets_.push_back(offset(index + 1));
        index += mappingDrumsetWords;
    }
    // After the ending program word, the next two words must also be end marks.
    if (at(index + 1) != mappingListEnd || at(index + 2) != mappingListEnd) {
        problem(offset(index),
                "the drumset list of the MIDI mapping table does not end with three words 0xFFFF");
        return false;
    }
    const int listEnd = index + drumsetListEndWords;
    // One extra word between the list end and the first variation list is accepted and recorded as
    // key32Mark; any other gap fails.
    if (firstVariationList == listEnd + 1) {
        account_.key32Mark = true;
    } else if (firstVariationList != listEnd) {
        problem(offset(0),
                fmt::format("the MIDI mapping table places its first variation list at word {}, but its "
                            "drumset list ends at word {}",
                            firstVariationList, listEnd));
        return false;
    }
    account_.mappingTableWords = static_cast<std::size_t>(firstVariationList);
    // index + 1 skips the end word in the program position.
    emptyVariationList_ = index + 1;
    return true;
}

// For each program, follows its pointer to a list of page-and-variation and low address pairs
// ended by two end marks. tableEnd grows to the end of the furthest list.
void ImageReader::readVariationLists(int firstVariationList) {
    const int pointers = mappingProgramPointerIndex(account_.pageTableSize);
    const auto at = [&](std::uint64_t word) { return wordAt(tableAddress_ + word); };
    const auto offset = [&](std::uint64_t word) { return offsetOf(tableAddress_ + word); };
    std::uint64_t tableEnd = static_cast<std::uint64_t>(firstVariationList);
    for (int program = 0; program < midiProgramCount; ++program) {
        const std::uint16_t pointer = *at(static_cast<std::uint64_t>(pointers + program));
        // Pointers keep the low 16 bits of the list's word address; the table never crosses a 64K-word page.
        const int list = static_cast<std::uint16_t>(pointer - static_cast<std::uint16_t>(tableAddress_));
        // For example, a table at 0x00012340 and a pointer 0x2350 give list word 0x10. A program
        // whose list is the shared empty one adds no rows.
        if (list == emptyVariationList_)
            continue;
        // A list that points into the fixed words or the drumset list is reported, and that
        // program is skipped.
        if (list < firstVariationList) {
            problem(
                offset(static_cast<std::uint64_t>(pointers + program)),
                fmt::format("program {} points to word {} of the MIDI mapping table, before its variation "
                            "lists (word {})",
                            program, list, firstVariationList));
            continue;
        }
        // At most 128 variations are read; a 129th pair that is not the end mark is an error.
        for (int variationIndex = 0;; ++variationIndex) {
            const std::uint64_t word =
                static_cast<std::uint64_t>(list) + 2 * static_cast<std::uint64_t>(variationIndex);
            const std::optional<std::uint16_t> pageAndVariation = at(word);
            const std::optional<std::uint16_t> address = at(word + 1);
            if (!pageAndVariation || !address) {
                problem(bytes_.size(),
                        fmt::format("the variation list of program {} (word {} of the MIDI mapping "
                                    "table) runs past the end of the image",
                                    program, list));
                break;
            }
            if (*pageAndVariation == mappingListEnd && *address == mappingListEnd) {
                // The end-mark pair plus variationListEndWords gives the table's length in words,
                // which becomes the start of the instrument part.
                tableEnd = std::max(tableEnd, word + variationListEndWords);
                break;
            }
            if (variationIndex == midiValueCount) {
                problem(offset(word),
                        fmt::format("the variation list of program {} holds more than {} variations", program,
                                    midiValueCount));
                break;
            }
            const int variation = *pageAndVariation & 0xFF;
            if (variation >= midiValueCount) {
                problem(offset(word), fmt::format("program {} names variation {}", program, variation));
                break;
            }
            account_.mappings.push_back(
                {program, variation, false, *pageAndVariation >> 8, *address, std::nullopt});
            rowOffsets_.push_back(offset(word));
        }
    }
    // Replaces the length readDrumsetList set with the larger of it and the furthest list end.
    account_.mappingTableWords = static_cast<std::size_t>(tableEnd);
}

// Turns each row's page index into a full 32-bit address, with the page table word as the high
// half and the row's low word as the low half. For example, page word 0x0003 and low word 0x1200
// give 0x00031200.
void ImageReader::resolvePages() {
    const int pages = account_.pageTableSize;
    int used = 0;
    for (std::size_t row = 0; row < account_.mappings.size(); ++row) {
        MappingRow& mapping = account_.mappings[row];
        // A row whose page lies beyond the table keeps no address, so readDefinitions skips it.
        if (mapping.pageIndex >= pages) {
            problem(rowOffsets_[row], fmt::format("{} names page {}, beyond the page table of {} entries",
                                                  mappingName(mapping), mapping.pageIndex, pages));
            continue;
        }
        const std::uint32_t page =
            *wordAt(tableAddress_ + static_cast<std::uint64_t>(mappingPageTableIndex + mapping.pageIndex));
        mapping.address = page << 16 | mapping.addressLow;
        used = std::max(used, mapping.pageIndex + 1);
    }
    // Only pages up to the highest one used are listed.
    for (int index = 0; index < used; ++index)
        account_.pageTable.push_back(
            *wordAt(tableAddress_ + static_cast<std::uint64_t>(mappingPageTableIndex + index)));
}

// Records one definition per address; the instrument part runs from the end of the mapping table
// to the image end. Rows that share an address make a single entry, and its name is read only on
// first insertion, when the header's instrument-names flag is set. Returns false only for an
// address outside the part.
bool ImageReader::addDefinition(std::uint32_t address, DefinitionKind kind, std::uint64_t pointerOffset,
                                std::string_view what) {
    const std::uint64_t partStart = tableAddress_ + account_.mappingTableWords;
    if (address < partStart || address >= endAddress()) {
        problem(pointerOffset,
                fmt::format("{} lies at {}, outside the instrument part ({} to {})", what,
                            addressText(address), addressText(partStart), addressText(endAddress())));
        return false;
    }
    InspectedDefinition definition;
    definition.address = address;
    definition.kind = kind;
    const auto [placed, added] = definitions_.emplace(address, definition);
    if (added && (account_.header->flags & settings_flags::instrumentNames) != 0)
        readName(placed->second);
    return true;
}

// The word before a definition holds the name length in words in its high byte and 0 in its low
// byte, and the name words lie just before it. For example, count 0x0300 at address A-1 puts the
// name in A-4..A-2.
void ImageReader::readName(InspectedDefinition& definition) {
    const std::uint64_t partStart = tableAddress_ + account_.mappingTableWords;
    const std::uint64_t countAddress = definition.address - 1;
    // A definition at the very start of the part has no room for a count, so 0xFFFF forces the
    // error path.
    const std::uint16_t count = countAddress >= partStart ? *wordAt(countAddress) : 0xFFFF;
    const std::uint64_t nameWords = count >> 8;
    // This also fails when the name would begin before the instrument part.
    if (countAddress < partStart || (count & 0xFF) != 0 || countAddress - partStart < nameWords) {
        problem(offsetOf(countAddress), fmt::format("the name area in front of the definition at {} cannot "
                                                    "be read",
                                                    addressText(definition.address)));
        return;
    }
    std::string name(textAt(bytes_, offsetOf(countAddress - nameWords), nameWords * bytesPerWord));
    // An odd name length leaves the high byte of its last word 0.
    if (!name.empty() && name.back() == '\0')
        name.pop_back();
    definition.name = std::move(name);
    // The area covers the name words plus the count word; measureDefinitions trims it off the
    // preceding definition.
    nameAreas_[definition.address] = nameWords + 1;
}

// Each instrument row adds one definition; each drumset row also adds the drum instruments its key
// slots point at.
void ImageReader::readDefinitions() {
    for (std::size_t row = 0; row < account_.mappings.size(); ++row) {
        const MappingRow& mapping = account_.mappings[row];
        if (!mapping.address)
            continue;
        if (mapping.drumset)
            readDrumset(mapping, rowOffsets_[row]);
        else
            addDefinition(*mapping.address, DefinitionKind::Instrument, rowOffsets_[row],
                          mappingName(mapping));
    }
}

// Reads a drumset laid out as: a form word (short or long mark), a key-range word, one or two
// words per key, and a byte table of exclusion groups padded to whole words. When any key is
// empty, a two-word empty-key entry follows the table.
void ImageReader::readDrumset(const MappingRow& row, std::uint64_t rowOffset) {
    const std::uint32_t address = *row.address;
    const std::string what = mappingName(row);
    if (!addDefinition(address, DefinitionKind::Drumset, rowOffset, what))
        return;
    // The address may already be present from another row or key slot; it becomes a Drumset either
    // way.
    definitions_[address].kind = DefinitionKind::Drumset;
    InspectedDrumset drumset;
    drumset.address = address;
    drumset.program = row.program;
    drumset.variation = row.variation;
    const std::uint16_t form = *wordAt(address);
    if (form != drumsetShortFormMark && form != drumsetLongFormMark) {
        problem(offsetOf(address), fmt::format("{} at {} does not begin with 0xFFFF or 0xFFFE (0x{:04X})",
                                               what, addressText(address), form));
        return;
    }
    drumset.longForm = form == drumsetLongFormMark;
    const std::optional<std::uint16_t> keys = wordAt(address + 1);
    if (!keys) {
        problem(bytes_.size(), fmt::format("the image ends inside {}", what));
        return;
    }
    // The low byte is the first key and the high byte the last key: 0x5123 gives keys 35..81.
    drumset.firstKey = *keys & 0xFF;
    drumset.lastKey = *keys >> 8;
    if (drumset.lastKey < drumset.firstKey || drumset.lastKey >= midiValueCount) {
        problem(offsetOf(address + 1),
                fmt::format("{} has the key range {}..{}", what, drumset.firstKey, drumset.lastKey));
        return;
    }
    const std::uint64_t keyCount = static_cast<std::uint64_t>(drumset.lastKey - drumset.firstKey + 1);
    // Long-form slots hold full 32-bit targets in two words. Short-form slots hold a low word
    // combined with the drumset's own high half.
    const std::uint64_t slotWords = drumset.longForm ? 2 : 1;
    const std::uint64_t groupTableStart = offsetOf(address + 2) + keyCount * slotWords * bytesPerWord;
    if (!holds(offsetOf(address + 2), keyCount * slotWords * bytesPerWord)) {
        problem(bytes_.size(), fmt::format("the key slots of {} run past the end of the image", what));
        return;
    }

    std::uint64_t position = groupTableStart;
    for (;;) {
        if (!holds(position, 1)) {
            problem(bytes_.size(),
                    fmt::format("the exclusion-group table of {} runs past the end of the image", what));
            return;
        }
        // Each group is a member count followed by that many key bytes; the groupTableEnd byte
        // closes the table.
        const int members = bytes_[position];
        if (members == groupTableEnd) {
            ++position;
            break;
        }
        // A group needs 2 to 128 members, and at most 128 groups are accepted.
        if (members < 2 || members > midiValueCount || drumset.exclusionGroups.size() == midiValueCount) {
            problem(position, fmt::format("exclusion group {} of {} gives {} members",
                                          drumset.exclusionGroups.size(), what, members));
            return;
        }
        if (!holds(position + 1, static_cast<std::uint64_t>(members))) {
            problem(bytes_.size(),
                    fmt::format("the exclusion-group table of {} runs past the end of the image", what));
            return;
        }
        std::vector<int> group(
            bytes_.begin() + static_cast<std::ptrdiff_t>(position + 1),
            bytes_.begin() + static_cast<std::ptrdiff_t>(position + 1 + static_cast<std::uint64_t>(members)));
        drumset.exclusionGroups.push_back(std::move(group));
        position += 1 + static_cast<std::uint64_t>(members);
    }
    // The table keeps an even length: an end byte at an odd length is followed by one more.
    if ((position - groupTableStart) % 2 != 0)
        ++position;
    // For example, one group of 3 members plus the end byte makes 5 bytes, padded to 6, which is 3
    // words.
    const std::uint64_t groupTableWords = (position - groupTableStart) / bytesPerWord;
    // The empty-key entry sits right after the group table; a slot pointing at it marks its key as
    // having no instrument.
    const std::uint64_t emptyKeyEntry = address + 2 + keyCount * slotWords + groupTableWords;

    bool hasEmptyKey = false;
    for (std::uint64_t slot = 0; slot < keyCount; ++slot) {
        const std::uint64_t slotAddress = address + 2 + slot * slotWords;
        const std::uint32_t low = *wordAt(slotAddress);
        const std::uint32_t target = drumset.longForm
                                         ? (low | static_cast<std::uint32_t>(*wordAt(slotAddress + 1)) << 16)
                                         : ((address & 0xFFFF0000u) | low);
        DrumKeySlot keySlot{drumset.firstKey + static_cast<int>(slot), target, target == emptyKeyEntry};
        hasEmptyKey = hasEmptyKey || keySlot.empty;
        drumset.slots.push_back(keySlot);
        if (!keySlot.empty)
            addDefinition(target, DefinitionKind::DrumInstrument, offsetOf(slotAddress),
                          fmt::format("key {} of {}", keySlot.key, what));
    }
    // The drumset ends after the empty-key entry's two words when any key uses it, otherwise at
    // the end of the group table.
    drumset.words = static_cast<std::size_t>(emptyKeyEntry + (hasEmptyKey ? 2 : 0) - address);
    if (address + drumset.words > endAddress()) {
        problem(bytes_.size(), fmt::format("the empty-key entry of {} lies past the end of the image", what));
        return;
    }
    InspectedDefinition& definition = definitions_[address];
    definition.words = drumset.words;
    // Layout marks the length as known from the structure, so measureDefinitions only checks it
    // for overlap.
    definition.end = DefinitionEnd::Layout;
    account_.drumsets.push_back(std::move(drumset));
}

// Each map line becomes a sample range of at least one word. When a header was read, ranges
// outside the image are reported but still kept. Without a known target, the page unit of
// targetSNDD is used.
void ImageReader::readMap(std::string_view mapText) {
    account_.mapRead = true;
    // The image's target says what unit the map's page column counts.
    const int targetId =
        account_.header && account_.header->target ? targetOf(*account_.header->target).id : targetSNDD;
    const MapTextContent content = parseMapText(mapText, samplePageShift(targetId));
    for (const MapTextProblem& problem : content.problems)
        account_.mapProblems.push_back({problem.line, problem.reason});
    for (const ReadMapEntry& entry : content.entries) {
        const MapLineFields& fields = entry.fields;
        const std::uint64_t first = fields.address;
        // A length of 0 or less counts as one word, so first 0x2000 with length 0 gives the range
        // 0x2000..0x2000.
        SampleRange range{fields.name, fields.dir, first,
                          first + static_cast<std::uint64_t>(std::max<std::int64_t>(fields.length, 1)) - 1,
                          fields.code};
        if (account_.header && (range.first < start_ || range.last >= endAddress()))
            problem(offsetOf(range.first),
                    fmt::format("sample '{}' of the map ({} to {}) lies outside the image "
                                "({} to {})",
                                range.name, addressText(range.first), addressText(range.last),
                                addressText(start_), addressText(endAddress())));
        account_.samples.push_back(std::move(range));
    }
}

// Bounds the last definition by the nearest sample start above it, less the SNDF sample prefix.
// Without such a sample, it ends at the header's used end when samples were not compiled in;
// otherwise the end is unknown.
std::optional<std::uint64_t> ImageReader::endOfLastDefinition(std::uint32_t address,
                                                              DefinitionEnd& end) const {
    std::optional<std::uint64_t> samplePart;
    for (const SampleRange& sample : account_.samples)
        if (sample.first > address && (!samplePart || sample.first < *samplePart))
            samplePart = sample.first;
    if (samplePart) {
        end = DefinitionEnd::SamplePart;
        const bool prefixed = account_.header->target == TargetFormat::SNDF;
        const std::uint64_t prefix = prefixed ? static_cast<std::uint64_t>(sndfSamplePrefixWords) : 0;
        // The prefix is capped at the gap, so the end never falls below the definition, and the
        // image end caps the result. For example, a sample at 0x5000, a definition at 0x4FFE and
        // any prefix above 2 give 0x4FFE.
        return std::min(*samplePart - std::min(prefix, *samplePart - address), endAddress());
    }
    if (!account_.header->samplesCompiled) {
        end = DefinitionEnd::ImageEnd;
        // Clamped to the range from the address to the image end, so a used end before the
        // definition or beyond the file still gives an end in range.
        return std::clamp<std::uint64_t>(account_.header->usedEnd, address, endAddress());
    }
    end = DefinitionEnd::Unknown;
    return std::nullopt;
}

// Walks the definitions in address order. Each ends where the next one's name area starts; for the
// last one, endOfLastDefinition decides. Trailing fill words are then trimmed off.
void ImageReader::measureDefinitions() {
    for (auto current = definitions_.begin(); current != definitions_.end(); ++current) {
        InspectedDefinition& definition = current->second;
        const auto next = std::next(current);
        std::optional<std::uint64_t> end;
        DefinitionEnd endKind = DefinitionEnd::NextDefinition;
        if (next != definitions_.end()) {
            const auto nameArea = nameAreas_.find(next->first);
            const std::uint64_t nameWords = nameArea == nameAreas_.end() ? 0 : nameArea->second;
            // The name area is capped at the gap: the next definition at 0x4010 with 4 name-area
            // words gives an end of 0x400C.
            end = next->first - std::min<std::uint64_t>(nameWords, next->first - definition.address);
        } else {
            end = endOfLastDefinition(definition.address, endKind);
        }
        // Drumsets keep their layout length and kind, and only get an overlap check against the
        // computed end.
        if (definition.end == DefinitionEnd::Layout) {
            if (end && definition.address + *definition.words > *end)
                problem(offsetOf(*end), fmt::format("the drumset at {} overlaps the definition at {}",
                                                    addressText(definition.address), addressText(*end)));
            continue;
        }
        definition.end = endKind;
        if (!end)
            continue;
        std::uint64_t last = *end;
        // Trimming stops at the definition's own address, so a span made only of fill words gives
        // length 0.
        while (last > definition.address && isFillWord(wordAt(last - 1).value_or(0)))
            --last;
        definition.words = static_cast<std::size_t>(last - definition.address);
    }
    // The map's address order leaves account_.definitions sorted, which definitionAt's binary
    // search needs.
    for (auto& [address, definition] : definitions_)
        account_.definitions.push_back(std::move(definition));
}

} // namespace

// Binary search over the sorted definitions; returns null when no definition starts exactly at the
// address.
const InspectedDefinition* ImageInspection::definitionAt(std::uint32_t address) const {
    const auto found = std::lower_bound(definitions.begin(), definitions.end(), address,
                                        [](const InspectedDefinition& definition, std::uint32_t value) {
                                            return definition.address < value;
                                        });
    return found != definitions.end() && found->address == address ? &*found : nullptr;
}

std::optional<std::string> ImageInspection::nameAt(std::uint32_t address) const {
    const InspectedDefinition* definition = definitionAt(address);
    // A definition without a name, or no definition at all, gives nullopt.
    return definition != nullptr ? definition->name : std::nullopt;
}

// Every finding, problems included, ends up in the returned account.
ImageInspection inspectImage(std::span<const std::uint8_t> image, std::optional<std::string_view> mapText) {
    ImageInspection account;
    ImageReader(image, account).read(mapText);
    return account;
}

} // namespace vtb

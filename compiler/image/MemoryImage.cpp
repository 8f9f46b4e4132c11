/*
 * Keeps the image as an ordered list of blocks over a word address range, backed by one file at
 * two bytes per word. File regions are registered first; setUp then fills the gaps with free
 * blocks cut at every blockSize boundary and at the sample start. reserveHeaderRoom or
 * reserveSampleHeaderRoom may carve a reserved range off the first free block. Free blocks are
 * written from their fill address on, in whole words or one byte lane at a time, and each write
 * moves that block's low and high room counts; boundary words go down on a block's first write.
 * The used end, free space and memory table are then read from the block list, and moveInto can
 * make the file the soundbank itself.
 */
#include "compiler/image/MemoryImage.h"

#include "compiler/image/FillWords.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <utility>

namespace vtb {

namespace {

// A fresh or resized block gives both byte lanes the block's whole capacity, counted from its data
// start, or none when the capacity end is not past the data start.
void resetRooms(ImageBlock& block) {
    const std::uint64_t capacity =
        block.capacityEnd() > block.dataStart() ? block.capacityEnd() - block.dataStart() : 0;
    block.lowRoom = capacity;
    block.highRoom = capacity;
}

} // namespace

MemoryImage::MemoryImage() = default;
MemoryImage::~MemoryImage() = default;

// Tries the soundbank path first. With no path, or when that open fails, it falls back to a file
// named image in a new temporary directory, and only the first case lets becomes and moveInto
// succeed.
bool MemoryImage::openImageFile() {
    if (!soundbankPath_.empty()) {
        file_ = std::make_unique<ImageFile>(soundbankPath_);
        if (file_->open())
            return true;
    }
    temporaryDirectory_ = std::make_unique<TemporaryDirectory>();
    if (!temporaryDirectory_->valid())
        return false;
    file_ = std::make_unique<ImageFile>(temporaryDirectory_->path() + "/image");
    return file_->open();
}

// Regions are half-open ranges: beside [0x100, 0x200), a region at 0x1F0 of length 0x20 is
// refused, since 0x1F0 < 0x200 and 0x100 < 0x210, while one starting at 0x200 is accepted. This is
// allowed only before setUp, and the list stays sorted by start.
bool MemoryImage::addFileRegion(std::uint64_t start, std::uint64_t length, std::string sourceFile,
                                std::uint64_t sourceOffsetWords) {
    if (length == 0 || setUp_)
        return false;
    for (const ImageBlock& block : blocks_)
        if (start < block.end() && block.start < start + length)
            return false;
    ImageBlock block;
    block.start = start;
    block.length = length;
    block.type = BlockType::FileBacked;
    block.sourceFile = std::move(sourceFile);
    block.sourceOffsetWords = sourceOffsetWords;
    const auto place = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const ImageBlock& other) { return other.start > start; });
    blocks_.insert(place, std::move(block));
    return true;
}

// Free blocks are cut at each multiple of blockSize and at the sample start. Example: with
// blockSize 0x10000, a range of 0x8000 to 0x30000 and sample start 0x18000, the free blocks are
// [0x8000, 0x10000), [0x10000, 0x18000), [0x18000, 0x20000) and [0x20000, 0x30000). The second and
// fourth reserve boundary words at their start, and the first, third and fourth at their end,
// given each is long enough.
bool MemoryImage::setUp(std::string_view bankName, std::uint64_t startAddress, std::uint64_t endAddress,
                        std::uint64_t blockSize, int targetId, std::uint64_t sampleStartAddress) {
    if (setUp_ || endAddress <= startAddress || blockSize == 0 || !openImageFile())
        return false;
    bankName_ = std::string(bankName);
    startAddress_ = startAddress;
    endAddress_ = endAddress;
    blockSize_ = blockSize;
    targetId_ = targetId;

    std::vector<ImageBlock> result;
    auto addFree = [&](std::uint64_t from, std::uint64_t to) {
        while (from < to) {
            std::uint64_t cut = (from / blockSize + 1) * blockSize;
            if (sampleStartAddress > from && sampleStartAddress < cut)
                cut = sampleStartAddress;
            cut = std::min(cut, to);
            ImageBlock block;
            block.start = from;
            block.length = cut - from;
            block.type = BlockType::Free;
            // An end reserves boundary words only when it lies on a blockSize boundary and the
            // block is longer than them; with both ends reserved, the block must exceed twice the
            // boundary words.
            block.reservedAtStart = from % blockSize == 0 && block.length > boundaryReservedWords;
            block.reservedAtEnd = cut % blockSize == 0 &&
                                  block.length > boundaryReservedWords * (block.reservedAtStart ? 2 : 1);
            resetRooms(block);
            result.push_back(std::move(block));
            from = cut;
        }
    };
    std::uint64_t cursor = startAddress;
    // File regions are moved into the new list in start order. The gap before each becomes free
    // blocks clamped to endAddress, and the cursor jumps past the region, so free blocks never
    // overlap a file region.
    for (ImageBlock& fileBlock : blocks_) {
        if (fileBlock.start > cursor)
            addFree(cursor, std::min(fileBlock.start, endAddress));
        cursor = std::max(cursor, fileBlock.end());
        result.push_back(std::move(fileBlock));
    }
    addFree(cursor, endAddress);
    std::stable_sort(result.begin(), result.end(),
                     [](const ImageBlock& a, const ImageBlock& b) { return a.start < b.start; });
    blocks_ = std::move(result);
    setUp_ = true;
    return true;
}

// Only the first block can give up a reserved range, and only while it is free and untouched. The
// range must leave room for that block's start boundary words and stay inside one 64K-word page,
// so 0x20 words at 0xFFF0 are refused.
bool MemoryImage::reserveAtStart(std::uint64_t length, BlockType type) {
    if (!setUp_ || blocks_.empty() || length == 0)
        return false;
    ImageBlock& first = blocks_.front();
    if (first.type != BlockType::Free || first.touched())
        return false;
    const std::uint64_t needed = length + (first.reservedAtStart ? boundaryReservedWords : 0);
    if (first.capacityEnd() < first.start + needed)
        return false;
    if ((first.start >> 16) != ((first.start + length - 1) >> 16))
        return false;
    ImageBlock reserved;
    reserved.start = first.start;
    reserved.length = length;
    reserved.type = type;
    // The reserved range takes the place of the boundary words; the rest of the block starts after it.
    first.start += length;
    first.length -= length;
    first.reservedAtStart = false;
    resetRooms(first);
    blocks_.insert(blocks_.begin(), std::move(reserved));
    return true;
}

bool MemoryImage::reserveHeaderRoom(std::uint64_t length) {
    return reserveAtStart(length, BlockType::HeaderAndTable);
}

bool MemoryImage::reserveSampleHeaderRoom(std::uint64_t length) {
    return reserveAtStart(length, BlockType::SampleHeader);
}

// Returns the lowest-indexed free block starting at or after `limit` whose room in the asked width
// reaches `units`; Word uses the word room, and any other lane uses the larger lane room.
std::optional<std::size_t> MemoryImage::findFreeBlock(std::uint64_t units, Lane width,
                                                      std::uint64_t limit) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const ImageBlock& block = blocks_[i];
        if (block.type != BlockType::Free || block.start < limit)
            continue;
        const std::uint64_t room = width == Lane::Word ? block.wordRoom() : block.largerLaneRoom();
        if (room >= units)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> MemoryImage::nextFreeBlock(std::size_t index) const {
    for (std::size_t i = index + 1; i < blocks_.size(); ++i)
        if (blocks_[i].type == BlockType::Free)
            return i;
    return std::nullopt;
}

// A block that contains `address` counts, since only its end has to lie past it.
std::optional<std::size_t> MemoryImage::firstFreeBlockFrom(std::uint64_t address) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].type == BlockType::Free && blocks_[i].end() > address)
            return i;
    return std::nullopt;
}

// File offsets are in bytes, two per word, counted from the image's start address.
bool MemoryImage::writeAt(std::uint64_t address, const std::uint8_t* bytes, std::size_t count) {
    return file_ && file_->write((address - startAddress_) * 2, bytes, count);
}

// `count` is in words, so twice as many bytes are read; addresses below the start address are
// refused.
bool MemoryImage::readWordBytes(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const {
    if (!file_ || address < startAddress_)
        return false;
    return file_->read((address - startAddress_) * 2, bytes, count * 2);
}

// A failed read gives all-zero words rather than an error.
std::vector<std::uint16_t> MemoryImage::readWords(std::uint64_t address, std::size_t count) const {
    std::vector<std::uint8_t> bytes(count * 2);
    std::vector<std::uint16_t> words(count, 0);
    if (readWordBytes(address, bytes.data(), count))
        for (std::size_t i = 0; i < count; ++i)
            words[i] = getU16LE(bytes.data() + 2 * i);
    return words;
}

// The boundary words from `address` on, up to `end` at most.
bool MemoryImage::putBoundaryWords(std::uint64_t address, std::uint64_t end) {
    if (end <= address)
        return true;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(boundaryReservedWords, end - address));
    const std::vector<std::uint16_t> words(count, fill_words::boundary);
    const std::vector<std::uint8_t> bytes = wordsToBytes(words.data(), words.size());
    return writeAt(address, bytes.data(), bytes.size());
}

// Boundary words at a block's start go down only before its first write, so a block that is never
// written gets none from here.
bool MemoryImage::putBoundaryWordsIfFirstWrite(ImageBlock& block) {
    if (!block.reservedAtStart || block.touched())
        return true;
    return putBoundaryWords(block.start, block.end());
}

// Writes the start and end boundary words a free block reserves, each cut off at outputEnd so
// nothing past it is written; a block that is not free needs nothing and succeeds.
bool MemoryImage::completeBlock(std::size_t blockIndex, std::uint64_t outputEnd) {
    if (blockIndex >= blocks_.size())
        return false;
    const ImageBlock& block = blocks_[blockIndex];
    if (block.type != BlockType::Free)
        return true;
    return (!block.reservedAtStart || putBoundaryWords(block.start, outputEnd)) &&
           (!block.reservedAtEnd || putBoundaryWords(block.capacityEnd(), outputEnd));
}

bool MemoryImage::becomes(const std::string& soundbankPath) const {
    return file_ && file_->isOpen() && !temporaryDirectory_ && file_->finalPath() == soundbankPath;
}

// The file is sized to the whole range up to endAddress, two bytes per word, before it is
// committed; if either step fails, the staged file is discarded.
bool MemoryImage::moveInto(const std::string& soundbankPath, std::uint64_t endAddress) {
    if (!becomes(soundbankPath) || endAddress < startAddress_)
        return false;
    if (file_->resize((endAddress - startAddress_) * 2) && file_->commit())
        return true;
    file_->discard();
    return false;
}

bool MemoryImage::writeWords(std::size_t blockIndex, const std::uint16_t* words, std::size_t count) {
    const std::vector<std::uint8_t> bytes = wordsToBytes(words, count);
    return writeWordBytes(blockIndex, bytes.data(), count);
}

// Shared by the word writes: only free blocks, and a count within the word room. A zero count
// succeeds without boundary words. Afterwards both lane rooms take the same value, so a word write
// uses up both byte lanes of its words.
template <typename Write>
bool MemoryImage::writeWordsWith(std::size_t blockIndex, std::size_t count, Write write) {
    if (blockIndex >= blocks_.size())
        return false;
    ImageBlock& block = blocks_[blockIndex];
    if (block.type != BlockType::Free || count > block.wordRoom())
        return false;
    if (count == 0)
        return true;
    if (!putBoundaryWordsIfFirstWrite(block))
        return false;
    if (!write(block.wordFillAddress()))
        return false;
    const std::uint64_t room = block.wordRoom() - count;
    block.lowRoom = room;
    block.highRoom = room;
    return true;
}

bool MemoryImage::writeWordBytes(std::size_t blockIndex, const std::uint8_t* bytes, std::size_t count) {
    return writeWordsWith(blockIndex, count, [&](std::uint64_t address) { return writeAt(address, bytes, count * 2); });
}

// The buffer must hold at least count words; once the block checks pass, it is cut down in place
// to exactly count * 2 bytes before it is written.
bool MemoryImage::writeWordBytes(std::size_t blockIndex, ByteBuffer& bytes, std::size_t count) {
    if (bytes.size() < count * 2)
        return false;
    return writeWordsWith(blockIndex, count, [&](std::uint64_t address) {
        bytes.resize(count * 2);
        return file_ && file_->write((address - startAddress_) * 2, bytes);
    });
}


bool MemoryImage::fillWords(std::size_t blockIndex, std::uint16_t word, std::size_t count) {
    const std::vector<std::uint16_t> words(count, word);
    return writeWords(blockIndex, words.data(), count);
}

// Writes one byte per word into one lane and keeps the other byte of each word as it was; only
// this lane's room shrinks, so the other lane can still be filled later over the same words.
bool MemoryImage::writeLaneBytes(std::size_t blockIndex, Lane lane, const std::uint8_t* bytes,
                                 std::size_t count) {
    if (blockIndex >= blocks_.size() || lane == Lane::Word)
        return false;
    ImageBlock& block = blocks_[blockIndex];
    if (block.type != BlockType::Free || count > block.laneRoom(lane))
        return false;
    if (count == 0)
        return true;
    if (!putBoundaryWordsIfFirstWrite(block))
        return false;
    // The other lane of these words may already hold data: read, set this lane, write back.
    const std::uint64_t address = block.fillAddress(lane);
    std::vector<std::uint8_t> content(count * 2);
    if (!readWordBytes(address, content.data(), count))
        return false;
    // Words are little-endian, so the high lane is the odd byte: three high-lane bytes go to
    // offsets 1, 3 and 5.
    const std::size_t laneOffset = lane == Lane::High ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i)
        content[2 * i + laneOffset] = bytes[i];
    if (!writeAt(address, content.data(), content.size()))
        return false;
    (lane == Lane::High ? block.highRoom : block.lowRoom) -= count;
    return true;
}

// Writes into the first HeaderAndTable or SampleHeader block that wholly holds the range; no room
// is counted, and a range outside every such block fails.
bool MemoryImage::writeReservedWords(std::uint64_t address, const std::uint16_t* words, std::size_t count) {
    for (const ImageBlock& block : blocks_) {
        if (block.type != BlockType::HeaderAndTable && block.type != BlockType::SampleHeader)
            continue;
        if (address < block.start || address + count > block.end())
            continue;
        const std::vector<std::uint8_t> bytes = wordsToBytes(words, count);
        return writeAt(address, bytes.data(), bytes.size());
    }
    return false;
}

std::uint64_t MemoryImage::freeSpaceWords() const {
    std::uint64_t total = 0;
    for (const ImageBlock& block : blocks_)
        if (block.type == BlockType::Free)
            total += block.wordRoom();
    return total;
}

// Each lane counts one byte per word of its room, so a free block with 0x10 words of room in both
// lanes adds 0x20 bytes.
std::uint64_t MemoryImage::freeSpaceBytes() const {
    std::uint64_t total = 0;
    for (const ImageBlock& block : blocks_)
        if (block.type == BlockType::Free)
            total += block.lowRoom + block.highRoom;
    return total;
}

// Untouched free blocks do not count. Written free blocks count up to their fill address and every
// other block up to its end, with the start address as the floor.
std::uint64_t MemoryImage::usedEnd() const {
    std::uint64_t end = startAddress_;
    for (const ImageBlock& block : blocks_) {
        if (block.type != BlockType::Free)
            end = std::max(end, block.end());
        else if (block.touched())
            end = std::max(end, block.wordFillAddress());
    }
    return end;
}

// Each entry is five words: the type, the start's low and high halves and the length's low and
// high halves, so bits above 32 are dropped. Entries left over keep the unusedTableEntry fill.
std::vector<std::uint16_t> MemoryImage::memoryTable(std::size_t entryCount) const {
    struct Region {
        std::uint64_t start;
        std::uint64_t length;
    };
    std::vector<std::uint16_t> table(entryCount * 5, fill_words::unusedTableEntry);
    std::size_t used = 0;
    auto put = [&](std::uint16_t type, std::uint64_t start, std::uint64_t length) {
        std::uint16_t* entry = table.data() + 5 * used++;
        entry[0] = type;
        entry[1] = static_cast<std::uint16_t>(start & 0xFFFF);
        entry[2] = static_cast<std::uint16_t>((start >> 16) & 0xFFFF);
        entry[3] = static_cast<std::uint16_t>(length & 0xFFFF);
        entry[4] = static_cast<std::uint16_t>((length >> 16) & 0xFFFF);
    };

    // File-backed blocks come first as type 2, in start order, until the table is full.
    for (const ImageBlock& block : blocks_)
        if (block.type == BlockType::FileBacked && used < entryCount)
            put(2, block.start, block.length);

    // Free regions: from each free block's fill address to its end; a region that reaches the end of its
    // block runs on into an untouched free block right after it.
    std::vector<Region> regions;
    bool open = false;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const ImageBlock& block = blocks_[i];
        if (block.type != BlockType::Free) {
            open = false;
            continue;
        }
        const std::uint64_t from = block.wordFillAddress();
        const std::uint64_t to = block.capacityEnd();
        const bool adjacent = i > 0 && blocks_[i - 1].end() == block.start;
        if (to > from) {
            // The merged length runs from the earlier region's start to this block's capacity end,
            // so everything between the two counts in.
            if (open && adjacent && !block.touched())
                regions.back().length = to - regions.back().start;
            else
                regions.push_back({from, to - from});
        }
        open = to > from;
    }

    // Free regions follow as type 1 by size class, largest first. Each round lists, in address
    // order, the regions with lower <= length < upper; the class then moves down to [lower / 4,
    // lower). Regions at or above the first upper limit, or shorter than the last lower limit
    // reached, never appear.
    std::uint64_t upper = firstClassUpperLimit;
    std::uint64_t lower = firstClassLowerLimit;
    while (used < entryCount && lower >= smallestClassLowerLimit) {
        for (const Region& region : regions)
            if (used < entryCount && region.length >= lower && region.length < upper)
                put(1, region.start, region.length);
        upper = lower;
        lower /= 4;
    }
    return table;
}

} // namespace vtb

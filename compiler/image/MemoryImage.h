#pragma once
// The soundbank's address space (16-bit words) as an ordered list of blocks. Free blocks take the
// content that the compilation places; file-backed blocks come from an existing binary named by a map;
// the header with the MIDI mapping table and the sample part header get blocks of their own. The
// content of all blocks lives in one image file, every word at its final position, made beside the
// soundbank it becomes (or, failing that, in a private temporary directory) until the binary output is
// written.

#include "compiler/image/ImageFile.h"
#include "platform/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

enum class BlockType : int {
    Free = 0,
    FileBacked = 2,
    HeaderAndTable = 4,
    SampleHeader = 8,
};

// Where data goes in the words of a free block: whole words, or one byte lane of consecutive words.
enum class Lane { Word, Low, High };

// Number of words reserved on each side of a block-size boundary.
inline constexpr std::uint32_t boundaryReservedWords = 16;

struct ImageBlock {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    BlockType type = BlockType::Free;
    // Free blocks: 16 words reserved at a block-size boundary at their start or end.
    bool reservedAtStart = false;
    bool reservedAtEnd = false;
    // Free blocks: words still free in each byte lane, counted back from capacityEnd().
    std::uint64_t lowRoom = 0;
    std::uint64_t highRoom = 0;
    // File-backed blocks: the file whose words form the block, from the given word offset.
    std::string sourceFile;
    std::uint64_t sourceOffsetWords = 0;

    [[nodiscard]] std::uint64_t end() const { return start + length; }
    // First and one-past-last word that free content may take.
    [[nodiscard]] std::uint64_t dataStart() const {
        return start + (reservedAtStart ? boundaryReservedWords : 0);
    }
    [[nodiscard]] std::uint64_t capacityEnd() const {
        return end() - (reservedAtEnd ? boundaryReservedWords : 0);
    }
    [[nodiscard]] std::uint64_t wordRoom() const { return lowRoom < highRoom ? lowRoom : highRoom; }
    [[nodiscard]] std::uint64_t laneRoom(Lane lane) const {
        return lane == Lane::Low ? lowRoom : lane == Lane::High ? highRoom : wordRoom();
    }
    [[nodiscard]] std::uint64_t largerLaneRoom() const { return lowRoom > highRoom ? lowRoom : highRoom; }
    // Next word for whole-word data, and next word for 8-bit data in the lane with more room.
    [[nodiscard]] std::uint64_t wordFillAddress() const { return capacityEnd() - wordRoom(); }
    [[nodiscard]] std::uint64_t byteFillAddress() const { return capacityEnd() - largerLaneRoom(); }
    // Next word of the given lane.
    [[nodiscard]] std::uint64_t fillAddress(Lane lane) const { return capacityEnd() - laneRoom(lane); }
    [[nodiscard]] bool touched() const {
        const std::uint64_t capacity = capacityEnd() - dataStart();
        return lowRoom != capacity || highRoom != capacity;
    }
};

class MemoryImage {
  public:
    MemoryImage();
    ~MemoryImage();
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    // A region whose content is taken from `sourceFile` (from its word `sourceOffsetWords` on). Called
    // before setUp() when a map of an earlier compilation is read. False when the region is empty or
    // overlaps one given before.
    [[nodiscard]] bool addFileRegion(std::uint64_t start, std::uint64_t length, std::string sourceFile,
                                     std::uint64_t sourceOffsetWords = 0);

    // The soundbank file the image becomes (set before setUp()): the image file is then made beside it,
    // so that the output only completes and renames it. Without it, or when no file can be made there,
    // the image file lives in a private temporary directory and the output copies it.
    void setSoundbankPath(std::string path) { soundbankPath_ = std::move(path); }

    // Builds the free blocks between startAddress and endAddress around the file regions, cut at every
    // multiple of the block size and at sampleStartAddress when it lies inside. False when the range is
    // empty, the block size is 0 or the image file cannot be made.
    [[nodiscard]] bool setUp(std::string_view bankName, std::uint64_t startAddress, std::uint64_t endAddress,
                             std::uint64_t blockSize, int targetId, std::uint64_t sampleStartAddress);

    // Takes `length` words at the start of the first block for the header and the MIDI mapping table.
    // Succeeds only when the first block is free and untouched, holds that many words (16 more when it
    // starts on a block boundary) and the range does not cross a 64K-word boundary.
    [[nodiscard]] bool reserveHeaderRoom(std::uint64_t length);
    // The same for the 9 words of the sample part header.
    [[nodiscard]] bool reserveSampleHeaderRoom(std::uint64_t length = 9);

    [[nodiscard]] const std::vector<ImageBlock>& blocks() const { return blocks_; }
    [[nodiscard]] std::uint64_t startAddress() const { return startAddress_; }
    [[nodiscard]] std::uint64_t endAddress() const { return endAddress_; }
    [[nodiscard]] std::uint64_t blockSize() const { return blockSize_; }
    [[nodiscard]] int targetId() const { return targetId_; }

    // The first free block, in address order, starting at or above `limit`, that takes `units` units of
    // the given width: words of its word room for Lane::Word, bytes of its larger lane room otherwise.
    [[nodiscard]] std::optional<std::size_t> findFreeBlock(std::uint64_t units, Lane width,
                                                           std::uint64_t limit = 0) const;
    // The free block that follows `index` in address order.
    [[nodiscard]] std::optional<std::size_t> nextFreeBlock(std::size_t index) const;
    // The first free block at or above `address`.
    [[nodiscard]] std::optional<std::size_t> firstFreeBlockFrom(std::uint64_t address) const;

    // Appends whole words at the block's word fill address. The first write into a block that starts on
    // a block-size boundary puts its 16 reserved words first. False when the block is not free, the
    // words do not fit or the staging file cannot be written.
    [[nodiscard]] bool writeWords(std::size_t blockIndex, const std::uint16_t* words, std::size_t count);
    // The same with the words given as little-endian bytes (2 × count).
    [[nodiscard]] bool writeWordBytes(std::size_t blockIndex, const std::uint8_t* bytes, std::size_t count);
    // The same with the first 2 × count bytes of `bytes`, handed to the image file without a copy:
    // `bytes` comes back as another buffer, of unspecified content, to be filled again.
    [[nodiscard]] bool writeWordBytes(std::size_t blockIndex, ByteBuffer& bytes, std::size_t count);
    // The same with one word repeated.
    [[nodiscard]] bool fillWords(std::size_t blockIndex, std::uint16_t word, std::size_t count);
    // Appends 8-bit data to one lane of the block, at that lane's fill address.
    [[nodiscard]] bool writeLaneBytes(std::size_t blockIndex, Lane lane, const std::uint8_t* bytes,
                                      std::size_t count);
    // Writes words into a header or sample header block at a given address (the content of the reserved
    // room, written once it is known).
    [[nodiscard]] bool writeReservedWords(std::uint64_t address, const std::uint16_t* words,
                                          std::size_t count);

    // The words [address, address + count) as they stand, little-endian into `bytes` (2 × count); words
    // never written read 0. False when the image file cannot be read.
    [[nodiscard]] bool readWordBytes(std::uint64_t address, std::uint8_t* bytes, std::size_t count) const;
    [[nodiscard]] std::vector<std::uint16_t> readWords(std::uint64_t address, std::size_t count) const;

    // Output. Writes the reserved boundary words of a free block (0xB0D1) that lie below `outputEnd`, the
    // end of the words written out; other blocks are complete as written. Words at or above `outputEnd`
    // are not touched, so the image file never grows beyond the output. False when the image file cannot
    // be written.
    [[nodiscard]] bool completeBlock(std::size_t blockIndex, std::uint64_t outputEnd);
    // Whether the image file was made beside `soundbankPath`, so that moveInto() can make it that file.
    [[nodiscard]] bool becomes(const std::string& soundbankPath) const;
    // Cuts the image file to the words before `endAddress` and renames it over `soundbankPath`. False
    // (and the image file removed) when it is not beside that path or cannot be completed or renamed.
    [[nodiscard]] bool moveInto(const std::string& soundbankPath, std::uint64_t endAddress);

    // Free words for whole-word data, and free bytes over both lanes.
    [[nodiscard]] std::uint64_t freeSpaceWords() const;
    [[nodiscard]] std::uint64_t freeSpaceBytes() const;
    // The word after the last word placed so far (the start address when nothing is placed).
    [[nodiscard]] std::uint64_t usedEnd() const;
    // `entryCount` memory table entries of 5 words: the file-backed blocks (type 2), then the free
    // regions (type 1) by size class, largest first; unused entries are 0x1DEF words.
    [[nodiscard]] std::vector<std::uint16_t> memoryTable(std::size_t entryCount) const;

    // Size limits of the memory table's first size class; regions below 512 words are never listed.
    static constexpr std::uint64_t firstClassUpperLimit = std::uint64_t{1} << 32;
    static constexpr std::uint64_t firstClassLowerLimit = 0x80000;
    static constexpr std::uint64_t smallestClassLowerLimit = 512;

  private:
    [[nodiscard]] bool reserveAtStart(std::uint64_t length, BlockType type);
    [[nodiscard]] bool openImageFile();
    [[nodiscard]] bool writeAt(std::uint64_t address, const std::uint8_t* bytes, std::size_t count);
    // Whole words into a free block at its fill address, `write` putting them there.
    template <typename Write>
    [[nodiscard]] bool writeWordsWith(std::size_t blockIndex, std::size_t count, Write write);
    [[nodiscard]] bool putBoundaryWords(std::uint64_t address, std::uint64_t end);
    [[nodiscard]] bool putBoundaryWordsIfFirstWrite(ImageBlock& block);

    std::string soundbankPath_;
    std::unique_ptr<TemporaryDirectory> temporaryDirectory_;
    std::unique_ptr<ImageFile> file_;
    std::vector<ImageBlock> blocks_;
    std::string bankName_;
    std::uint64_t startAddress_ = 0;
    std::uint64_t endAddress_ = 0;
    std::uint64_t blockSize_ = 0;
    int targetId_ = 0;
    bool setUp_ = false;
};

} // namespace vtb

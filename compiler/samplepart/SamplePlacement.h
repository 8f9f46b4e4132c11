#pragma once
// Placement of the sample part's entries in the free blocks of the memory image: the choice of a block
// and of a byte lane for every entry, and the streaming of its frames, converted to chip words (and
// encrypted when a key is set), into the image.

#include "compiler/image/MemoryImage.h"
#include "sample/FirstFitTree.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vtb {

class CompilationRecord;
class MapList;
class SampleEncryption;
class SamplePart;
class SamplePool;
struct SampleEntry;

// Result of placeSamples when the image could not take the data written into it (staging file error).
inline constexpr int samplePlacementWriteFailed = 17;

// Frames of one entry written per chunk at most.
inline constexpr std::size_t sampleChunkFrames = 24576;

// Writes where an entry's data lies (address, page, high byte; the right fields for a right channel) and
// its bit scaling into the entry's pool record, where the instrument compiler reads them.
void recordSampleMapping(SamplePool& pool, const SampleEntry& entry, std::uint64_t address, int code,
                         int targetId, int bitScaling);

class SamplePlacer {
  public:
    SamplePlacer(SamplePart& part, SamplePool& pool, MemoryImage& image);

    // Optional collaborators: the record of placed samples, the map list, the sample encryption (used
    // when enabled), the abort poll and the progress value.
    void setRecord(CompilationRecord* record) { record_ = record; }
    void setMapList(MapList* mapList) { mapList_ = mapList; }
    void setEncryption(const SampleEncryption* encryption) { encryption_ = encryption; }
    void setStopRequested(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }
    void setProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }

    // Places every entry that finds room in blocks starting at or above `limit`: 0 when done (some
    // entries may remain unplaced), -1 when stopped, samplePlacementWriteFailed when the image could not
    // be written.
    [[nodiscard]] int placeSamples(std::uint64_t limit);

  private:
    struct Candidate;
    // The entries of one width: a range of the part's entries, which hold every 16-bit entry before the
    // 8-bit ones.
    struct EntryGroup {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool sixteenBit = false;
    };

    [[nodiscard]] std::optional<std::size_t> findBlockFor(const SampleEntry& entry,
                                                          std::uint64_t limit) const;
    [[nodiscard]] std::optional<std::size_t> findSpanningBlocks(const SampleEntry& entry, std::uint64_t units,
                                                                Lane width, std::uint64_t limit) const;
    // Prefix, data, records and progress of one entry; false when the image could not be written.
    [[nodiscard]] bool place(std::size_t entryIndex, std::size_t blockIndex);
    [[nodiscard]] bool writePrefix(const SampleEntry& entry, std::size_t blockIndex);
    [[nodiscard]] bool writeEntry(std::size_t entryIndex, std::size_t blockIndex);
    [[nodiscard]] bool writeChunk(std::size_t blockIndex, Lane lane, std::uint64_t address,
                                  ByteBuffer& bytes, std::size_t samples, bool sixteenBit);
    [[nodiscard]] Candidate bestFill(const ImageBlock& block, int lastCode) const;
    // The first unplaced entry of the group, from `from` on, that fits lanes of the given rooms with its
    // prefix at `address` and leaves less than `bestLeft`.
    [[nodiscard]] std::optional<std::size_t> firstFit(const EntryGroup& group, std::size_t from,
                                                      std::int64_t low, std::int64_t high,
                                                      std::uint64_t address, std::int64_t bestLeft) const;
    // Words an entry takes with its prefix at `address`.
    [[nodiscard]] std::int64_t entrySize(const SampleEntry& entry, std::uint64_t address) const;
    [[nodiscard]] bool stopRequested() const { return stopRequested_ && stopRequested_(); }

    SamplePart& part_;
    SamplePool& pool_;
    MemoryImage& image_;
    CompilationRecord* record_ = nullptr;
    MapList* mapList_ = nullptr;
    const SampleEncryption* encryption_ = nullptr;
    std::function<bool()> stopRequested_;
    std::function<void(double)> progress_;
    int placedCount_ = 0;
    // While placeSamples runs: the unplaced entries, each valued by its frames, and the two widths.
    std::optional<FirstFitTree> unplaced_;
    EntryGroup sixteenBitEntries_;
    EntryGroup eightBitEntries_;
};

} // namespace vtb

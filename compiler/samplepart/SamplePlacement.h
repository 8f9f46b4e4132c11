#pragma once
// Placement of the sample part's entries in the free blocks of the memory image: the choice of a block
// and of a byte lane for every entry, and the streaming of its frames, converted to chip words (and
// encrypted when a key is set), into the image.

#include "compiler/image/MemoryImage.h"

#include <cstdint>
#include <functional>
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

    [[nodiscard]] std::optional<std::size_t> findBlockFor(const SampleEntry& entry,
                                                          std::uint64_t limit) const;
    [[nodiscard]] std::optional<std::size_t> findSpanningBlocks(std::uint64_t units, Lane width,
                                                                std::uint64_t limit) const;
    // Prefix, data, records and progress of one entry; false when the image could not be written.
    [[nodiscard]] bool place(std::size_t entryIndex, std::size_t blockIndex);
    [[nodiscard]] bool writePrefix(const SampleEntry& entry, std::size_t blockIndex);
    [[nodiscard]] bool writeEntry(std::size_t entryIndex, std::size_t blockIndex);
    [[nodiscard]] bool writeChunk(std::size_t blockIndex, Lane lane, std::uint64_t address,
                                  std::vector<std::uint8_t>& bytes, std::size_t samples, bool sixteenBit);
    [[nodiscard]] Candidate bestFill(const ImageBlock& block, int lastCode) const;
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
};

} // namespace vtb

#pragma once
// The sample entries of one compilation (one per used channel of each sample file), in the order in which
// they are placed, with the lists of messages that placement and the consistency check produce. The
// placement into the memory image itself lives with the image (compiler/samplepart); this class holds
// the entries, their ordering, the block-size checks, the space estimate, the NAND flash filler and the
// reports that read only the entries.
//
// Entries are ordered when they are first read after being added, not as each one comes: a bank adds
// tens of thousands of them, and inserting every one at its place would move all that follow it.

#include "kernel/TargetFormat.h"
#include "platform/MessageList.h"
#include "sample/SampleEntrySink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtb {

// Words of 0 written in front of every sample's data on SNDF (after any NAND flash filler).
inline constexpr std::int64_t sndfSamplePrefixWords = 2;

struct SampleEntry {
    std::string name;
    std::string dir;
    int poolIndex = -1;
    // First and last frame to store.
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::int64_t firstLooped = -1;
    bool looped = false;
    // Sample format code; bit 0 is set once the entry is placed.
    int code = 0;
    // First frame stored in an existing map; equals first for entries placed here.
    std::int64_t mapFirst = 0;
    // Word address of the first stored frame; -1 while unplaced.
    std::int64_t address = -1;
    // Length recorded in an existing map.
    std::int64_t mapLength = 0;
    int sameNameCount = 1;
    bool sameName = false;

    [[nodiscard]] std::int64_t length() const { return last - first + 1; }
    [[nodiscard]] bool sixteenBit() const { return (code & 0x02) != 0; }
    [[nodiscard]] bool rightChannel() const { return (code & 0x08) != 0; }
    [[nodiscard]] bool stereoSource() const { return (code & 0x04) != 0; }
    [[nodiscard]] bool placed() const { return address >= 0; }
    // Bytes of sample data: 16-bit entries count twice.
    [[nodiscard]] std::int64_t bytes() const { return length() * (sixteenBit() ? 2 : 1); }
};

// One sample directory and the number of entries taken from it.
struct SampleDirectoryCount {
    std::string directory;
    int count = 0;
};

// The directory part of an entry's dir: for a sample inside a sound package, the part before the first
// "|" (the package); otherwise the whole text.
[[nodiscard]] std::string samplePackageDirectory(const std::string& dir);
// The sound package a dir names (its part before the first "|" ends in ".SPK", ignoring case), or nothing.
[[nodiscard]] std::optional<std::string> soundPackageOf(const std::string& dir);

class SamplePart final : public SampleEntrySink {
  public:
    static constexpr std::int64_t defaultBlockSize = 0x1000000;

    // Entries from the consistency check of the pool.
    void addEntry(const SampleEntryRequest& request) override;
    void addMissing(const std::string& message) override { missing_.add(message); }
    void addRemark(const std::string& message) override { remarks_.add(message); }

    void setTarget(int targetId) { target_ = targetId; }
    [[nodiscard]] int target() const { return target_; }
    [[nodiscard]] bool sndf() const { return target_ == targetSNDF; }
    // 0 none, 1 NAND 2k, 2 NAND 4k; the half page follows (512 or 1024 words, else 0).
    void setNandType(int type);
    [[nodiscard]] int nandType() const { return nandType_; }
    [[nodiscard]] std::int64_t halfPage() const { return halfPage_; }
    [[nodiscard]] bool nandSndf() const { return sndf() && halfPage_ != 0; }

    // Re-checks the entries against a new block size (frames); the number of entries longer than it.
    int checkBlockSize(std::optional<std::int64_t> newSize = std::nullopt);
    [[nodiscard]] std::int64_t blockSize() const { return blockSize_; }

    // Unused words when the entries are packed first-fit into blocks of the block size from
    // `startAddress` on.
    [[nodiscard]] std::int64_t estimateWaste(std::uint64_t startAddress) const;

    // Filler words written before an entry whose filler begins at `wordAddress`, so that its data ends on
    // a NAND flash page; -1 when there is no NAND flash.
    [[nodiscard]] std::int64_t nandFiller(const SampleEntry& entry, std::uint64_t wordAddress) const;
    // Words written before an entry whose prefix begins at `wordAddress`: on SNDF the filler words and two
    // words of 0, on other targets none.
    [[nodiscard]] std::int64_t prefixWords(const SampleEntry& entry, std::uint64_t wordAddress) const;
    // Words a block must hold beyond the entry's own frames for the entry to be placed in it.
    [[nodiscard]] std::int64_t prefixReserve() const;

    // In placement order: 16-bit entries before 8-bit ones, each by decreasing length, and of equal
    // lengths the one added last first.
    [[nodiscard]] const std::vector<SampleEntry>& entries() const;
    [[nodiscard]] SampleEntry& entry(std::size_t index);
    [[nodiscard]] int entryCount() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] int unplacedCount() const { return unplacedCount_; }
    [[nodiscard]] std::int64_t totalBytes() const { return totalBytes_; }
    // Gives the entry its address and placed code; the number of unplaced entries goes down.
    void markPlaced(std::size_t index, std::int64_t address, int code);

    [[nodiscard]] const MessageList& missing() const { return missing_; }
    [[nodiscard]] const MessageList& large() const { return large_; }
    [[nodiscard]] const MessageList& remarks() const { return remarks_; }
    [[nodiscard]] const std::vector<SampleDirectoryCount>& directories() const { return directories_; }

    // "_Missing.txt" and "_excd.txt": written only when their list is not empty. False when the file
    // could not be written.
    bool writeMissingReport(const std::string& path) const;
    bool writeLargeReport(const std::string& path) const;
    // "_NotMapped.txt": the entries left unplaced; written only when there are some.
    bool writeNotMappedReport(const std::string& path) const;

  private:
    // Puts the entries added since the last call in their places and counts the entries of each file
    // name and code again.
    void arrange() const;

    // The entries before `arranged_` are in placement order, those after it in the order they were
    // added; arrange() merges them.
    mutable std::vector<SampleEntry> entries_;
    mutable std::size_t arranged_ = 0;
    // Where each case-folded directory stands in directories_.
    std::unordered_map<std::string, std::size_t> directoryIndex_;
    int unplacedCount_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t blockSize_ = defaultBlockSize;
    MessageList missing_;
    MessageList large_;
    MessageList remarks_;
    std::vector<SampleDirectoryCount> directories_;
    int target_ = targetSNDD;
    int nandType_ = nandNone;
    std::int64_t halfPage_ = 0;
};

} // namespace vtb

#pragma once
// The sample map of one compilation: where the data of every placed sample lies. The placement fills it
// as it places samples and the compilation writes it as the ".map" file (or "_PartialMap.txt"); a
// parameters-only compilation reads the map of an earlier one, reserves its regions in the memory image
// and looks every sample entry up in it.

#include "bank/DirectoryList.h"
#include "sample/SampleMapText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtb {

class MemoryImage;
struct SampleEntry;

struct MapEntry {
    std::string name;
    // Word address of the first stored frame.
    std::uint64_t address = 0;
    // Sample format code bits 0 to 3 (high byte, 16-bit, stereo, right).
    int code = 0;
    // Frames stored, and the first frame of the file that is stored.
    std::int64_t length = 0;
    std::int64_t removed = 0;
    // Index in the map's directory list; -1 when the entry names no directory.
    int dirIndex = -1;
    bool isPackage = false;
};

// A range of words the samples of a map take: entries whose data overlaps or touches form one.
struct MapRegion {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// Result of reading a map file: the messages of the lines that could not be read (each naming the file
// and line), empty when the whole map was taken.
struct MapReadResult {
    std::vector<std::string> problems;
    [[nodiscard]] bool ok() const { return problems.empty(); }
};

// Largest map file read; a map lists one line per sample, so this is far beyond any real one.
inline constexpr std::uint64_t maxMapFileBytes = 64ull << 20;

class MapList {
  public:
    // Inserts in address order (ties: the smaller code & 3 first, then the order of adding).
    void addMapEntry(const std::string& name, const std::string& dir, std::uint64_t address, int code,
                     std::int64_t length, std::int64_t removed, bool isPackage);

    [[nodiscard]] const std::vector<MapEntry>& entries() const { return entries_; }
    [[nodiscard]] const DirectoryList& directories() const { return directories_; }
    // The directory an entry names; empty when none.
    [[nodiscard]] std::string directoryOf(const MapEntry& entry) const;
    // Set once a map file has been read.
    [[nodiscard]] bool read() const { return read_; }

    // Writes the map file for `targetId` (replacing an existing one); false when it cannot be written.
    [[nodiscard]] bool writeMap(const std::string& path, int targetId) const;

    // Reads a map file for `targetId` (the unit of its page column) into the list. A path that is empty
    // or names a directory reads nothing. Lines that cannot be read are reported and add nothing.
    [[nodiscard]] MapReadResult readMap(const std::string& path, int targetId);
    // The same from a map's text in memory; `path` names it in the messages.
    [[nodiscard]] MapReadResult readMapText(std::string_view text, const std::string& path, int targetId);

    // The word ranges the entries take, in address order; on SNDF each begins one word earlier (the last
    // word of the sample's prefix).
    [[nodiscard]] std::vector<MapRegion> regions(int targetId) const;

    // Finds the map entry of a sample entry and gives the entry its address, first mapped frame, mapped
    // length and high-byte bit; false when the map does not hold the sample.
    [[nodiscard]] bool findInMap(SampleEntry& entry) const;

  private:
    [[nodiscard]] const MapEntry* find(const SampleEntry& entry, const std::string& name,
                                       bool compareDirectories) const;

    std::vector<MapEntry> entries_;
    DirectoryList directories_;
    bool read_ = false;
};

// Reserves the regions of a map read in a parameters-only compilation in the image (before it is set up).
// Regions below `imageStart` lie outside this image and are left out; the part of a region from
// `imageStart` on is kept. False with a reason when the image refuses a region.
[[nodiscard]] bool reserveMapRegions(const MapList& map, MemoryImage& image, int targetId,
                                     std::uint64_t imageStart, std::string& problem);

} // namespace vtb

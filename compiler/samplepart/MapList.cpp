#include "compiler/samplepart/MapList.h"

#include "compiler/image/MemoryImage.h"
#include "compiler/samplepart/SamplePlacement.h"
#include "kernel/TargetFormat.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "sample/SampleFormatCode.h"
#include "sample/SamplePart.h"

#include <fmt/format.h>

#include <algorithm>

namespace vtb {

namespace {

// Bits of the sample format code a map keeps.
constexpr int mapCodeBits = 0x0F;

// The directory a sample is compared by: a sound package's samples by their package.
std::string comparedDirectory(const std::string& dir) {
    return soundPackageOf(dir).value_or(dir);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equalsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string lineProblem(const std::string& path, int line, const std::string& reason) {
    return fmt::format("Map file '{}', line {}: {}", path, line, reason);
}

} // namespace

void MapList::addMapEntry(const std::string& name, const std::string& dir, std::uint64_t address, int code,
                          std::int64_t length, std::int64_t removed, bool isPackage) {
    MapEntry entry;
    entry.name = name;
    entry.address = address;
    entry.code = code & mapCodeBits;
    entry.length = length;
    entry.removed = removed;
    entry.dirIndex = dir.empty() ? -1 : directories_.add(dir);
    entry.isPackage = isPackage;
    // Behind every entry of a smaller address, or of the same address and a code & 3 not above its own.
    // The list is always in that order, so the place is found by halving it rather than by walking it,
    // which would make a map of many samples slow to build.
    const auto place = std::upper_bound(
        entries_.begin(), entries_.end(), entry, [](const MapEntry& added, const MapEntry& other) {
            return added.address < other.address ||
                   (added.address == other.address && (added.code & 3) < (other.code & 3));
        });
    entries_.insert(place, std::move(entry));
}

std::string MapList::directoryOf(const MapEntry& entry) const {
    return entry.dirIndex < 0 ? std::string() : directories_.text(entry.dirIndex);
}

bool MapList::writeMap(const std::string& path, int targetId) const {
    const int pageShift = samplePageShift(targetId);
    std::size_t nameWidth = mapNameWidth;
    for (const MapEntry& entry : entries_)
        nameWidth = growMapNameWidth(nameWidth, entry.name);

    std::string text = mapHeaderLine(path);
    // Entries outside sound packages first, then the package entries, each in list order.
    for (const bool packages : {false, true}) {
        for (const MapEntry& entry : entries_) {
            // An entry of no frames has no range to list.
            if (entry.isPackage != packages || entry.length < 1)
                continue;
            const MapLineFields fields{entry.name,   directoryOf(entry), entry.address,  entry.code,
                                       entry.length, entry.removed,      entry.isPackage};
            text += mapEntryLine(fields, pageShift, nameWidth);
        }
    }
    ReplacingFile file(path);
    return file.open() && file.write(text.data(), text.size()) && file.commit();
}

MapReadResult MapList::readMap(const std::string& path, int targetId) {
    MapReadResult result;
    if (path.empty() || isDirectory(path))
        return result;
    const std::optional<std::uint64_t> size = fileSize(path);
    if (size && *size > maxMapFileBytes) {
        result.problems.push_back(
            fmt::format("Map file '{}' is too large to be a sample map ({} bytes).", path, *size));
        return result;
    }
    const std::optional<std::string> text = readWholeFile(path);
    if (!text) {
        result.problems.push_back("Map file '" + path + "' cannot be read.");
        return result;
    }
    return readMapText(*text, path, targetId);
}

MapReadResult MapList::readMapText(std::string_view text, const std::string& path, int targetId) {
    MapReadResult result;
    const MapTextContent content = parseMapText(text, samplePageShift(targetId));
    for (const MapTextProblem& problem : content.problems)
        result.problems.push_back(lineProblem(path, problem.line, problem.reason));
    const int unlisted = content.problemCount - static_cast<int>(content.problems.size());
    if (unlisted > 0)
        result.problems.push_back(
            fmt::format("Map file '{}': {} more lines cannot be read.", path, unlisted));
    for (const ReadMapEntry& read : content.entries) {
        const MapLineFields& fields = read.fields;
        addMapEntry(fields.name, fields.dir, fields.address, fields.code, fields.length, fields.removed,
                    fields.isPackage);
    }
    read_ = true;
    return result;
}

std::vector<MapRegion> MapList::regions(int targetId) const {
    std::vector<MapRegion> regions;
    const std::uint64_t lead = targetId == targetSNDF ? 1 : 0;
    std::uint64_t regionEnd = 0;
    for (const MapEntry& entry : entries_) {
        if (entry.length < 1)
            continue;
        const std::uint64_t end = entry.address + static_cast<std::uint64_t>(entry.length);
        if (!regions.empty() && entry.address <= regionEnd) {
            regionEnd = std::max(regionEnd, end);
        } else {
            // Entries that do not touch leave at least one word between them, so the earlier start of an
            // SNDF region never reaches back into the region before.
            regions.push_back({entry.address - std::min(lead, entry.address), 0});
            regionEnd = end;
        }
        regions.back().length = regionEnd - regions.back().start;
    }
    return regions;
}

const MapEntry* MapList::find(const SampleEntry& entry, const std::string& name,
                              bool compareDirectories) const {
    const bool stereo = entry.stereoSource();
    for (const MapEntry& candidate : entries_) {
        if (!equalsIgnoringCase(candidate.name, name))
            continue;
        if (compareDirectories && candidate.dirIndex >= 0 &&
            !equalsIgnoringCase(comparedDirectory(directoryOf(candidate)), comparedDirectory(entry.dir)))
            continue;
        if (stereo &&
            ((candidate.code & sampleformat::stereo) == 0 ||
             (candidate.code & sampleformat::rightChannel) != (entry.code & sampleformat::rightChannel)))
            continue;
        return &candidate;
    }
    return nullptr;
}

bool MapList::findInMap(SampleEntry& entry) const {
    const MapEntry* found = find(entry, entry.name, directories_.size() > 0);
    // A sample converted from a legacy .SMP file keeps the name of its source in older maps.
    if (!found && endsWithIgnoringCase(entry.name, "wav"))
        found = find(entry, entry.name.substr(0, entry.name.size() - 3) + "smp", false);
    if (!found)
        return false;
    entry.mapFirst = found->removed;
    entry.mapLength = found->length;
    entry.address =
        std::max<std::int64_t>(static_cast<std::int64_t>(found->address) + entry.first - found->removed, 0);
    entry.code |= found->code & sampleformat::highByte;
    return true;
}

bool reserveMapRegions(const MapList& map, MemoryImage& image, int targetId, std::uint64_t imageStart,
                       std::string& problem) {
    for (MapRegion region : map.regions(targetId)) {
        const std::uint64_t end = region.start + region.length;
        if (end <= imageStart)
            continue;
        region.start = std::max(region.start, imageStart);
        region.length = end - region.start;
        // The data of these words is in the binary the map was written with; this image does not copy it.
        if (!image.addFileRegion(region.start, region.length, std::string())) {
            problem = fmt::format("The sample data of the map at 0x{:X} (0x{:X} words) cannot be reserved "
                                  "in the soundbank image.",
                                  region.start, region.length);
            return false;
        }
    }
    return true;
}

} // namespace vtb

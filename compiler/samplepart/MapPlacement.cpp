/*
 * Places a sample part's entries at the addresses that an earlier compilation's map gives them.
 * placeFromMap looks up a copy of each entry with MapList::findInMap. A hit marks the entry placed
 * with the mapped address and code, copies the mapped range onto it, records it in the compilation
 * record when one is given, remarks on how the played range differs from the mapped one, and
 * records the mapping in the pool. Entries the map lacks stay unplaced. A stop request returns -1;
 * a completed pass returns 1.
 */
#include "compiler/samplepart/MapPlacement.h"

#include "compiler/record/CompilationRecord.h"
#include "compiler/samplepart/MapList.h"
#include "compiler/samplepart/SamplePlacement.h"
#include "sample/SamplePart.h"

#include <fmt/format.h>

namespace vtb {

namespace {

// The remarks on frames the new usage plays outside the mapped data, or mapped frames it no longer plays.
void remarkOnMappedRange(SamplePart& part, const SampleEntry& entry) {
    const std::int64_t first = entry.first;
    const std::int64_t last = entry.last;
    const std::int64_t mapFirst = entry.mapFirst;
    const std::int64_t mapLength = entry.mapLength;
    const std::string sample = "\n\tfor '" + entry.name + "' {" + samplePackageDirectory(entry.dir) + "}";
    // For example, mapFirst 0x100 and first 0x80 warn of 0x80 frames before. Otherwise, unused
    // leading mapped frames are noted once they reach unusedMappedFramesNoted.
    if (first < mapFirst)
        part.addRemark(
            fmt::format("WARNING! Using sample data NOT existing in .map (0x{:x} sample data before) "
                        "=> Wrong sample will be played at beginning",
                        mapFirst - first) +
            sample);
    else if (first - mapFirst >= unusedMappedFramesNoted)
        part.addRemark(
            fmt::format("   Optimisation! Amount of sample data (0x{:x} data at beginning) present "
                        "in .map no longer used => may recompile the PCM part",
                        first - mapFirst) +
            sample);
    // last is inclusive and the mapped frames end at mapFirst + mapLength - 1. For example,
    // mapFirst 0, mapLength 0x1000 and last 0x1000 warn of 1 frame after.
    if (last >= mapFirst + mapLength)
        part.addRemark(fmt::format("WARNING! Using sample data NOT existing in .map (0x{:x} data after) => "
                                   "Wrong sample will be played at end",
                                   last - mapFirst - mapLength + 1) +
                       sample);
    else if (mapFirst + mapLength - last >= unusedMappedFramesNoted)
        part.addRemark(fmt::format("   Optimisation! Amount of sample data (0x{:x} data at end) present in "
                                   ".map no longer used => may recompile the PCM part",
                                   mapFirst + mapLength - last) +
                       sample);
}

} // namespace

int placeFromMap(SamplePart& part, SamplePool& pool, const MapList& map, const MapPlacementRequest& request) {
    const int count = part.entryCount();
    for (int index = 0; index < count; ++index) {
        const auto at = static_cast<std::size_t>(index);
        // The lookup works on a copy, so the part's entry changes only through markPlaced and the
        // fields set below, and only on a hit.
        SampleEntry found = part.entries()[at];
        if (map.findInMap(found)) {
            part.markPlaced(at, found.address, found.code);
            SampleEntry& entry = part.entry(at);
            entry.mapFirst = found.mapFirst;
            entry.mapLength = found.mapLength;
            if (request.record)
                request.record->setPlaced(entry.dir, entry.name, entry.code, entry.address, entry.first);
            remarkOnMappedRange(part, entry);
            recordSampleMapping(pool, entry, static_cast<std::uint64_t>(entry.address), entry.code,
                                request.targetId, 0);
        }
        if (request.progress)
            request.progress((static_cast<double>(index + 1) / count + 3.0) / 5.0);
        // The stop request is checked after each entry, so entries already handled stay placed.
        if (request.stopRequested && request.stopRequested())
            return -1;
    }
    return 1;
}

} // namespace vtb

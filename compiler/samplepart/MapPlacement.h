#pragma once
// Placement of a parameters-only compilation: every sample entry takes the address its data has in the
// map of an earlier compilation, and the designer is told where the new usage reaches beyond the mapped
// frames or leaves many of them unused.

#include <cstdint>
#include <functional>

namespace vtb {

class CompilationRecord;
class MapList;
class SamplePart;
class SamplePool;

// Frames at the start or end of a mapped sample that may go unused before the map is worth rebuilding.
inline constexpr std::int64_t unusedMappedFramesNoted = 513;

struct MapPlacementRequest {
    // Told where each found sample lies; may be null.
    CompilationRecord* record = nullptr;
    int targetId = 0;
    // Polled after each entry; true stops the placement.
    std::function<bool()> stopRequested;
    std::function<void(double)> progress;
};

// Looks every entry of the sample part up in the map (list order). Found entries are placed at their
// mapped address and their pool records get address, page and high byte (bit scaling 0); entries the
// map does not hold stay unplaced. The remarks go to the sample part. 1 when done, -1 when stopped.
[[nodiscard]] int placeFromMap(SamplePart& part, SamplePool& pool, const MapList& map,
                               const MapPlacementRequest& request);

} // namespace vtb

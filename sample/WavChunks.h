#pragma once
// Where a chunk lies in a RIFF/WAVE (or RF64) file.

#include <cstdint>
#include <optional>

namespace vtb {

class ByteSource;

// The offset of a chunk's body and how many of its bytes the file holds (a chunk that runs past the end
// of the file is cut where the file ends).
struct ChunkPlace {
    std::uint64_t body = 0;
    std::uint64_t held = 0;
};

// The first chunk of the tag in a RIFF/WAVE or RF64 file; nothing when the file is neither or holds no
// such chunk.
[[nodiscard]] std::optional<ChunkPlace> findWavChunk(ByteSource& source, const char* tag);

} // namespace vtb

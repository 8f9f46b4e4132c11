// Chunk walk of AIFF/AIFC files for the instrument chunk and its loop markers.

#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace vtb {

namespace {

constexpr std::size_t chunkHeaderSize = 8;
// Only an INST chunk that holds at least this many bytes is read.
constexpr std::size_t instrumentChunkSize = 20;
// A "MARK" chunk holds at most 65535 markers of at least 8 bytes each.
constexpr std::uint64_t markerChunkLimit = 2 + 65535ull * (6 + 256);

// Play modes of an AIFF loop.
constexpr int noLooping = 0;
// Any other nonzero play mode is read as a forward loop.
constexpr int forwardBackwardLooping = 2;

std::uint32_t getU32BE(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

std::int16_t getI16BE(const std::uint8_t* bytes) {
    // The 16 bits are put together unsigned and then reinterpreted as signed, so 0xFFFF gives -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
}

struct Marker {
    std::int16_t id;
    std::uint32_t position;
};

std::vector<Marker> parseMarkers(const std::vector<std::uint8_t>& body) {
    std::vector<Marker> markers;
    if (body.size() < 2)
        return markers;
    const auto count = static_cast<std::uint16_t>(body[0] << 8 | body[1]);
    std::size_t at = 2;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each marker needs 7 bytes before its name: 2 for the id, 4 for the position and 1 for
        // the name length. A count larger than the bytes held ends the list early.
        if (at + 7 > body.size())
            break;
        markers.push_back({getI16BE(&body[at]), getU32BE(&body[at + 2])});
        // The name is a Pascal string padded to an even total length.
        const std::size_t nameBytes = 1 + body[at + 6];
        // A name of 3 characters takes 4 bytes with its length byte and advances 10; a name of 4
        // takes 5 bytes, padded to 6, and advances 12.
        at += 6 + nameBytes + (nameBytes & 1u);
    }
    return markers;
}

std::optional<std::uint32_t> markerPosition(const std::vector<Marker>& markers, std::int16_t id) {
    // When ids are duplicated, the first marker listed wins.
    for (const Marker& marker : markers)
        if (marker.id == id)
            return marker.position;
    return std::nullopt;
}

} // namespace

SampleMetadata readAiffMetadata(ByteSource& source) {
    std::array<std::uint8_t, 12> form{};
    if (source.readAt(0, form.data(), form.size()) != form.size())
        return {};
    // Anything but a FORM container of kind AIFF or AIFC yields default metadata.
    if (std::memcmp(form.data(), "FORM", 4) != 0 ||
        (std::memcmp(form.data() + 8, "AIFF", 4) != 0 && std::memcmp(form.data() + 8, "AIFC", 4) != 0))
        return {};

    const std::uint64_t fileSize = source.size();
    std::optional<std::array<std::uint8_t, instrumentChunkSize>> instrument;
    std::optional<std::vector<std::uint8_t>> markerBytes;
    std::uint64_t offset = 12;
    while (offset + chunkHeaderSize <= fileSize) {
        std::array<std::uint8_t, chunkHeaderSize> header{};
        if (source.readAt(offset, header.data(), header.size()) != header.size())
            break;
        const std::uint64_t size = getU32BE(header.data() + 4);
        const std::uint64_t body = offset + chunkHeaderSize;
        // A chunk declared longer than the file is cut to the bytes left, so the reads below never
        // go past the end.
        const std::uint64_t held = std::min<std::uint64_t>(size, fileSize - body);
        // Only the first INST chunk and the first MARK chunk are kept; later ones are skipped.
        if (!instrument && std::memcmp(header.data(), "INST", 4) == 0 && held >= instrumentChunkSize) {
            std::array<std::uint8_t, instrumentChunkSize> bytes{};
            if (source.readAt(body, bytes.data(), bytes.size()) == bytes.size())
                instrument = bytes;
        } else if (!markerBytes && std::memcmp(header.data(), "MARK", 4) == 0) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(held, markerChunkLimit)));
            // The vector shrinks to what was actually read, so parseMarkers sees only real bytes.
            bytes.resize(source.readAt(body, bytes.data(), bytes.size()));
            markerBytes = std::move(bytes);
        }
        // Chunk bodies are padded to an even length, so a body of 5 bytes puts the next header 14
        // bytes after this one.
        const std::uint64_t next = body + size + (size & 1u);
        if (next <= offset)
            break;
        offset = next;
    }

    SampleMetadata metadata;
    // Without an INST chunk, neither the unity note nor a loop is set.
    if (!instrument)
        return metadata;
    const std::array<std::uint8_t, instrumentChunkSize>& inst = *instrument;
    metadata.hasUnityNote = true;
    metadata.unityNote = inst[0];
    // Bytes 1-7: detune, key and velocity range, gain. Then the sustain loop: play mode, begin and end
    // marker ids.
    const int playMode = getI16BE(&inst[8]);
    // From here on the unity note stays set even when no loop can be built.
    if (playMode == noLooping || !markerBytes)
        return metadata;
    const std::vector<Marker> markers = parseMarkers(*markerBytes);
    const auto begin = markerPosition(markers, getI16BE(&inst[10]));
    const auto end = markerPosition(markers, getI16BE(&inst[12]));
    // Both marker ids must name markers in the MARK chunk, or the loop is dropped.
    if (!begin || !end)
        return metadata;
    metadata.loopCount = 1;
    // Play mode 2 gives loop type 1; every other looping mode gives type 0.
    metadata.loopType = playMode == forwardBackwardLooping ? 1u : 0u;
    // Markers at frames 100 and 200 give loopStart 100 and loopEnd 199.
    metadata.loopStart = *begin;
    // Markers sit between frames: the loop's last frame is the one before its end marker.
    metadata.loopEnd = static_cast<std::int64_t>(*end) - 1;
    return metadata;
}

} // namespace vtb

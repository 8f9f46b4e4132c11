// Chunk walk of RIFF/WAVE files for the sampler chunk: the note and first loop the properties need, and
// the whole chunk that a derived sample carries over.

#include "platform/LittleEndian.h"
#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/WavChunks.h"
#include "sample/WavSampler.h"

#include <array>
#include <algorithm>
#include <cstring>
#include <optional>

namespace vtb {

namespace {

constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t samplerHeaderSize = wavSamplerHeaderSize;
constexpr std::size_t samplerLoopSize = wavSamplerLoopSize;
// The chunk is read only as far as its first loop record.
constexpr std::size_t samplerBytesNeeded = samplerHeaderSize + samplerLoopSize;

// Two 32-bit little-endian halves, low word first.
std::uint64_t getU64LE(const std::uint8_t* bytes) {
    return static_cast<std::uint64_t>(getU32LE(bytes)) | static_cast<std::uint64_t>(getU32LE(bytes + 4)) << 32;
}

// `bytes` holds the start of the chunk (at most its first loop record); `chunkSize` is how much of the
// chunk the file really holds.
SampleMetadata parseSamplerChunk(const std::uint8_t* body, std::size_t bytes, std::uint64_t chunkSize) {
    // A chunk shorter than its header yields default metadata with no unity note and no loops.
    SampleMetadata metadata;
    if (bytes < samplerHeaderSize || chunkSize < samplerHeaderSize)
        return metadata;
    metadata.hasUnityNote = true;
    // The header fields at offsets 12, 16 and 28 are the unity note, the pitch fraction and the
    // loop count.
    metadata.unityNote = getU32LE(body + 12);
    metadata.pitchFraction = getU32LE(body + 16);
    const std::uint32_t declaredLoops = getU32LE(body + 28);
    // Only whole 24-byte records count: a 94-byte chunk holds (94 - 36) / 24 = 2 records, so a
    // declared count of 5 becomes 2.
    const std::uint64_t loopsHeld = (chunkSize - samplerHeaderSize) / samplerLoopSize;
    // A chunk cut short of its loop records holds only the loops that are complete.
    metadata.loopCount = declaredLoops <= loopsHeld ? declaredLoops : static_cast<std::uint32_t>(loopsHeld);
    // Only the first loop record is parsed, and only when all 24 of its bytes were read.
    if (metadata.loopCount > 0 && bytes >= samplerBytesNeeded) {
        const std::uint8_t* loop = body + samplerHeaderSize;
        metadata.loopType = getU32LE(loop + 4);
        metadata.loopStart = getU32LE(loop + 8);
        metadata.loopEnd = getU32LE(loop + 12);
        metadata.loopFraction = getU32LE(loop + 16);
    }
    return metadata;
}

} // namespace

std::optional<ChunkPlace> findWavChunk(ByteSource& source, const char* tag) {
    // The 12-byte form header holds "RIFF" or "RF64", then a size this walk ignores, then "WAVE".
    std::array<std::uint8_t, 12> riff{};
    if (source.readAt(0, riff.data(), riff.size()) != riff.size())
        return std::nullopt;
    const bool isRiff = std::memcmp(riff.data(), "RIFF", 4) == 0;
    const bool isRf64 = std::memcmp(riff.data(), "RF64", 4) == 0;
    if ((!isRiff && !isRf64) || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;

    const std::uint64_t fileSize = source.size();
    std::uint64_t dataSize64 = 0; // RF64 keeps the real data size in its "ds64" chunk
    // Chunks are walked from just after the form header until the next chunk header would run past
    // the end of the file.
    std::uint64_t offset = 12;
    while (offset + chunkHeaderSize <= fileSize) {
        std::array<std::uint8_t, chunkHeaderSize> header{};
        if (source.readAt(offset, header.data(), header.size()) != header.size())
            break;
        std::uint64_t size = getU32LE(header.data() + 4);
        const std::uint64_t body = offset + chunkHeaderSize;
        // In an RF64 file the ds64 chunk holds 64-bit sizes, and the data size is its second
        // field, at body offset 8. The walk reads in file order, so ds64 takes effect only when it
        // comes before the data chunk.
        if (isRf64 && std::memcmp(header.data(), "ds64", 4) == 0 && size >= 24) {
            std::array<std::uint8_t, 16> sizes{};
            if (source.readAt(body, sizes.data(), sizes.size()) == sizes.size())
                dataSize64 = getU64LE(sizes.data() + 8);
        }
        // An RF64 data chunk whose size field is all ones takes its size from ds64, or 0 when no
        // ds64 chunk was seen.
        if (isRf64 && size == 0xFFFFFFFFu && std::memcmp(header.data(), "data", 4) == 0)
            size = dataSize64;
        // The held length is clamped to what the file still holds; body never exceeds the file
        // size because the chunk header fitted.
        if (std::memcmp(header.data(), tag, 4) == 0)
            return ChunkPlace{body, std::min<std::uint64_t>(size, fileSize - body)};
        // Chunks are padded to an even size; a size that would overflow ends the walk.
        const std::uint64_t next = body + size + (size & 1u);
        if (next <= offset)
            break;
        offset = next;
    }
    return std::nullopt;
}

SampleMetadata readWavMetadata(ByteSource& source) {
    const std::optional<ChunkPlace> sampler = findWavChunk(source, "smpl");
    if (!sampler)
        return {};
    std::array<std::uint8_t, samplerBytesNeeded> bytes{};
    // At most 60 bytes are read: the header and one loop record.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(sampler->held, bytes.size()));
    const std::size_t got = source.readAt(sampler->body, bytes.data(), wanted);
    // After a short read, the count of bytes actually read stands in for the chunk size, so no
    // loop is counted that was not read; e.g. 50 bytes read give (50 - 36) / 24 = 0 loops.
    return parseSamplerChunk(bytes.data(), got, got < wanted ? got : sampler->held);
}

std::optional<WavSampler> readWavSampler(ByteSource& source) {
    const std::optional<ChunkPlace> place = findWavChunk(source, "smpl");
    // A chunk shorter than 36 bytes gives nothing, not a sampler with default fields.
    if (!place || place->held < wavSamplerHeaderSize)
        return std::nullopt;
    std::array<std::uint8_t, wavSamplerHeaderSize> header{};
    if (source.readAt(place->body, header.data(), header.size()) != header.size())
        return std::nullopt;
    WavSampler sampler;
    sampler.manufacturer = getU32LE(header.data());
    sampler.product = getU32LE(header.data() + 4);
    sampler.samplePeriod = getU32LE(header.data() + 8);
    sampler.unityNote = getU32LE(header.data() + 12);
    sampler.pitchFraction = getU32LE(header.data() + 16);
    sampler.smpteFormat = getU32LE(header.data() + 20);
    sampler.smpteOffset = getU32LE(header.data() + 24);
    const std::uint64_t declared = getU32LE(header.data() + 28);
    const std::uint64_t held = (place->held - wavSamplerHeaderSize) / wavSamplerLoopSize;
    // The number of records read is the least of the declared count, the whole records held and
    // maxWavSamplerLoops; e.g. a declared 3 with 100 bytes held gives (100 - 36) / 24 = 2.
    const auto count = static_cast<std::size_t>(std::min({declared, held, std::uint64_t{maxWavSamplerLoops}}));
    std::array<std::uint8_t, wavSamplerLoopSize> record{};
    // A short read ends the loop and keeps the records already read.
    for (std::size_t i = 0; i < count; ++i) {
        if (source.readAt(place->body + wavSamplerHeaderSize + i * wavSamplerLoopSize, record.data(),
                          record.size()) != record.size())
            break;
        WavSamplerLoop loop;
        loop.identifier = getU32LE(record.data());
        loop.type = getU32LE(record.data() + 4);
        loop.start = getU32LE(record.data() + 8);
        loop.end = getU32LE(record.data() + 12);
        loop.fraction = getU32LE(record.data() + 16);
        loop.playCount = getU32LE(record.data() + 20);
        sampler.loops.push_back(loop);
    }
    return sampler;
}

} // namespace vtb

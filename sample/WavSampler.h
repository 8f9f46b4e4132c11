#pragma once
// The WAV sampler ("smpl") chunk as a whole: its nine header fields and its loop records. The WAV writer
// writes it and the chunk reader reads it, so a derived sample can carry its source's chunk over with
// only its first loop changed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vtb {

class ByteSource;

inline constexpr std::size_t wavSamplerHeaderSize = 36; // nine 32-bit fields before the loop records
inline constexpr std::size_t wavSamplerLoopSize = 24;   // six 32-bit fields per loop record
// Loop records read from one chunk at most; real files hold a handful.
inline constexpr std::size_t maxWavSamplerLoops = 1024;

inline constexpr std::uint32_t wavLoopForward = 0;

struct WavSamplerLoop {
    std::uint32_t identifier = 0;
    std::uint32_t type = wavLoopForward; // 0 forward, 1 alternate, 2 backward
    std::uint32_t start = 0;             // first frame of the loop
    std::uint32_t end = 0;               // last frame of the loop (inclusive)
    std::uint32_t fraction = 0;          // units of 2^-32 of a frame by which the loop starts earlier
    std::uint32_t playCount = 0;         // 0: endless
};

struct WavSampler {
    std::uint32_t manufacturer = 0;
    std::uint32_t product = 0;
    std::uint32_t samplePeriod = 0; // nanoseconds per frame
    std::uint32_t unityNote = 60;
    std::uint32_t pitchFraction = 0;
    std::uint32_t smpteFormat = 0;
    std::uint32_t smpteOffset = 0;
    // The loop count field is the number of records; sampler-specific data is not carried (its size
    // field is written as 0).
    std::vector<WavSamplerLoop> loops;
};

// The first "smpl" chunk of a RIFF/WAVE (or RF64) file with every loop record that the chunk holds
// completely and declares (at most maxWavSamplerLoops). Nothing when the file is not a WAV file or has
// no such chunk, or the chunk is shorter than its header.
[[nodiscard]] std::optional<WavSampler> readWavSampler(ByteSource& source);

} // namespace vtb

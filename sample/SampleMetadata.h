#pragma once
// Note and loop metadata stored in a sample file's own chunks, read from the raw bytes so that nothing
// is rounded away: the WAV "smpl" chunk keeps its pitch fraction, loop fraction, loop type and inclusive
// loop end; the AIFF "INST" sustain loop keeps its play mode.

#include <cstdint>
#include <optional>
#include <string>

namespace vtb {

class ByteSource;

struct SampleMetadata {
    // The MIDI note at which the sample plays at its recorded pitch; absent when the file names none.
    bool hasUnityNote = false;
    std::uint32_t unityNote = 0;
    // Fraction of a semitone above the unity note, in units of 2^-32.
    std::uint32_t pitchFraction = 0;
    // Number of loops the file declares and holds complete records for.
    std::uint32_t loopCount = 0;
    // The first loop: 0 forward, 1 alternate (ping-pong), 2 backward, as the WAV loop type counts.
    std::uint32_t loopType = 0;
    std::uint32_t loopStart = 0;
    // Last frame of the loop (inclusive).
    std::int64_t loopEnd = 0;
    // Fraction of a frame, in units of 2^-32, by which the loop starts earlier.
    std::uint32_t loopFraction = 0;
};

// The metadata of a RIFF/WAVE (or RF64) file: its first "smpl" chunk. Nothing is set when the file has
// no such chunk or is not a WAV file.
[[nodiscard]] SampleMetadata readWavMetadata(ByteSource& source);

// The metadata of an AIFF/AIFC file: base note and sustain loop of its "INST" chunk, with the loop's
// markers looked up in its "MARK" chunk. A sustain loop whose play mode is "no looping", or whose
// markers are missing, counts as no loop. Detune and the release loop are not carried.
[[nodiscard]] SampleMetadata readAiffMetadata(ByteSource& source);

// The metadata of a sample file as its extension selects the reader (".wav", ".bwf": WAV; ".aif",
// ".aiff": AIFF). Nothing when the extension is unknown or the file cannot be opened.
[[nodiscard]] std::optional<SampleMetadata> readSampleMetadata(const std::string& path);

} // namespace vtb

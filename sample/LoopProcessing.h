#pragma once
// Loop processing: derived WAV files in which what a target cannot play is baked into the
// audio: an alternating or flipped loop unwrapped into a forward loop, a short loop repeated until it
// is long enough, a one-shot sample followed by a short silent loop.
//
// Sources: every operation first requires a non-empty path whose extension is ".wav" (ignoring case)
// and that names an existing regular file which the WAV reader accepts (8-, 16-, 24-, 32-bit PCM, 32-
// or 64-bit float); any other source gives -1 or an empty path.
//
// Derived files lie beside their source (derivedSamplePath) and have the source's sample rate, channel
// count and sample encoding; their frames are the source's frames copied exactly, except the appended
// frames of a flipped loop, which are negated (integer samples saturate: the most negative value becomes
// the most positive one). Their "smpl" chunk is the source's (or a new one: unity note as the sample
// pool reads it from the source, sample period from the rate), with its first loop made a forward loop
// ending where the operation says; when the source has no loop, that loop is added and starts at the
// loop start S. Loop ends are inclusive.
//
// A derived file is written under a temporary name in its directory and renamed into place when
// complete; on any failure the temporary file is removed and the result is the empty path. An existing
// derived file is reused only when it is not older than its source, is a WAV file of the source's format
// with the number of frames the operation produces, and its loop (count, first loop's start, end, type
// and fraction) is the one the operation would write now; otherwise it is written again.

#include <cstdint>
#include <string>
#include <string_view>

namespace vtb {

// Length of a WAV file in frames, plus 8 when it has no loop; -1 when it is not a readable WAV file.
[[nodiscard]] std::int64_t wavLength(const std::string& path);

// Derived files; an empty path when none could be made. A negative loopStart/loopEnd is taken from the
// file: the end is the file's loop end; the start is its loop start less its fraction rounded to a whole
// frame, and then, when `playBothLoopPoints` is on, a start below 1 moves the end one frame later and
// any other start moves one frame earlier. A file without a loop then gives the empty path.

// The loop S..E played forwards then backwards as one forward loop S..2E-S: frames 0..E of the source,
// then source frames E-1 down to S-P, where P = min(S, 8) frames of lead-in follow the loop end; with
// `flip` the appended frames are negated. Needs 0 <= S <= E < the source length.
[[nodiscard]] std::string unwrapLoop(bool playBothLoopPoints, const std::string& path, bool flip,
                                     std::int64_t loopStart, std::int64_t loopEnd);

// A loop of D = E - S frames repeated R = 32 / D more times: frames 0..E-1 of the source, then R + 1
// copies of frames S..E-1; the loop ends at E + R * D. Needs 0 <= S < E <= the source length: a loop of
// no frames (E <= S) gives the empty path.
[[nodiscard]] std::string extendLoop(bool playBothLoopPoints, const std::string& path, std::int64_t loopStart,
                                     std::int64_t loopEnd);

// The source path when no file is needed (a source without a loop whose length L satisfies
// L - 1 <= endFrame <= L + 8), else the derived file: frames 0..endFrame-1 of the source and 9 frames of
// silence looped from endFrame to endFrame + 8. A negative endFrame is the file's loop end (the empty
// path when it has no loop). Needs endFrame <= L; empty when none could be made.
[[nodiscard]] std::string zeroPad(const std::string& path, std::int64_t endFrame);

// The derived file name beside the source: the source's file name without its extension, a dot and
// `ending` ("Bass.wav" with "unwrapped.wav" gives "Bass.unwrapped.wav"; a name without a dot gets the
// dot and ending after the whole name). The directory part is kept as written.
[[nodiscard]] std::string derivedSamplePath(const std::string& source, std::string_view ending);

inline constexpr std::string_view unwrappedEnding = "unwrapped.wav";
inline constexpr std::string_view extendedEnding = "extended.wav";
inline constexpr std::string_view zeroPaddedEnding = "zeropadded.wav";

} // namespace vtb

#pragma once
// What the library learns about a sample file when it enters the sample pool: length, rate, width,
// channels, unity note, fine tune, loop and the key and velocity tags of its file name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtb {

class ByteSource;

inline constexpr const char* loopTypeForward = "Forward";
inline constexpr const char* loopTypeAlternate = "Alternate";
inline constexpr const char* loopTypeOneShot = "One shot";

struct SampleProperties {
    std::string path;
    bool fileExists = false;
    std::int64_t fileDate = 0; // modification time, ms since 1970
    int length = 0;            // frames
    int bits = 0;
    bool stereo = false;
    int sampleRate = 0;
    int unityNote = 0;
    int fineTune = 0; // cents, 0..99
    std::string loopType;
    double loopStart = 0.0; // first loop frame; a loop fraction moves it earlier
    int loopEnd = 0;        // last loop frame
    int lowNote = -1;
    int highNote = -1;
    int lowVelocity = -1;
    int highVelocity = -1;
};

// Reads the properties of a WAV/BWF (".wav", ".bwf") or AIFF/AIFC (".aif", ".aiff") file; the
// extension, compared ignoring case, chooses the reader, and the content must be of that kind.
// Nothing when no reader accepts the file (unknown extension, missing, unreadable, truncated or
// malformed file, or an encoding other than 8-, 16-, 24-, 32-bit PCM and 32-bit float).
// `playBothLoopPoints` is the pool's loop-end setting.
[[nodiscard]] std::optional<SampleProperties> readSampleProperties(const std::string& path,
                                                                   bool playBothLoopPoints);

// The same from bytes in memory; `fileName` supplies the extension and the name tags, and the file
// date is 0.
[[nodiscard]] std::optional<SampleProperties> readSamplePropertiesFromMemory(std::string_view bytes,
                                                                             const std::string& fileName,
                                                                             bool playBothLoopPoints);

// The same from any byte source.
[[nodiscard]] std::optional<SampleProperties> readSamplePropertiesFrom(ByteSource& source, const std::string& path,
                                                                       bool playBothLoopPoints);

// The key and velocity tags "-KC", "-KL", "-KH", "-VL", "-VH" of a file name (with its extension): each
// tag found sets unityNote, lowNote, highNote, lowVelocity or highVelocity to the number in the three
// characters after it; absent tags leave their field alone.
void applyFileNameTags(std::string_view fileName, SampleProperties& properties);

// The unity note that a file name without extension suggests: a note name with octave at its end
// ("C3" 60, "F#4" 78), else its trailing number; 60 when that gives nothing usable.
[[nodiscard]] int unityNoteFromName(std::string_view nameWithoutExtension);

} // namespace vtb

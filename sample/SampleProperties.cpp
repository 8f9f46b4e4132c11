/*
 * Reads the playback properties of a WAV or AIFF sample from a byte source. The extension picks a
 * container, and the first bytes and the sound file reader's format must agree with it; the reader
 * then supplies width, channels, rate and frame count. The container's metadata reader gives the
 * unity note, pitch fraction and first loop, file-name tags may override the note, and applyLoop
 * settles the loop or falls back to a one-shot. The file and memory entry points only build a byte
 * source around readSamplePropertiesFrom, and only the file one fills in the modification date.
 */
#include "sample/SampleProperties.h"

#include "platform/Paths.h"
#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/SamplePartFrames.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>

namespace vtb {

namespace {

// None means no reader applies, and each entry point returns nothing for it before touching any
// bytes.
enum class Container { None, Wav, Aiff };

// The reader a file's extension selects, as a format registry that knows WAV and AIFF would pick it.
Container containerForExtension(std::string_view path) {
    const std::string extension = fileExtension(path);
    if (equalsIgnoringCase(extension, ".wav") || equalsIgnoringCase(extension, ".bwf"))
        return Container::Wav;
    if (equalsIgnoringCase(extension, ".aif") || equalsIgnoringCase(extension, ".aiff"))
        return Container::Aiff;
    return Container::None;
}

// Compares only the major type bits of the reader's format code, so the encoding is not checked
// here. WAV extensions accept plain, extensible and RF64 content, and AIFF extensions accept only
// AIFF.
bool contentMatches(Container container, int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    if (container == Container::Wav)
        return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
    if (container == Container::Aiff)
        return major == SF_FORMAT_AIFF;
    return false;
}

// Milliseconds from the seconds and nanoseconds of the modification time, e.g. 2 s and 345678901
// ns give 2345; 0 when stat fails.
std::int64_t modificationTimeMs(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
}

// The loop rules: the file's first loop, moved by the loop-end setting, or the formal loop over the
// last 32 frames of a one-shot sample.
void applyLoop(const SampleMetadata& metadata, bool playBothLoopPoints, SampleProperties& properties) {
    constexpr double fractionUnit = 4294967296.0; // 2^32
    double loopStart = 0.0;
    std::int64_t loopEnd = 0;
    std::int64_t length = properties.length;
    if (metadata.loopCount != 0) {
        properties.loopType = metadata.loopType == 1 ? loopTypeAlternate : loopTypeForward;
        // The fraction moves the start earlier in units of 2^-32 of a frame: a start of 100 with
        // fraction 2^31 gives 99.5.
        loopStart = metadata.loopStart - metadata.loopFraction / fractionUnit;
        loopEnd = metadata.loopEnd;
        // With both loop points played, the loop gains a frame. The start moves back one when it
        // can, else the end moves forward one. If that end then lies at or past the length, the
        // length grows by one: length 1000, start 0.5 and end 999 give end 1000 and length 1001.
        if (playBothLoopPoints) {
            if (loopStart >= 1.0) {
                loopStart -= 1.0;
            } else {
                ++loopEnd;
                if (loopEnd >= length)
                    ++length;
            }
        }
    }
    properties.length = static_cast<int>(length);
    // A loop is dropped when there is none, when it spans fewer than 32 frames, or when it starts
    // or ends at or past the length; e.g. start 10.5 with end 40 spans 29.5 frames and is dropped.
    const bool dropped = metadata.loopCount == 0 || static_cast<double>(loopEnd) - loopStart < 32.0 ||
                         loopStart >= static_cast<double>(length) || loopEnd >= length;
    if (dropped) {
        properties.loopType = loopTypeOneShot;
        // The one-shot loop covers the last 32 frames and is computed in 64 bits: a length of 1000
        // gives start 967 and end 999.
        properties.loopEnd = static_cast<int>(std::int64_t{properties.length} - 1);
        properties.loopStart = static_cast<double>(std::int64_t{properties.length} - 33);
    } else {
        properties.loopStart = loopStart;
        properties.loopEnd = static_cast<int>(loopEnd);
    }
}

} // namespace

std::optional<SampleProperties> readSamplePropertiesFrom(ByteSource& source, const std::string& path,
                                                         bool playBothLoopPoints) {
    const Container container = containerForExtension(path);
    if (container == Container::None)
        return std::nullopt;

    SampleProperties properties;
    // The header check runs before the sound file reader is opened on the source.
    if (!(container == Container::Wav ? startsLikeWav(source) : startsLikeAiff(source)))
        return std::nullopt;
    {
        // The braces end the reader's life before the same source is read again for metadata.
        SoundFileReader reader(source);
        if (!reader.valid())
            return std::nullopt;
        const SF_INFO& info = reader.info();
        // The sample part converts integer samples and 32-bit floats; 64-bit floats count as unreadable.
        const int bits = bitsOfSndfileEncoding(info.format);
        // A width of 64 bits becomes 0, which the check below rejects like any unknown width.
        properties.bits = bits == 64 ? 0 : bits;
        if (!contentMatches(container, info.format) || properties.bits == 0 || info.channels < 1 ||
            info.samplerate <= 0 || info.frames < 0)
            return std::nullopt;
        properties.length = static_cast<int>(static_cast<std::uint32_t>(info.frames));
        properties.stereo = info.channels > 1;
        properties.sampleRate = info.samplerate;
    }

    properties.path = path;
    properties.fileExists = true;
    const SampleMetadata metadata =
        container == Container::Wav ? readWavMetadata(source) : readAiffMetadata(source);

    // A unity note outside the MIDI range is taken as none, so that the file name decides.
    if (metadata.hasUnityNote && metadata.unityNote <= 127)
        properties.unityNote = static_cast<int>(metadata.unityNote);
    const std::string name = fileName(path);
    // Tags are applied after the stored note, so a -KC tag overrides it.
    applyFileNameTags(name, properties);
    // The name is consulted only when neither the sampler data nor a -KC tag set a note; a stored
    // note of 0 counts as unset here too.
    if (properties.unityNote == 0)
        properties.unityNote = unityNoteFromName(fileNameWithoutExtension(name));

    // Cents from the pitch fraction, truncated toward zero: a fraction of 2^31 gives 50.
    properties.fineTune = static_cast<int>(std::trunc(metadata.pitchFraction / 4294967296.0 * 100.0));
    applyLoop(metadata, playBothLoopPoints, properties);
    return properties;
}

std::optional<SampleProperties> readSampleProperties(const std::string& path, bool playBothLoopPoints) {
    // The extension is checked before the file is opened, so files of unknown kind are never read;
    // the date is fetched only after a successful read.
    if (containerForExtension(path) == Container::None)
        return std::nullopt;
    FileByteSource source(path);
    if (!source.valid())
        return std::nullopt;
    auto properties = readSamplePropertiesFrom(source, path, playBothLoopPoints);
    if (properties)
        properties->fileDate = modificationTimeMs(path);
    return properties;
}

std::optional<SampleMetadata> readSampleMetadata(const std::string& path) {
    const Container container = containerForExtension(path);
    if (container == Container::None)
        return std::nullopt;
    FileByteSource source(path);
    if (!source.valid())
        return std::nullopt;
    // Unlike the property readers, no header or format check comes before the metadata read.
    return container == Container::Wav ? readWavMetadata(source) : readAiffMetadata(source);
}

std::optional<SampleProperties> readSamplePropertiesFromMemory(std::string_view bytes, const std::string& fileName,
                                                               bool playBothLoopPoints) {
    // The memory source has no file, so fileDate keeps its default of 0.
    MemoryByteSource source(bytes);
    return readSamplePropertiesFrom(source, fileName, playBothLoopPoints);
}

} // namespace vtb

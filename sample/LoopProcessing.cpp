#include "sample/LoopProcessing.h"

#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "sample/ByteSource.h"
#include "sample/DerivedSampleFile.h"
#include "sample/SamplePartFrames.h"
#include "sample/SampleProperties.h"
#include "sample/WavSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vtb {

namespace {

constexpr std::int64_t framesAddedWithoutLoop = 8; // wavLength of a sample without a loop
constexpr std::int64_t maxLeadInFrames = 8;        // unwrapLoop: frames after the loop end
constexpr std::int64_t shortestLoopFrames = 32;    // extendLoop: R = 32 / D
constexpr std::int64_t zeroPadFramesPastEnd = 8;   // zeroPad: how far past the sample end no file is needed
constexpr std::int64_t silentLoopFrames = 9;       // zeroPad: the loop endFrame .. endFrame + 8
constexpr std::size_t bytesPerRead = std::size_t{1} << 20;
constexpr std::uint32_t roundingHalf = 0x80000000u; // a loop fraction of half a frame or more rounds up
constexpr std::int64_t largestLoopFrame = std::numeric_limits<std::uint32_t>::max();

// A source that passed the checks every operation starts with, open for reading.
struct Source {
    // The sampler chunk is read from the bytes before the frame stream takes them over: the file is
    // opened once.
    Source(const std::string& sourcePath, std::unique_ptr<ByteSource> bytes)
        : path(sourcePath), sampler(bytes ? readWavSampler(*bytes) : std::nullopt), stream(std::move(bytes)) {}
    std::string path;
    std::optional<WavSampler> sampler;
    SampleFrameStream stream;

    [[nodiscard]] std::int64_t length() const { return stream.frames(); }
    [[nodiscard]] bool hasLoop() const { return sampler && !sampler->loops.empty(); }
    [[nodiscard]] std::int64_t bytesPerFrame() const {
        return static_cast<std::int64_t>(stream.channels()) * (stream.bitsPerSample() / 8);
    }
};

// The source of every operation: a ".wav" path (ignoring case) naming a regular file that the WAV reader
// accepts; nothing otherwise.
std::unique_ptr<Source> openSource(const std::string& path) {
    if (path.empty() || !hasExtension(path, ".wav") || !isFile(path))
        return nullptr;
    auto bytes = std::make_unique<FileByteSource>(path);
    if (!bytes->valid())
        return nullptr;
    auto source = std::make_unique<Source>(path, std::move(bytes));
    if (!source->stream.valid() || source->bytesPerFrame() <= 0)
        return nullptr;
    return source;
}

struct LoopPoints {
    std::int64_t start = 0; // S
    std::int64_t end = 0;   // E
};

// The loop points of unwrapLoop and extendLoop: the arguments, with negative ones taken from the file.
std::optional<LoopPoints> resolveLoop(const Source& source, bool playBothLoopPoints, std::int64_t loopStart,
                                      std::int64_t loopEnd) {
    LoopPoints points{loopStart, loopEnd};
    if (loopStart >= 0 && loopEnd >= 0)
        return points;
    if (!source.hasLoop())
        return std::nullopt;
    const WavSamplerLoop& loop = source.sampler->loops.front();
    if (loopEnd < 0)
        points.end = loop.end;
    if (loopStart < 0) {
        // Loop0Start - floor(Loop0Fraction / 2^32 + 0.5)
        points.start = std::int64_t{loop.start} - (loop.fraction >= roundingHalf ? 1 : 0);
        if (playBothLoopPoints) {
            if (points.start < 1)
                ++points.end;
            else
                --points.start;
        }
    }
    return points;
}

// One run of output frames.
struct Piece {
    enum class Kind { Copy, Reversed, Silence };
    Kind kind = Kind::Copy;
    std::int64_t first = 0; // first source frame (Copy, Reversed)
    std::int64_t count = 0;
    bool negate = false; // Reversed: negate every sample
};

Piece copyOf(std::int64_t first, std::int64_t count) {
    return {Piece::Kind::Copy, first, count, false};
}

struct Derivation {
    std::string_view ending;
    std::vector<Piece> pieces;
    std::int64_t loopStart = 0; // written only when the source has no loop
    std::int64_t loopEnd = 0;   // the new end of the first loop
};

// The unity note the sample pool gives a source without a sampler chunk: its file name's tags, else the
// note its name ends with.
std::uint32_t unityNoteFromFileName(const std::string& path) {
    SampleProperties properties;
    const std::string name = fileName(path);
    applyFileNameTags(name, properties);
    if (properties.unityNote == 0)
        properties.unityNote = unityNoteFromName(fileNameWithoutExtension(name));
    return static_cast<std::uint32_t>(properties.unityNote);
}

WavSampler derivedSampler(const Source& source, const Derivation& derivation) {
    WavSampler sampler;
    if (source.sampler) {
        sampler = *source.sampler;
    } else {
        sampler.samplePeriod = static_cast<std::uint32_t>(std::lround(1e9 / source.stream.sampleRate()));
        sampler.unityNote = unityNoteFromFileName(source.path);
    }
    if (sampler.loops.empty()) {
        WavSamplerLoop loop;
        loop.start = static_cast<std::uint32_t>(derivation.loopStart);
        sampler.loops.push_back(loop);
    }
    sampler.loops.front().type = wavLoopForward;
    sampler.loops.front().end = static_cast<std::uint32_t>(derivation.loopEnd);
    return sampler;
}

WavDataFormat formatOf(const Source& source) {
    WavDataFormat format;
    format.formatTag = source.stream.isFloat() ? wavFormatFloat : wavFormatPcm;
    format.channels = static_cast<std::uint16_t>(source.stream.channels());
    format.sampleRate = static_cast<std::uint32_t>(source.stream.sampleRate());
    format.bitsPerSample = static_cast<std::uint16_t>(source.stream.bitsPerSample());
    return format;
}

void reverseFrames(std::vector<std::uint8_t>& bytes, std::size_t bytesPerFrame) {
    const std::size_t frames = bytes.size() / bytesPerFrame;
    for (std::size_t low = 0, high = frames; low + 1 < high; ++low, --high)
        std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(low * bytesPerFrame),
                         bytes.begin() + static_cast<std::ptrdiff_t>((low + 1) * bytesPerFrame),
                         bytes.begin() + static_cast<std::ptrdiff_t>((high - 1) * bytesPerFrame));
}

// Negates stored samples in place: integers saturate (the most negative value becomes the most positive
// one), 8-bit samples are offset binary, float samples change sign.
void negateSamples(std::vector<std::uint8_t>& bytes, int bitsPerSample, bool isFloat) {
    const auto width = static_cast<std::size_t>(bitsPerSample / 8);
    const std::int64_t lowest = -(std::int64_t{1} << (bitsPerSample - 1));
    const std::int64_t highest = -(lowest + 1);
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        std::uint8_t* sample = bytes.data() + at;
        if (isFloat) {
            sample[width - 1] ^= 0x80u;
            continue;
        }
        if (bitsPerSample == 8) {
            const int value = sample[0] - 128;
            sample[0] = static_cast<std::uint8_t>((value == lowest ? highest : -value) + 128);
            continue;
        }
        std::uint64_t raw = 0;
        for (std::size_t i = 0; i < width; ++i)
            raw |= std::uint64_t{sample[i]} << (8 * i);
        std::int64_t value = static_cast<std::int64_t>(raw);
        if (raw >> (bitsPerSample - 1))
            value -= std::int64_t{1} << bitsPerSample; // sign of a two's complement `bitsPerSample` value
        const auto negated = static_cast<std::uint64_t>(value == lowest ? highest : -value);
        for (std::size_t i = 0; i < width; ++i)
            sample[i] = static_cast<std::uint8_t>(negated >> (8 * i));
    }
}

// Reads `count` frames from `first` (all of them, or false) into `bytes`.
bool readFrames(Source& source, std::int64_t first, std::int64_t count, std::vector<std::uint8_t>& bytes) {
    return source.stream.seek(first) && source.stream.readStored(static_cast<std::size_t>(count), bytes) ==
                                            static_cast<std::size_t>(count);
}

bool writePieces(Source& source, const std::vector<Piece>& pieces, WavWriter& writer) {
    const auto bytesPerFrame = static_cast<std::size_t>(source.bytesPerFrame());
    const auto framesPerRead =
        static_cast<std::int64_t>(std::max<std::size_t>(1, bytesPerRead / bytesPerFrame));
    std::vector<std::uint8_t> bytes;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
        case Piece::Kind::Copy:
            for (std::int64_t done = 0; done < piece.count;) {
                const std::int64_t count = std::min(framesPerRead, piece.count - done);
                if (!readFrames(source, piece.first + done, count, bytes) ||
                    !writer.writeFrames(bytes.data(), static_cast<std::uint64_t>(count)))
                    return false;
                done += count;
            }
            break;
        case Piece::Kind::Reversed:
            // From the last frame of the run backwards, one read at a time.
            for (std::int64_t end = piece.first + piece.count; end > piece.first;) {
                const std::int64_t count = std::min(framesPerRead, end - piece.first);
                if (!readFrames(source, end - count, count, bytes))
                    return false;
                reverseFrames(bytes, bytesPerFrame);
                if (piece.negate)
                    negateSamples(bytes, source.stream.bitsPerSample(), source.stream.isFloat());
                if (!writer.writeFrames(bytes.data(), static_cast<std::uint64_t>(count)))
                    return false;
                end -= count;
            }
            break;
        case Piece::Kind::Silence: {
            const std::uint8_t zero =
                source.stream.bitsPerSample() == 8 && !source.stream.isFloat() ? 0x80 : 0x00;
            bytes.assign(static_cast<std::size_t>(piece.count) * bytesPerFrame, zero);
            if (!writer.writeFrames(bytes.data(), static_cast<std::uint64_t>(piece.count)))
                return false;
            break;
        }
        }
    }
    return true;
}

// The derived file of `derivation`: reused when current, else written; empty when it cannot be made.
std::string produce(Source& source, const Derivation& derivation) {
    std::int64_t frameCount = 0;
    for (const Piece& piece : derivation.pieces) {
        const bool readsSource = piece.kind != Piece::Kind::Silence;
        if (piece.count < 0 ||
            (readsSource && (piece.first < 0 || piece.first > source.length() - piece.count)))
            return {}; // never read outside the source's frames
        frameCount += piece.count;
    }
    if (derivation.loopStart < 0 || derivation.loopStart > largestLoopFrame || derivation.loopEnd < 0 ||
        derivation.loopEnd > largestLoopFrame)
        return {};

    const DerivedFileShape shape{formatOf(source), static_cast<std::uint64_t>(frameCount),
                                 derivedSampler(source, derivation)};
    const std::string derivedPath = derivedSamplePath(source.path, derivation.ending);
    if (derivedFileIsCurrent(derivedPath, source.path, shape))
        return derivedPath;
    const bool written = writeDerivedFile(derivedPath, shape, [&source, &derivation](WavWriter& writer) {
        return writePieces(source, derivation.pieces, writer);
    });
    return written ? derivedPath : std::string();
}

} // namespace

std::int64_t wavLength(const std::string& path) {
    const std::unique_ptr<Source> source = openSource(path);
    if (!source)
        return -1;
    return source->length() + (source->hasLoop() ? 0 : framesAddedWithoutLoop);
}

std::string unwrapLoop(bool playBothLoopPoints, const std::string& path, bool flip, std::int64_t loopStart,
                       std::int64_t loopEnd) {
    const std::unique_ptr<Source> source = openSource(path);
    if (!source)
        return {};
    const std::optional<LoopPoints> loop = resolveLoop(*source, playBothLoopPoints, loopStart, loopEnd);
    if (!loop || loop->start < 0 || loop->end < loop->start || loop->end >= source->length())
        return {};
    const std::int64_t leadIn = std::min(loop->start, maxLeadInFrames);
    const std::int64_t loopFrames = loop->end - loop->start;

    Derivation derivation;
    derivation.ending = unwrappedEnding;
    derivation.pieces = {copyOf(0, loop->end + 1),
                         {Piece::Kind::Reversed, loop->start - leadIn, loopFrames + leadIn, flip}};
    derivation.loopStart = loop->start;
    derivation.loopEnd = 2 * loop->end - loop->start;
    return produce(*source, derivation);
}

std::string extendLoop(bool playBothLoopPoints, const std::string& path, std::int64_t loopStart,
                       std::int64_t loopEnd) {
    const std::unique_ptr<Source> source = openSource(path);
    if (!source)
        return {};
    const std::optional<LoopPoints> loop = resolveLoop(*source, playBothLoopPoints, loopStart, loopEnd);
    // A loop of no frames has nothing to repeat; only frames before the loop end are read.
    if (!loop || loop->start < 0 || loop->end <= loop->start || loop->end > source->length())
        return {};
    const std::int64_t loopFrames = loop->end - loop->start;
    const std::int64_t repeats = shortestLoopFrames / loopFrames;

    Derivation derivation;
    derivation.ending = extendedEnding;
    derivation.pieces.push_back(copyOf(0, loop->end));
    for (std::int64_t copy = 0; copy <= repeats; ++copy)
        derivation.pieces.push_back(copyOf(loop->start, loopFrames));
    derivation.loopStart = loop->start;
    derivation.loopEnd = loop->end + repeats * loopFrames;
    return produce(*source, derivation);
}

std::string zeroPad(const std::string& path, std::int64_t endFrame) {
    const std::unique_ptr<Source> source = openSource(path);
    if (!source)
        return {};
    const std::int64_t length = source->length();
    if (!source->hasLoop() && endFrame >= length - 1 && endFrame <= length + zeroPadFramesPastEnd)
        return path;
    if (endFrame < 0) {
        if (!source->hasLoop())
            return {};
        endFrame = source->sampler->loops.front().end;
    }
    if (endFrame > length)
        return {};

    Derivation derivation;
    derivation.ending = zeroPaddedEnding;
    derivation.pieces = {copyOf(0, endFrame), {Piece::Kind::Silence, 0, silentLoopFrames, false}};
    derivation.loopStart = endFrame;
    derivation.loopEnd = endFrame + silentLoopFrames - 1;
    return produce(*source, derivation);
}

std::string derivedSamplePath(const std::string& source, std::string_view ending) {
    std::string dotted(".");
    dotted += ending;
    return withExtension(source, dotted);
}

} // namespace vtb

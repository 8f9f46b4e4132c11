/*
 * Wraps a WAV file for streaming. The constructor checks that the bytes start like WAV and opens a
 * libsndfile reader over them. It rejects anything but a WAV, WAVEX or RF64 container with an
 * integer or float encoding, leaving a null state that makes every accessor answer zero, false or
 * nothing. seek(), read() and readStored() share one decoder position: read() gives each channel
 * as left-justified 32-bit integers, while readStored() rebuilds the bytes as a data chunk stores
 * them. For plain 16-, 24- or 32-bit PCM the constructor also finds the data chunk and checks its
 * first frame against the decoder, after which readPcm() reads frames straight from the byte
 * source.
 */
#include "sample/SamplePartFrames.h"

#include "sample/ByteSource.h"
#include "sample/WavChunks.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vtb {

namespace {

bool isWavContainer(int format) {
    // Only the major type decides here: the subtype bits are masked off, so any encoding passes
    // this test and is judged by encodingOf.
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

enum class Encoding { Unsupported, Integer, Float };

// Sorts the subtype by how read() must fetch it: the five integer PCM widths through sf_readf_int,
// the two float widths through doubles. Any other subtype makes the constructor reject the file.
Encoding encodingOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return Encoding::Integer;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return Encoding::Float;
    default:
        return Encoding::Unsupported;
    }
}


// Appends the low `byteCount` bytes of `bits`, least significant first.
void putLittleEndian(std::uint8_t*& out, std::uint64_t bits, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        *out++ = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::unique_ptr<ByteSource> openFile(const std::string& path) {
    auto file = std::make_unique<FileByteSource>(path);
    if (!file->valid())
        return nullptr;
    return file;
}

// Maps a float sample onto the int32 scale that read() uses for integer data. NaN becomes 0 and
// values outside [-1, 1] are clamped before scaling, so the product always fits. lround rounds
// halves away from zero: 0.5 gives 1073741823.5 and then 1073741824, and -1.0 gives -2147483647,
// never INT32_MIN.
std::int32_t floatToFrame(double value) {
    const double clamped = std::clamp(std::isnan(value) ? 0.0 : value, -1.0, 1.0);
    return static_cast<std::int32_t>(std::lround(clamped * 2147483647.0));
}

} // namespace

// Bits per stored sample of a libsndfile encoding; 0 for an encoding the frames cannot be read from.
int bitsOfSndfileEncoding(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 32;
    case SF_FORMAT_DOUBLE: return 64;
    default: return 0;
    }
}

// Everything an open stream needs; a null State is how the stream marks itself invalid.
struct SampleFrameStream::State {
    explicit State(std::unique_ptr<ByteSource> bytes) : source(std::move(bytes)) {}
    std::unique_ptr<ByteSource> source;
    // Built over *source in the constructor; declared after source, so it is destroyed before the
    // bytes it reads.
    std::unique_ptr<SoundFileReader> reader;
    Encoding encoding = Encoding::Unsupported;
    int bitsPerSample = 0;
    // Scratch interleaved buffers, resized to count times channels by read() and readStored() and
    // kept between calls.
    std::vector<int> integers;
    std::vector<float> singles;
    std::vector<double> reals;
    // Set only by findPlainPcm once its check passes; readPcm refuses to read while it is empty.
    std::optional<PcmLayout> pcm;
    // Byte offset of the data chunk body in source, where readPcm's frame 0 starts.
    std::uint64_t pcmDataOffset = 0;

    void findPlainPcm(const SF_INFO& info);
};

// The layout and data offset of plain signed PCM, checked against what the decoder sees: the same
// number of frames, and the same first frame.
void SampleFrameStream::State::findPlainPcm(const SF_INFO& info) {
    const int bits = bitsPerSample;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // 8-bit WAV data is unsigned offset binary and float data is not integer, so only the signed
    // widths can be copied raw.
    if (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_24 && subtype != SF_FORMAT_PCM_32)
        return;
    const std::optional<ChunkPlace> data = findWavChunk(*source, "data");
    if (!data)
        return;
    const PcmLayout layout{bits / 8, info.channels};
    // Integer division lets a trailing partial frame pass: with a frameBytes() of 6, a chunk
    // holding 600 or 605 bytes both match 100 frames. Zero frames leave nothing to compare, so no
    // layout is set.
    if (info.frames == 0 || data->held / layout.frameBytes() != static_cast<std::uint64_t>(info.frames))
        return;
    std::vector<std::uint8_t> stored(layout.frameBytes());
    std::vector<int> decoded(static_cast<std::size_t>(info.channels));
    // Reads the first stored frame raw and the first decoded frame, then rewinds the decoder to
    // frame 0 so the stream still starts at the beginning. Any short read or failed seek leaves
    // pcm empty.
    if (source->readAt(data->body, stored.data(), stored.size()) != stored.size() ||
        sf_readf_int(reader->handle(), decoded.data(), 1) != 1 ||
        sf_seek(reader->handle(), 0, SEEK_SET) != 0)
        return;
    // The decoder gives each sample left-justified in 32 bits.
    for (std::size_t sample = 0; sample < decoded.size(); ++sample) {
        std::uint32_t value = 0;
        // Places byte b of a little-endian sample at the top of 32 bits: for 16-bit, bytes 0x34
        // 0x12 shift by 16 and 24 to give 0x12340000.
        for (int b = 0; b < layout.bytesPerSample; ++b)
            value |= static_cast<std::uint32_t>(stored[sample * static_cast<std::size_t>(layout.bytesPerSample) +
                                                       static_cast<std::size_t>(b)])
                     << (8 * (4 - layout.bytesPerSample + b));
        // Any difference (another byte order, offset or padding) means raw bytes would not match
        // the decoder, so no layout is set.
        if (value != static_cast<std::uint32_t>(decoded[sample]))
            return;
    }
    pcm = layout;
    pcmDataOffset = data->body;
}

SampleFrameStream::SampleFrameStream(const std::string& path) : SampleFrameStream(openFile(path)) {}

SampleFrameStream::SampleFrameStream(std::unique_ptr<ByteSource> source)
    : state_(std::make_unique<State>(std::move(source))) {
    // Resetting state_ makes valid() false; no reader is built for bytes that do not start like
    // WAV.
    if (!state_->source || !startsLikeWav(*state_->source)) {
        state_.reset();
        return;
    }
    state_->reader = std::make_unique<SoundFileReader>(*state_->source);
    if (!state_->reader->valid()) {
        state_.reset();
        return;
    }
    const SF_INFO& info = state_->reader->info();
    state_->encoding = encodingOf(info.format);
    state_->bitsPerSample = bitsOfSndfileEncoding(info.format);
    // The container, the encoding and the basic format values must all be usable; otherwise the
    // stream is left invalid.
    if (!isWavContainer(info.format) || state_->encoding == Encoding::Unsupported || info.channels < 1 ||
        info.samplerate <= 0 || info.frames < 0) {
        state_.reset();
        return;
    }
    // Runs last, once the reader and bitsPerSample are set, since the check decodes one frame and
    // uses the width.
    state_->findPlainPcm(info);
}

std::optional<PcmLayout> SampleFrameStream::pcmLayout() const {
    return state_ ? state_->pcm : std::nullopt;
}

std::size_t SampleFrameStream::readPcm(std::int64_t firstFrame, std::size_t count, ByteBuffer& bytes) {
    // An invalid stream, a non-plain encoding or a start outside [0, frames()) gives an empty
    // buffer and 0.
    if (!state_ || !state_->pcm || firstFrame < 0 || firstFrame >= frames()) {
        bytes.clear();
        return 0;
    }
    const std::size_t frameBytes = state_->pcm->frameBytes();
    // Caps the request at the frames left: with 1000 frames, firstFrame 990 and count 64, 10
    // frames are read.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), frames() - firstFrame));
    bytes.resize(wanted * frameBytes);
    // Reads at an absolute byte offset from the source rather than through the decoder, so no
    // seek() is needed first.
    const std::size_t got = state_->source->readAt(state_->pcmDataOffset + static_cast<std::uint64_t>(firstFrame) * frameBytes,
                                                  bytes.data(), bytes.size());
    // A short read is trimmed to whole frames, and the count returned matches the bytes kept.
    bytes.resize(got / frameBytes * frameBytes);
    return got / frameBytes;
}

SampleFrameStream::~SampleFrameStream() = default;

bool SampleFrameStream::valid() const {
    return state_ != nullptr;
}

int SampleFrameStream::channels() const {
    return state_ ? state_->reader->info().channels : 0;
}

std::int64_t SampleFrameStream::frames() const {
    return state_ ? state_->reader->info().frames : 0;
}

int SampleFrameStream::sampleRate() const {
    return state_ ? state_->reader->info().samplerate : 0;
}

int SampleFrameStream::bitsPerSample() const {
    return state_ ? state_->bitsPerSample : 0;
}

bool SampleFrameStream::isFloat() const {
    return state_ && state_->encoding == Encoding::Float;
}

bool SampleFrameStream::seek(std::int64_t frame) {
    if (!state_ || frame < 0 || frame > frames())
        return false;
    // frame may equal frames(), the end of the data. sf_seek returns the new frame offset, so
    // success means the decoder reached exactly that frame.
    return sf_seek(state_->reader->handle(), frame, SEEK_SET) == frame;
}

std::size_t SampleFrameStream::read(std::size_t count,
                                    std::vector<std::vector<std::int32_t>>& channelFrames) {
    const auto channelCount = static_cast<std::size_t>(channels());
    // The output is shaped and emptied before any check. An invalid stream (zero channels) leaves
    // an empty vector, and a failed read leaves empty channel buffers.
    channelFrames.resize(channelCount);
    for (auto& channel : channelFrames)
        channel.clear();
    if (!state_ || count == 0)
        return 0;
    sf_count_t got = 0;
    if (state_->encoding == Encoding::Integer) {
        state_->integers.resize(count * channelCount);
        // libsndfile gives integer samples left-justified in 32 bits whatever their stored width,
        // so they are passed on unchanged.
        got = sf_readf_int(state_->reader->handle(), state_->integers.data(), static_cast<sf_count_t>(count));
    } else {
        // Float data of either width comes as doubles and is scaled by floatToFrame.
        state_->reals.resize(count * channelCount);
        got = sf_readf_double(state_->reader->handle(), state_->reals.data(), static_cast<sf_count_t>(count));
    }
    // A count of 0 or less ends the read with the channel buffers left empty.
    if (got <= 0)
        return 0;
    const auto frameCount = static_cast<std::size_t>(got);
    for (std::size_t channel = 0; channel < channelCount; ++channel) {
        std::vector<std::int32_t>& out = channelFrames[channel];
        out.resize(frameCount);
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            // Deinterleaves the samples: with two channels, frame 3 of the right channel sits at 3
            // * 2 + 1 = 7.
            const std::size_t at = frame * channelCount + channel;
            out[frame] = state_->encoding == Encoding::Integer ? state_->integers[at]
                                                               : floatToFrame(state_->reals[at]);
        }
    }
    return frameCount;
}

std::size_t SampleFrameStream::readStored(std::size_t count, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!state_ || count == 0)
        return 0;
    const auto channelCount = static_cast<std::size_t>(channels());
    const int bits = state_->bitsPerSample;
    // bits is 8, 16, 24, 32 or 64 here, since the constructor rejects any encoding that gives 0.
    const int bytesPerSample = bits / 8;
    SNDFILE* handle = state_->reader->handle();
    sf_count_t got = 0;
    // Integer samples come from libsndfile left-justified in 32 bits and go back to their stored width
    // unchanged; float samples are read in their own width, so no value is converted.
    if (state_->encoding == Encoding::Integer) {
        state_->integers.resize(count * channelCount);
        got = sf_readf_int(handle, state_->integers.data(), static_cast<sf_count_t>(count));
    } else if (bits == 32) {
        state_->singles.resize(count * channelCount);
        got = sf_readf_float(handle, state_->singles.data(), static_cast<sf_count_t>(count));
    } else {
        state_->reals.resize(count * channelCount);
        got = sf_readf_double(handle, state_->reals.data(), static_cast<sf_count_t>(count));
    }
    if (got <= 0)
        return 0;
    const std::size_t samples = static_cast<std::size_t>(got) * channelCount;
    bytes.resize(samples * static_cast<std::size_t>(bytesPerSample));
    std::uint8_t* out = bytes.data();
    for (std::size_t i = 0; i < samples; ++i) {
        if (state_->encoding == Encoding::Integer) {
            // For widths other than 8, the sample shifts back down: a 24-bit 0x12345600 becomes
            // 0x123456 and is written as 56 34 12.
            const auto value = static_cast<std::uint32_t>(state_->integers[i]);
            // 8-bit WAV stores unsigned samples: the top byte is taken and its sign bit flipped,
            // so -128 (0x80000000) becomes 0x00 and 0 becomes 0x80.
            if (bits == 8)
                *out++ = static_cast<std::uint8_t>((value >> 24) ^ 0x80u); // offset binary
            else
                putLittleEndian(out, value >> (32 - bits), bytesPerSample);
        } else if (bits == 32) {
            std::uint32_t value = 0;
            // The float's bit pattern is copied rather than its value converted, then written
            // little-endian.
            std::memcpy(&value, &state_->singles[i], sizeof value);
            putLittleEndian(out, value, 4);
        } else {
            std::uint64_t value = 0;
            std::memcpy(&value, &state_->reals[i], sizeof value);
            putLittleEndian(out, value, 8);
        }
    }
    // Returns frames, not bytes; bytes holds frames times channels times bytesPerSample.
    return static_cast<std::size_t>(got);
}

} // namespace vtb

/*
 * Streams a WAV file to a sink. The RIFF header, a 16-byte fmt chunk and the data chunk header go
 * first, then the frames, then a pad byte and an optional smpl chunk after the data. The
 * constructor computes every size up front and sets valid_ only when all of them fit 32 bits.
 * Calls must come in order: writeHeader once, writeFrames until exactly frameCount frames are out,
 * then finish. A sink failure sets failed_, after which no further bytes reach the sink and each
 * later call returns false.
 */
#include "sample/WavWriter.h"

#include <limits>
#include <string_view>
#include <utility>

namespace vtb {

namespace {

constexpr std::uint64_t chunkHeaderSize = 8;
constexpr std::uint64_t formatChunkSize = 16;
constexpr std::uint64_t riffFormType = 4; // "WAVE"
// The largest value a 32-bit RIFF size field can hold.
constexpr std::uint64_t maxChunkSize = std::numeric_limits<std::uint32_t>::max();

void putTag(std::string& out, std::string_view tag) {
    out.append(tag);
}

void putU16LE(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32LE(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint64_t samplerChunkSize(const std::optional<WavSampler>& sampler) {
    // 36 bytes of header plus 24 per loop record, not counting the 8-byte chunk header; 0 without
    // a sampler.
    return sampler ? wavSamplerHeaderSize + wavSamplerLoopSize * sampler->loops.size() : 0;
}

std::string samplerChunk(const WavSampler& sampler) {
    std::string out;
    putTag(out, "smpl");
    putU32LE(out, static_cast<std::uint32_t>(samplerChunkSize(sampler)));
    putU32LE(out, sampler.manufacturer);
    putU32LE(out, sampler.product);
    putU32LE(out, sampler.samplePeriod);
    putU32LE(out, sampler.unityNote);
    putU32LE(out, sampler.pitchFraction);
    putU32LE(out, sampler.smpteFormat);
    putU32LE(out, sampler.smpteOffset);
    putU32LE(out, static_cast<std::uint32_t>(sampler.loops.size()));
    putU32LE(out, 0); // no sampler-specific data
    for (const WavSamplerLoop& loop : sampler.loops) {
        putU32LE(out, loop.identifier);
        putU32LE(out, loop.type);
        putU32LE(out, loop.start);
        putU32LE(out, loop.end);
        putU32LE(out, loop.fraction);
        putU32LE(out, loop.playCount);
    }
    return out;
}

} // namespace

WavWriter::WavWriter(Sink sink, const WavDataFormat& format, std::uint64_t frameCount,
                     const std::optional<WavSampler>& sampler)
    : sink_(std::move(sink)), format_(format), frameCount_(frameCount), sampler_(sampler) {
    const std::uint64_t bytesPerFrame = format.bytesPerFrame();
    // The byte rate is written as a 32-bit field and must fit too; e.g. 48000 Hz stereo 16-bit
    // gives 192000.
    if (bytesPerFrame == 0 || static_cast<std::uint64_t>(format.sampleRate) * bytesPerFrame > maxChunkSize)
        return;
    if (sampler && sampler->loops.size() > maxWavSamplerLoops)
        return;
    // Dividing instead of multiplying keeps this check itself from overflowing.
    if (frameCount > maxChunkSize / bytesPerFrame)
        return;
    dataBytes_ = frameCount * bytesPerFrame;
    const std::uint64_t sampler64 = samplerChunkSize(sampler);
    // The RIFF size counts everything after its own 8-byte header: 3 mono 16-bit frames give 4 + 8
    // + 16 + 8 + 6 = 42, and a one-loop sampler adds 8 + 60, bringing it to 110.
    riffSize_ = riffFormType + chunkHeaderSize + formatChunkSize + chunkHeaderSize + dataBytes_ +
                (dataBytes_ & 1u) + (sampler ? chunkHeaderSize + sampler64 : 0);
    valid_ = riffSize_ <= maxChunkSize;
}

bool WavWriter::put(const std::string& bytes) {
    // Once the writer has failed, the sink is never called again.
    if (failed_ || !sink_(bytes.data(), bytes.size()))
        failed_ = true;
    return !failed_;
}

bool WavWriter::writeHeader() {
    if (!valid_ || headerWritten_ || failed_)
        return false;
    // Set before the write, so a failed header cannot be retried.
    headerWritten_ = true;
    const std::uint32_t bytesPerFrame = format_.bytesPerFrame();
    std::string header;
    putTag(header, "RIFF");
    putU32LE(header, static_cast<std::uint32_t>(riffSize_));
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    putU32LE(header, static_cast<std::uint32_t>(formatChunkSize));
    putU16LE(header, format_.formatTag);
    putU16LE(header, format_.channels);
    putU32LE(header, format_.sampleRate);
    putU32LE(header, format_.sampleRate * bytesPerFrame);        // byte rate
    putU16LE(header, static_cast<std::uint16_t>(bytesPerFrame)); // block align
    putU16LE(header, format_.bitsPerSample);
    putTag(header, "data");
    putU32LE(header, static_cast<std::uint32_t>(dataBytes_));
    return put(header);
}

bool WavWriter::writeFrames(const void* bytes, std::uint64_t frames) {
    // The subtraction form avoids overflow; writing more frames than announced marks the writer
    // failed.
    if (!headerWritten_ || failed_ || frames > frameCount_ - framesWritten_) {
        failed_ = true;
        return false;
    }
    const std::uint64_t count = frames * format_.bytesPerFrame();
    // Zero frames skip the sink but still succeed.
    if (count > 0 && !sink_(static_cast<const char*>(bytes), static_cast<std::size_t>(count)))
        failed_ = true;
    framesWritten_ += frames;
    return !failed_;
}

bool WavWriter::finish() {
    if (!headerWritten_ || failed_ || framesWritten_ != frameCount_)
        return false;
    std::string trailer;
    // A data chunk with an odd byte count, e.g. 3 frames of 8-bit mono, needs one pad byte, which
    // riffSize_ already counts.
    if (dataBytes_ & 1u)
        trailer.push_back('\0');
    if (sampler_)
        trailer += samplerChunk(*sampler_);
    // Without a pad byte or a sampler, nothing is sent and success is reported.
    return trailer.empty() || put(trailer);
}

} // namespace vtb

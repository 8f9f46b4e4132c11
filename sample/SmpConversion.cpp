/*
 * Turns the bytes of a .SMP file into a mono 16-bit PCM WAV file with a sampler chunk.
 * smpLayoutProblem checks that the declared sample count fits the byte count. writeSmpAsWav reads
 * the trailer fields after the samples and streams the header, the samples and the sampler chunk
 * through a WavWriter. convertSmpToWav adds path checks, a whole-file read and a file sink, and
 * removes its output when any write fails.
 */
#include "sample/SmpConversion.h"

#include "platform/FileQueries.h"
#include "platform/LittleEndian.h"
#include "platform/Paths.h"
#include "sample/WavWriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string_view>

namespace vtb {

namespace {

// Layout of a ".SMP" file: a header, the 16-bit samples, then a trailer.
constexpr std::size_t smpCountOffset = 112;
// The sample count is a 32-bit little-endian value just before the samples, and the trailer
// follows the samples at 2 bytes per sample.
constexpr std::size_t smpSamplesOffset = 116;
constexpr std::size_t smpTrailerSize = 215;
// Offsets inside the trailer.
constexpr std::size_t trailerLoopStart = 2;
constexpr std::size_t trailerLoopEnd = 6;
constexpr std::size_t trailerLoopMode = 10;
constexpr std::size_t trailerUnityNote = 202;
constexpr std::size_t trailerSampleRate = 203;

// Stored rates above this, and 0, are replaced by replacementSampleRate.
constexpr std::uint32_t highestSampleRate = 200000;
constexpr std::uint32_t replacementSampleRate = 48000;
// Samples handed to the writer in each call.
constexpr std::size_t samplesPerBlock = 8192;

bool endsWithSmp(std::string_view path) {
    return path.size() >= 4 && equalsIgnoringCase(path.substr(path.size() - 4), ".SMP");
}

} // namespace

std::string smpLayoutProblem(std::string_view smp) {
    if (smp.size() < smpSamplesOffset)
        return fmt::format("it holds {} bytes, fewer than its header of {}", smp.size(), smpSamplesOffset);
    // The count is widened to 64 bits so the required size cannot overflow. For example, 1000
    // bytes claiming 400 samples need 116 + 800 + 215 = 1131 bytes, and they hold (1000 - 116 -
    // 215) / 2 = 334 samples.
    const std::uint64_t sampleCount =
        getU32LE(reinterpret_cast<const unsigned char*>(smp.data()) + smpCountOffset);
    if (smp.size() >= smpSamplesOffset + 2 * sampleCount + smpTrailerSize)
        return {};
    // The held count is 0 when the bytes cannot hold even the header and the trailer.
    const std::size_t held = smp.size() >= smpSamplesOffset + smpTrailerSize
                                 ? (smp.size() - smpSamplesOffset - smpTrailerSize) / 2
                                 : 0;
    return fmt::format("it claims {} samples but holds {}", sampleCount, held);
}

bool writeSmpAsWav(std::string_view smp, const WavWriter::Sink& sink) {
    // Checked first, so the trailer offsets below lie inside the bytes.
    if (!smpLayoutProblem(smp).empty())
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(smp.data());
    const std::uint64_t sampleCount = getU32LE(bytes + smpCountOffset);
    const std::uint64_t dataBytes = 2 * sampleCount;
    const unsigned char* trailer = bytes + smpSamplesOffset + dataBytes;
    const std::uint32_t loopStart = getU32LE(trailer + trailerLoopStart);
    const std::uint32_t loopEnd = getU32LE(trailer + trailerLoopEnd);
    const std::uint8_t loopMode = trailer[trailerLoopMode];
    const std::uint8_t unityNote = trailer[trailerUnityNote];
    std::uint32_t sampleRate = getU32LE(trailer + trailerSampleRate);
    // A rate of 0 would leave the sample period undefined: it is treated like an out-of-range rate.
    if (sampleRate > highestSampleRate || sampleRate == 0)
        sampleRate = replacementSampleRate;

    WavSampler sampler;
    // Rounded nanoseconds per frame, e.g. 44100 Hz gives 22676.
    sampler.samplePeriod = static_cast<std::uint32_t>(1e9 / sampleRate + 0.5); // nanoseconds
    sampler.unityNote = unityNote;
    // A loop mode of 0 means no loop record. Otherwise the mode minus one becomes the WAV loop
    // type, and the stored start and end each move one frame inward, e.g. 10 and 500 become 11 and
    // 499.
    if (loopMode != 0) {
        WavSamplerLoop loop;
        loop.type = static_cast<std::uint32_t>(loopMode - 1);
        loop.start = loopStart + 1;
        loop.end = loopEnd - 1;
        sampler.loops.push_back(loop);
    }

    WavWriter writer(sink, WavDataFormat{wavFormatPcm, 1, sampleRate, 16}, sampleCount, sampler);
    if (!writer.valid())
        return false;
    bool written = writer.writeHeader();
    const char* samples = smp.data() + smpSamplesOffset;
    // Stops at the first failed block, and finish is then skipped, so the failure is reported
    // without writing the sampler chunk.
    for (std::uint64_t done = 0; done < sampleCount && written;) {
        const std::uint64_t block = std::min<std::uint64_t>(samplesPerBlock, sampleCount - done);
        written = writer.writeFrames(samples + 2 * done, block);
        done += block;
    }
    return written && writer.finish();
}

SmpConversion convertSmpToWav(const std::string& path) {
    if (path.empty() || isDirectory(path) || !endsWithSmp(path))
        return {0, "it is not a .SMP file"};
    // Drops the last three characters and keeps the dot: "B.SMP" becomes "B.wav".
    const std::string wavPath = path.substr(0, path.size() - 3) + "wav";
    // Anything already at that path, file or not, counts as done and is left untouched.
    if (pathKind(wavPath) != PathKind::Missing)
        return {2, {}};

    const std::optional<std::string> input = readWholeFile(path);
    if (!input)
        return {0, "the file cannot be opened"};
    if (std::string problem = smpLayoutProblem(*input); !problem.empty())
        return {0, std::move(problem)};
    std::ofstream output(wavPath, std::ios::binary | std::ios::trunc);
    // If the stream did not open, no conversion is attempted; the sink reports the stream state
    // after every write.
    const bool written = output && writeSmpAsWav(*input, [&output](const char* bytes, std::size_t count) {
                             output.write(bytes, static_cast<std::streamsize>(count));
                             return static_cast<bool>(output);
                         });
    // Closing flushes the stream, so the check after it also catches a failed final write, and any
    // partial file is then deleted.
    output.close();
    if (!written || !output) {
        (void)deleteFileIfPresent(wavPath);
        return {0, "its WAV file '" + wavPath + "' cannot be written"};
    }
    return {1, {}};
}

} // namespace vtb

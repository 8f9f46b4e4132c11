#include "sample/SmpConversion.h"

#include "platform/FileQueries.h"
#include "platform/LittleEndian.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

namespace vtb {

namespace {

// Layout of a ".SMP" file: a header, the 16-bit samples, then a trailer.
constexpr std::size_t smpCountOffset = 112;
constexpr std::size_t smpSamplesOffset = 116;
constexpr std::size_t smpTrailerSize = 215;
// Offsets inside the trailer.
constexpr std::size_t trailerLoopStart = 2;
constexpr std::size_t trailerLoopEnd = 6;
constexpr std::size_t trailerLoopMode = 10;
constexpr std::size_t trailerUnityNote = 202;
constexpr std::size_t trailerSampleRate = 203;

constexpr std::uint32_t highestSampleRate = 200000;
constexpr std::uint32_t replacementSampleRate = 48000;
constexpr std::size_t samplesPerBlock = 8192;

void putTag(std::string& out, std::string_view tag) { out.append(tag); }

void putU16LE(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putU32LE(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

bool endsWithSmp(std::string_view path) {
    return path.size() >= 4 && equalsIgnoringCase(path.substr(path.size() - 4), ".SMP");
}

} // namespace

int convertSmpToWav(const std::string& path) {
    if (path.empty() || isDirectory(path) || !endsWithSmp(path))
        return 0;
    const std::string wavPath = path.substr(0, path.size() - 3) + "wav";
    if (pathKind(wavPath) != PathKind::Missing)
        return 2;

    const std::optional<std::string> input = readWholeFile(path);
    if (!input || input->size() < smpSamplesOffset)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input->data());
    const std::uint64_t sampleCount = getU32LE(bytes + smpCountOffset);
    const std::uint64_t dataBytes = 2 * sampleCount;
    if (input->size() < smpSamplesOffset + dataBytes + smpTrailerSize)
        return 0;
    const unsigned char* trailer = bytes + smpSamplesOffset + dataBytes;
    const std::uint32_t loopStart = getU32LE(trailer + trailerLoopStart);
    const std::uint32_t loopEnd = getU32LE(trailer + trailerLoopEnd);
    const std::uint8_t loopMode = trailer[trailerLoopMode];
    const std::uint8_t unityNote = trailer[trailerUnityNote];
    std::uint32_t sampleRate = getU32LE(trailer + trailerSampleRate);
    // A rate of 0 would leave the sample period undefined: it is treated like an out-of-range rate.
    if (sampleRate > highestSampleRate || sampleRate == 0)
        sampleRate = replacementSampleRate;

    const bool looped = loopMode != 0;
    std::string header;
    putTag(header, "RIFF");
    putU32LE(header, static_cast<std::uint32_t>(dataBytes + (looped ? 104 : 80)));
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    putU32LE(header, 16);
    putU16LE(header, 1); // PCM
    putU16LE(header, 1); // mono
    putU32LE(header, sampleRate);
    putU32LE(header, 2 * sampleRate);
    putU16LE(header, 2);  // block align
    putU16LE(header, 16); // bits per sample
    putTag(header, "data");
    putU32LE(header, static_cast<std::uint32_t>(dataBytes));

    std::string sampler;
    putTag(sampler, "smpl");
    putU32LE(sampler, looped ? 60 : 36);
    putU32LE(sampler, 0); // manufacturer
    putU32LE(sampler, 0); // product
    putU32LE(sampler, static_cast<std::uint32_t>(1e9 / sampleRate + 0.5)); // sample period in ns
    putU32LE(sampler, unityNote);
    putU32LE(sampler, 0); // pitch fraction
    putU32LE(sampler, 0); // SMPTE format
    putU32LE(sampler, 0); // SMPTE offset
    putU32LE(sampler, looped ? 1 : 0);
    putU32LE(sampler, 0); // sampler data
    if (looped) {
        putU32LE(sampler, 0); // cue point id
        putU32LE(sampler, static_cast<std::uint32_t>(loopMode - 1));
        putU32LE(sampler, loopStart + 1);
        putU32LE(sampler, loopEnd - 1);
        putU32LE(sampler, 0); // fraction
        putU32LE(sampler, 0); // play count
    }

    std::ofstream output(wavPath, std::ios::binary | std::ios::trunc);
    if (!output)
        return 0;
    output.write(header.data(), static_cast<std::streamsize>(header.size()));
    const char* samples = input->data() + smpSamplesOffset;
    for (std::uint64_t done = 0; done < sampleCount && output;) {
        const std::uint64_t block = std::min<std::uint64_t>(samplesPerBlock, sampleCount - done);
        output.write(samples + 2 * done, static_cast<std::streamsize>(2 * block));
        done += block;
    }
    output.write(sampler.data(), static_cast<std::streamsize>(sampler.size()));
    output.close();
    if (!output) {
        (void)deleteFileIfPresent(wavPath);
        return 0;
    }
    return 1;
}

} // namespace vtb

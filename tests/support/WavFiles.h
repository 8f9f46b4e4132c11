#pragma once
// WAV files for tests, laid out byte by byte so that every header field and every sample byte is the
// one the test asks for: RIFF chunks, the format chunk, PCM data of 8, 16, 24 or 32 bits, float data,
// and the sampler ("smpl") chunk. Tests write the returned bytes with ScratchDirectory::write, and can
// look up a chunk of a file the library wrote.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtb::test {

inline void putU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A chunk with its tag and size; an odd-sized body is followed by the pad byte.
inline std::string riffChunk(const char* tag, const std::string& body) {
    std::string out(tag, 4);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    if (body.size() % 2)
        out.push_back('\0');
    return out;
}

struct WavFormat {
    std::uint16_t formatTag = 1; // 1 PCM, 3 IEEE float
    std::uint16_t channels = 1;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t sampleRate = 44100;
};

// A WAV file of `format` whose data chunk holds `sampleBytes` as given, followed by `extraChunks`.
inline std::string wavFile(const WavFormat& format, const std::string& sampleBytes,
                           const std::string& extraChunks = {}) {
    const auto bytesPerFrame = static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
    std::string formatBody;
    putU16(formatBody, format.formatTag);
    putU16(formatBody, format.channels);
    putU32(formatBody, format.sampleRate);
    putU32(formatBody, format.sampleRate * bytesPerFrame);
    putU16(formatBody, bytesPerFrame);
    putU16(formatBody, format.bitsPerSample);
    const std::string body =
        "WAVE" + riffChunk("fmt ", formatBody) + riffChunk("data", sampleBytes) + extraChunks;
    std::string out = "RIFF";
    putU32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// Sample values as PCM data bytes: 8 bits are stored offset binary (value + 128), 16, 24 and 32 bits as
// little-endian two's complement (the low bits of each value).
inline std::string pcmBytes(int bitsPerSample, const std::vector<int>& samples) {
    std::string data;
    for (const int sample : samples) {
        if (bitsPerSample == 8) {
            data.push_back(static_cast<char>(sample + 128));
            continue;
        }
        for (int shift = 0; shift < bitsPerSample; shift += 8)
            data.push_back(static_cast<char>((static_cast<unsigned>(sample) >> shift) & 0xFF));
    }
    return data;
}

// 32-bit IEEE float samples as data bytes.
inline std::string floatBytes(const std::vector<float>& samples) {
    std::string data;
    for (const float sample : samples) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &sample, sizeof bits);
        putU32(data, bits);
    }
    return data;
}

// A PCM WAV file holding interleaved sample values of 8, 16, 24 or 32 bits.
inline std::string pcmWav(int channels, int bitsPerSample, const std::vector<int>& samples,
                          std::uint32_t sampleRate = 44100) {
    return wavFile(
        {1, static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bitsPerSample), sampleRate},
        pcmBytes(bitsPerSample, samples));
}

// A mono 16-bit PCM WAV file of `frames` frames of value 0, followed by `extraChunks`.
inline std::string silentPcm16Wav(std::uint32_t frames, const std::string& extraChunks = {},
                                  std::uint32_t sampleRate = 44100) {
    return wavFile({1, 1, 16, sampleRate}, std::string(frames * 2, '\0'), extraChunks);
}

struct SamplerLoop {
    std::uint32_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t fraction = 0;
};

// A "smpl" chunk body with the given unity note, pitch fraction and loops; `declaredLoops` overrides
// the loop count field (a chunk that claims more loops than it holds).
inline std::string samplerBody(std::uint32_t unityNote, std::uint32_t pitchFraction,
                               const std::vector<SamplerLoop>& loops, int declaredLoops = -1) {
    std::string body;
    for (std::uint32_t field :
         {0u, 0u, 22676u, unityNote, pitchFraction, 0u, 0u,
          static_cast<std::uint32_t>(declaredLoops < 0 ? loops.size() : declaredLoops), 0u})
        putU32(body, field);
    for (const SamplerLoop& loop : loops)
        for (std::uint32_t field : {0u, loop.type, loop.start, loop.end, loop.fraction, 0u})
            putU32(body, field);
    return body;
}

// A whole "smpl" chunk with the given loops.
inline std::string samplerChunk(const std::vector<SamplerLoop>& loops, std::uint32_t unityNote = 60,
                                std::uint32_t pitchFraction = 0) {
    return riffChunk("smpl", samplerBody(unityNote, pitchFraction, loops));
}

// The body of the first chunk `tag` at the top level of a RIFF/WAVE file; nothing when there is none.
inline std::optional<std::string> chunkBody(const std::string& wav, std::string_view tag) {
    std::size_t offset = 12;
    while (offset + 8 <= wav.size()) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i)
            size = size << 8 | static_cast<unsigned char>(wav[offset + 4 + static_cast<std::size_t>(i)]);
        if (wav.compare(offset, 4, tag) == 0)
            return wav.substr(offset + 8, size);
        offset += 8 + size + (size & 1u);
    }
    return std::nullopt;
}

} // namespace vtb::test

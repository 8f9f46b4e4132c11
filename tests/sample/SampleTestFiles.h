#pragma once
// Sample files built inside the tests: WAV files laid out byte by byte, and files written through
// libsndfile.

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <string>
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

inline std::string riffChunk(const char* tag, const std::string& body) {
    std::string out(tag, 4);
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    if (body.size() % 2)
        out.push_back('\0');
    return out;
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
    for (std::uint32_t field : {0u, 0u, 22676u, unityNote, pitchFraction, 0u, 0u,
                                static_cast<std::uint32_t>(declaredLoops < 0 ? loops.size() : declaredLoops), 0u})
        putU32(body, field);
    for (const SamplerLoop& loop : loops)
        for (std::uint32_t field : {0u, loop.type, loop.start, loop.end, loop.fraction, 0u})
            putU32(body, field);
    return body;
}

// A mono 16-bit PCM WAV file of `frames` frames of value 0, followed by `extraChunks`.
inline std::string pcm16Wav(std::uint32_t frames, const std::string& extraChunks = {}, std::uint32_t rate = 44100) {
    std::string format;
    putU16(format, 1);
    putU16(format, 1);
    putU32(format, rate);
    putU32(format, rate * 2);
    putU16(format, 2);
    putU16(format, 16);
    const std::string body = "WAVE" + riffChunk("fmt ", format) + riffChunk("data", std::string(frames * 2, '\0')) +
                             extraChunks;
    std::string out = "RIFF";
    putU32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// Writes interleaved frames through libsndfile; an optional instrument chunk and broadcast chunk.
inline bool writeWithSndfile(const std::string& path, int format, int channels, int rate,
                             const std::vector<double>& interleaved, const SF_INSTRUMENT* instrument = nullptr,
                             const SF_BROADCAST_INFO* broadcast = nullptr) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    bool ok = true;
    if (instrument != nullptr)
        ok = sf_command(file, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(instrument), sizeof(SF_INSTRUMENT)) ==
             SF_TRUE;
    if (broadcast != nullptr)
        ok = ok && sf_command(file, SFC_SET_BROADCAST_INFO, const_cast<SF_BROADCAST_INFO*>(broadcast),
                              sizeof(SF_BROADCAST_INFO)) == SF_TRUE;
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    ok = ok && sf_writef_double(file, interleaved.data(), frames) == frames;
    sf_close(file);
    return ok;
}

} // namespace vtb::test

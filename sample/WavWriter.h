#pragma once
// The library's own WAV writer: a RIFF/WAVE file with a 16-byte "fmt " chunk, the "data" chunk and an
// optional sampler ("smpl") chunk after it. Every size is known before the first byte goes out (the
// caller announces the number of frames), so the file is written front to back through any byte sink:
// the legacy ".SMP" conversion and the loop processing's derived samples both write through it.

#include "sample/WavSampler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vtb {

inline constexpr std::uint16_t wavFormatPcm = 1;
inline constexpr std::uint16_t wavFormatFloat = 3;

struct WavDataFormat {
    std::uint16_t formatTag = wavFormatPcm; // integer PCM (8 bits offset binary) or IEEE float
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16; // 8, 16, 24 or 32 for PCM; 32 or 64 for float
    [[nodiscard]] std::uint32_t bytesPerFrame() const {
        return static_cast<std::uint32_t>(channels) * ((bitsPerSample + 7u) / 8u);
    }
};

class WavWriter {
  public:
    // Receives the file's bytes in order; false stops the writing.
    using Sink = std::function<bool(const char* bytes, std::size_t count)>;

    // A writer for a file of `frameCount` frames of `format`, with `sampler` as its "smpl" chunk when
    // given. Nothing is written yet. valid() is false when the format has no channels, no bytes per
    // frame or a byte rate beyond 32 bits, or when the file would not fit the 32-bit RIFF sizes.
    WavWriter(Sink sink, const WavDataFormat& format, std::uint64_t frameCount,
              const std::optional<WavSampler>& sampler);

    [[nodiscard]] bool valid() const { return valid_; }
    // Size of the whole file in bytes (0 when not valid).
    [[nodiscard]] std::uint64_t fileSize() const { return valid_ ? 8 + riffSize_ : 0; }

    // Writes the RIFF header, the format chunk and the data chunk header.
    [[nodiscard]] bool writeHeader();
    // Writes `frames` frames of interleaved sample bytes as the data chunk stores them; false when the
    // sink fails, the header is not written yet, or more frames come than were announced.
    [[nodiscard]] bool writeFrames(const void* bytes, std::uint64_t frames);
    // Writes the pad byte of an odd data chunk and the sampler chunk; false unless exactly the announced
    // number of frames was written before and the sink took every byte.
    [[nodiscard]] bool finish();

  private:
    [[nodiscard]] bool put(const std::string& bytes);

    Sink sink_;
    WavDataFormat format_;
    std::uint64_t frameCount_ = 0;
    std::uint64_t framesWritten_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::uint64_t riffSize_ = 0;
    std::optional<WavSampler> sampler_;
    bool valid_ = false;
    bool headerWritten_ = false;
    bool failed_ = false;
};

} // namespace vtb

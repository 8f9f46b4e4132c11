#pragma once
// Streaming reader of a WAV file's frames for the sample part and the loop processing: the file is opened
// once and read chunk by chunk, so memory stays bounded by the chunk size whatever the length of the
// sample.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteBuffer.h"
#include "sample/PcmWords.h"

namespace vtb {

class ByteSource;

// Bits per stored sample of a libsndfile format's encoding (8, 16, 24, 32 or 64); 0 for an encoding the
// frames cannot be read from.
[[nodiscard]] int bitsOfSndfileEncoding(int format);

class SampleFrameStream {
  public:
    // Opens the file; valid() is false when it cannot be opened or is not a valid WAV file.
    explicit SampleFrameStream(const std::string& path);
    // The same for bytes of any source (nullptr gives an invalid stream).
    explicit SampleFrameStream(std::unique_ptr<ByteSource> source);
    ~SampleFrameStream();
    SampleFrameStream(const SampleFrameStream&) = delete;
    SampleFrameStream& operator=(const SampleFrameStream&) = delete;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] int channels() const;
    // Frames the file declares.
    [[nodiscard]] std::int64_t frames() const;
    [[nodiscard]] int sampleRate() const;
    // Bits of one stored sample: 8, 16, 24 or 32 for integer PCM, 32 or 64 for float.
    [[nodiscard]] int bitsPerSample() const;
    [[nodiscard]] bool isFloat() const;

    // Moves to frame `frame`; false when it lies outside the file.
    [[nodiscard]] bool seek(std::int64_t frame);
    // Reads up to `count` frames as left-justified 32-bit integers, one buffer per channel (each resized
    // to the number read). Float samples are clamped to [-1, 1], scaled by 2147483647 and rounded. Fewer
    // frames come back at the end of the data.
    std::size_t read(std::size_t count, std::vector<std::vector<std::int32_t>>& channelFrames);
    // Reads up to `count` frames exactly as a WAV data chunk of this file's encoding stores them:
    // interleaved, little-endian, 8-bit samples offset binary, float samples as their IEEE bits. `bytes`
    // is resized to the frames read; fewer frames come back at the end of the data.
    std::size_t readStored(std::size_t count, std::vector<std::uint8_t>& bytes);

    // The layout of the frames when the file stores them as plain signed 16-, 24- or 32-bit PCM that can
    // be read as bytes without the decoder (readPcm); nothing for any other encoding, or when the data
    // chunk does not hold exactly the frames the decoder sees.
    [[nodiscard]] std::optional<PcmLayout> pcmLayout() const;
    // Reads the stored bytes of up to `count` frames from `firstFrame` on into `bytes` (resized to the
    // frames read) when pcmLayout() gives a layout; the number of frames read, fewer at the end of the
    // data, 0 when there is no such layout.
    std::size_t readPcm(std::int64_t firstFrame, std::size_t count, ByteBuffer& bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vtb

#pragma once
// Streaming reader of a WAV file's frames for the sample part: the file is opened once and read chunk by
// chunk, so memory stays bounded by the chunk size whatever the length of the sample.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

class SampleFrameStream {
  public:
    // Opens the file; valid() is false when it cannot be opened or is not a valid WAV file.
    explicit SampleFrameStream(const std::string& path);
    ~SampleFrameStream();
    SampleFrameStream(const SampleFrameStream&) = delete;
    SampleFrameStream& operator=(const SampleFrameStream&) = delete;

    [[nodiscard]] bool valid() const;
    [[nodiscard]] int channels() const;
    // Frames the file declares.
    [[nodiscard]] std::int64_t frames() const;

    // Moves to frame `frame`; false when it lies outside the file.
    [[nodiscard]] bool seek(std::int64_t frame);
    // Reads up to `count` frames as left-justified 32-bit integers, one buffer per channel (each resized
    // to the number read). Float samples are clamped to [-1, 1], scaled by 2147483647 and rounded. Fewer
    // frames come back at the end of the data.
    std::size_t read(std::size_t count, std::vector<std::vector<std::int32_t>>& channelFrames);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vtb

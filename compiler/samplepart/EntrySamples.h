#pragma once
// The chip samples of one sample-part entry, a chunk at a time. A file that stores plain PCM is read as
// bytes and converted straight into chip samples: every frame is read once, and the peak that a
// normalised entry needs before its first word is taken from the same bytes, held in memory when they
// fit. Other encodings go through the decoder, which reads a normalised entry twice (peak, then
// conversion).

#include "platform/ByteBuffer.h"
#include "sample/PcmWords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vtb {

class SampleFrameStream;

class EntrySamples {
  public:
    // Frames [first, first + readable) of the stream, converted by `code` (its output width) for one
    // channel; `normalise` applies peak normalisation, `sndb` the SNDB 8-bit format.
    EntrySamples(SampleFrameStream& stream, int code, std::size_t channel, std::int64_t first,
                 std::int64_t readable, bool normalise, bool sndb);

    // The left shift of peak normalisation (0 when it does not apply).
    [[nodiscard]] int bitScaling() const { return shift_; }

    // Converts up to the next `count` frames into chip samples in `output` (16-bit words little-endian,
    // or bytes), resized to them; the number of samples produced, fewer where the file ends.
    std::size_t next(std::size_t count, ByteBuffer& output);

    // Stored bytes of an entry read whole to take its peak; longer entries are read twice.
    static constexpr std::size_t wholeEntryBytes = std::size_t{16} << 20;

  private:
    [[nodiscard]] std::int64_t decodedPeak();
    [[nodiscard]] std::int64_t pcmPeakOfRange();

    SampleFrameStream& stream_;
    int code_;
    std::size_t channel_;
    std::int64_t first_;
    std::int64_t readable_;
    bool sndb_;
    std::optional<PcmLayout> pcm_;
    int shift_ = 0;
    bool positioned_ = false;
    std::int64_t position_ = 0;
    // The stored bytes of the whole range, when read at once for the peak.
    ByteBuffer whole_;
    ByteBuffer stored_;
    // Chip samples converted through the decoder, before they go to the caller's buffer.
    std::vector<std::uint8_t> converted_;
    std::vector<std::vector<std::int32_t>> frames_;
};

} // namespace vtb

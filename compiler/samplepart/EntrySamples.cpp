/*
 * Produces chip samples for one entry's frame range of a SampleFrameStream. When normalising, the
 * constructor first takes the range's peak and turns it into shift_. The peak comes from raw bytes
 * when the stream reports a PCM layout, otherwise from the decoder, after which the decoder is
 * sought back to the range start. next() then hands out chunks and advances position_ through [0,
 * readable_). A PCM range small enough to read at once stays in whole_, and later chunks are cut
 * from it instead of being read again.
 */
#include "compiler/samplepart/EntrySamples.h"

#include "sample/SampleFormatCode.h"
#include "sample/SampleFrames.h"
#include "sample/SamplePartFrames.h"

#include <algorithm>
#include <cstdlib>

namespace vtb {

EntrySamples::EntrySamples(SampleFrameStream& stream, int code, std::size_t channel, std::int64_t first,
                           std::int64_t readable, bool normalise, bool sndb)
    : stream_(stream), code_(code), channel_(channel), first_(first), readable_(std::max<std::int64_t>(readable, 0)),
      sndb_(sndb), pcm_(stream.pcmLayout()) {
    // The peak is taken only for a normalised, non-empty range; otherwise shift_ stays 0.
    if (normalise && readable_ > 0)
        shift_ = peakShift(pcm_ ? pcmPeakOfRange() : decodedPeak());
    // PCM reads address frames by index, so they need no seek. The decoder must be sought back to
    // first_ after decodedPeak read through it. An empty range or a failed seek makes every next()
    // return 0.
    positioned_ = pcm_ || (readable_ > 0 && stream_.seek(first_));
}

std::int64_t EntrySamples::pcmPeakOfRange() {
    const std::size_t frameBytes = pcm_->frameBytes();
    const auto frames = static_cast<std::size_t>(readable_);
    // A range of up to wholeEntryBytes, e.g. 8 Mi mono 16-bit frames, is read once into whole_,
    // which next() later slices.
    if (frames * frameBytes <= wholeEntryBytes) {
        const std::size_t got = stream_.readPcm(first_, frames, whole_);
        return pcmPeak(whole_.data(), got, *pcm_);
    }
    std::int64_t peak = 0;
    // Longer ranges are scanned in 2^18-frame chunks through stored_. A read that returns nothing
    // ends the scan, so the peak covers only the frames read.
    constexpr std::size_t chunkFrames = std::size_t{1} << 18;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t got =
            stream_.readPcm(first_ + static_cast<std::int64_t>(done), std::min(chunkFrames, frames - done), stored_);
        if (got == 0)
            break;
        peak = std::max(peak, pcmPeak(stored_.data(), got, *pcm_));
        done += got;
    }
    return peak;
}

std::int64_t EntrySamples::decodedPeak() {
    std::int64_t peak = 0;
    if (!stream_.seek(first_))
        return peak;
    constexpr std::size_t chunkFrames = 24576;
    for (std::int64_t done = 0; done < readable_;) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(readable_ - done, chunkFrames));
        const std::size_t got = stream_.read(count, frames_);
        if (got == 0)
            break;
        // The peak spans every channel the decoder returns, not only channel_.
        for (const auto& samples : frames_)
            for (const std::int32_t sample : samples)
                peak = std::max<std::int64_t>(peak, std::llabs(static_cast<std::int64_t>(sample)));
        done += static_cast<std::int64_t>(got);
    }
    return peak;
}

std::size_t EntrySamples::next(std::size_t count, ByteBuffer& output) {
    // Remaining frames are clamped to [0, count]; e.g. readable 100, position 90 and count 64 give
    // 10.
    const auto wanted = static_cast<std::size_t>(std::clamp<std::int64_t>(readable_ - position_, 0,
                                                                          static_cast<std::int64_t>(count)));
    if (wanted == 0 || !positioned_) {
        output.clear();
        return 0;
    }
    const bool sixteenBit = (code_ & sampleformat::output16) != 0;
    // Chip words that are the stored bytes are read straight into the output, without a copy between.
    if (pcm_ && sixteenBit && whole_.empty() && pcmWordsAreStored(*pcm_, shift_)) {
        const std::size_t got = stream_.readPcm(first_ + position_, wanted, output);
        position_ += static_cast<std::int64_t>(got);
        return got;
    }
    if (pcm_) {
        const std::uint8_t* stored = nullptr;
        std::size_t got = 0;
        if (!whole_.empty()) {
            const std::size_t start = static_cast<std::size_t>(position_) * pcm_->frameBytes();
            // Limited to the frames whole_ still holds; if the first read returned fewer frames, a
            // start past its end yields 0 frames.
            got = std::min(wanted, (whole_.size() - std::min(start, whole_.size())) / pcm_->frameBytes());
            stored = whole_.data() + start;
        } else {
            got = stream_.readPcm(first_ + position_, wanted, stored_);
            stored = stored_.data();
        }
        // The channel is clamped to the layout's last channel, so channel 1 of a mono file reads
        // channel 0.
        const int channel = static_cast<int>(std::min<std::size_t>(channel_, static_cast<std::size_t>(pcm_->channels - 1)));
        output.resize(got * (sixteenBit ? 2 : 1));
        if (sixteenBit)
            pcmToWordBytes(stored, got, *pcm_, channel, shift_, output.data());
        else
            pcmToSampleBytes(stored, got, *pcm_, channel, shift_, sndb_, output.data());
        position_ += static_cast<std::int64_t>(got);
        return got;
    }
    std::size_t got = stream_.read(wanted, frames_);
    if (got == 0) {
        output.clear();
        return 0;
    }
    std::vector<std::int32_t>& samples = frames_[std::min(channel_, frames_.size() - 1)];
    // Normalisation multiplies by 2^shift_ in 64 bits before narrowing back.
    if (shift_ > 0)
        for (std::int32_t& sample : samples)
            sample = static_cast<std::int32_t>(static_cast<std::int64_t>(sample) * (std::int64_t{1} << shift_));
    // The count becomes the number of chip samples the conversion produced.
    got = convertSampleFrames(samples, converted_, code_, sndb_);
    output.assign(converted_.begin(), converted_.end());
    position_ += static_cast<std::int64_t>(got);
    return got;
}

} // namespace vtb

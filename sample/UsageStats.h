#pragma once
// How the splits of the instruments use a sample: one record per split while an instrument is read,
// one merged copy in each sample-pool record.

namespace vtb {

struct ChannelUsage {
    int firstUsedSample = -1;   // lowest frame any split plays
    int firstLoopedSample = -1; // loop start (rounded) of the splits
    int lastLoopedSample = -1;  // loop end of the splits
    bool consistentStartEnd = true; // all splits agree on loop start and loop end
    int lastUsedSample = -1;    // highest frame any split plays
    double maxPitch = -128.0;   // highest playback pitch shift in semitones
    bool usedIn8bits = false;
    bool usedIn16bits = false;
    bool forwardLoop = false;
    bool alternateLoop = false;
    bool flipLoop = false;

    [[nodiscard]] bool operator==(const ChannelUsage&) const = default;
    [[nodiscard]] bool looped() const { return forwardLoop || alternateLoop || flipLoop; }
};

struct UsageStats {
    ChannelUsage left; // the left or mono channel
    ChannelUsage right;

    [[nodiscard]] bool operator==(const UsageStats&) const = default;
};

// Bits of the result of a usage merge.
inline constexpr int usageUsedInBothWidths = 0x01; // some channel is played as 8-bit and as 16-bit
inline constexpr int usageInconsistentLoop = 0x02; // the splits disagree on a channel's loop points

} // namespace vtb

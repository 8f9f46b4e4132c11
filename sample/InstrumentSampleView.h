#pragma once
// What the sample pool needs to know of an instrument document: its splits that play samples, the
// sample file each names and the "Wave" values that say how the split plays it. The instrument
// document provides it; the pool does not depend on the document's own classes.

#include <string>
#include <string_view>

namespace vtb {

class InstrumentSampleView {
public:
    virtual ~InstrumentSampleView() = default;

    [[nodiscard]] virtual int layerCount() const = 0;
    [[nodiscard]] virtual int splitCount(int layer) const = 0;
    // The split's "Algorithm" text ("Sample" for a sample split).
    [[nodiscard]] virtual std::string splitAlgorithm(int layer, int split) const = 0;
    // The text of an attribute of the split's "Wave" element ("" when absent).
    [[nodiscard]] virtual std::string waveValue(int layer, int split, std::string_view attribute) const = 0;
    // The full path of the split's sample file: its "SamplePath" and "SampleName" joined.
    [[nodiscard]] virtual std::string samplePath(int layer, int split) const = 0;
    // The split's highest playback pitch shift in semitones (as the target adaptation computes it).
    [[nodiscard]] virtual double highestPitchShift(int layer, int split) const = 0;
};

} // namespace vtb

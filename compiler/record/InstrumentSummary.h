#pragma once
// The texts of a loaded instrument document that the compilation record reads: its layers, each with
// its splits in document order.

#include <string>
#include <vector>

namespace vtb {

struct InstrumentSummarySplit {
    std::string startNote, endNote, minVel, maxVel;
    std::string algorithm;
    // "Wave" values; only read when the algorithm is "Sample".
    std::string samplePath, sampleName, channel, bits, loopType, sampleStart, loopStart, loopEnd;
    // "Volume" of the split's "Mixer" element (empty when absent, which reads as 0).
    std::string mixerVolume;
};

struct InstrumentSummary {
    std::vector<std::vector<InstrumentSummarySplit>> layers;
};

} // namespace vtb

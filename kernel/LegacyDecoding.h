#pragma once
// Decoding the parameter words of a legacy binary instrument ("SNDA", "SNDB") into the layers, splits
// and parameter blocks of an instrument compiler, so that the compiler's reverse translation can rebuild
// a document from them. The legacy layout has no layer definitions: the split definitions alone say
// which keys each split plays, and the layers are recovered from how those ranges overlap.

#include "kernel/TargetFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vtb {

class InstrumentCompiler;

// One sample file of a legacy instrument and what its file says about it.
struct LegacySampleEntry {
    // The index, in the instrument's split list, of the split that plays the sample.
    int splitNumber = 0;
    // The 13-byte name up to its first zero, a dot and the 3-byte extension ("PIANO1.SMP").
    std::string fileName;
    // Where the file was found (the legacy file's directory when it was found nowhere).
    std::string directory;
    std::string channel = "Mono";
    int sampleRate = 48000;
    int unityNote = 60;
};

struct LegacyKeyPoint {
    int key = 0;
    int value = 0;
};

// The keyboard tables of one split, by table number.
struct LegacyTableGroup {
    int splitNumber = 0;
    std::vector<std::vector<LegacyKeyPoint>> tables;
};

// What the decoding changed or found that the designer is to be told about.
struct LegacyFindings {
    // A split sends different levels to the left and right effect inputs.
    bool differentFxSends = false;
    // An FM split's waveform page is not one the current chips hold; it now plays a sine wave.
    bool fmWaveformReplaced = false;
    // A ".smp" sample is now named by the WAV file converted from it.
    bool smpConverted = false;
    // Split definitions that fit in none of the layers an instrument can have (or follow more definitions
    // than those layers hold); when there are any, nothing is decoded.
    int definitionsLeftOut = 0;
};

// The most layers the decoded split definitions are spread over (as many as a document holds), and the
// most splits one of them takes (a layer definition counts its splits in 7 bits).
inline constexpr int maximumLegacyLayers = 127;
inline constexpr int maximumLegacySplitsPerLayer = 127;
// Keyboard tables a split uses (Kbd(0) to Kbd(3)); a file's further tables of a split are never read.
inline constexpr std::size_t legacyTablesPerSplit = 4;

// Clips a keyboard table to the keys firstKey..lastKey, keeping its course inside them.
using KeyboardTableClip = std::function<std::vector<LegacyKeyPoint>(const std::vector<LegacyKeyPoint>& table,
                                                                    int firstKey, int lastKey)>;

// Replaces the layers, splits and blocks of `compiler` (which the caller has reset) by those the words
// of a legacy instrument in `format` describe: split definitions from word 0 until the one marked as
// the last, each split's parameter area at its definition's pointer (a word index into `words`). The
// samples and keyboard tables are bound to the splits by split number. Words past the end read as zeros.
// Definitions that fit in no layer are only counted, and the compiler is then left as it was.
[[nodiscard]] LegacyFindings decodeLegacyWords(InstrumentCompiler& compiler, TargetFormat format,
                                               std::span<const std::int16_t> words,
                                               std::span<const LegacySampleEntry> samples,
                                               std::span<const LegacyTableGroup> tables,
                                               const KeyboardTableClip& clip);

} // namespace vtb

/*
 * Describes nine effect parameter blocks, each as a constexpr table of named rows plus a word
 * count kWords. Rows built with field carry a word and two more numbers (7,0 or 15,8); fullWord
 * rows take a whole word. Each constructor registers the same names with start values through
 * kernelObject, while writeWords, locateField and holdsParameter all read the one table. Only
 * TargetFormat::SNDF gets a layout: for any other format a block emits no words and locates no
 * field, yet holdsParameter still answers by name alone. A static_assert checks every table
 * against its word count at compile time.
 */
#include "kernel/EffectBlocks.h"

#include <array>

namespace vtb {

namespace {

// Returns the rows only for SNDF. For other formats the empty span makes locateInTable search
// nothing, so no field is located. The template on N lets every table size convert to the same
// span type.
template <std::size_t N>
std::span<const FieldRow> effectLayout(const std::array<FieldRow, N>& rows, TargetFormat format) {
    return format == TargetFormat::SNDF ? std::span<const FieldRow>(rows) : std::span<const FieldRow>();
}

// Gives the number of words to emit: the block's kWords for SNDF and zero otherwise. For example,
// Wah gives 8 for SNDF and 0 for any other format, so emitWords is asked for no words there.
int effectWordCount(int words, TargetFormat format) {
    return format == TargetFormat::SNDF ? words : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Wah (8 words)

namespace {
// Word 0 packs SourceIndex (7..0) and Enabled (15..8), and word 1 packs Mode and FilterType the
// same way. Words 2 to 7 each hold one full-word parameter, filling all 8 words.
constexpr std::array<FieldRow, 10> kWah{
    field("SourceIndex", 0, 7, 0), field("Enabled", 0, 15, 8), field("Mode", 1, 7, 0),
    field("FilterType", 1, 15, 8), fullWord("Frequency", 2),   fullWord("Resonance", 3),
    fullWord("DynSensitivity", 4), fullWord("DynDecay", 5),    fullWord("LFODepth", 6),
    fullWord("LFORate", 7),
};
// Fails compilation when rowsAreWellFormed rejects the table for kWords, so editing the rows or
// the word count without the other shows up at build time.
static_assert(rowsAreWellFormed(kWah, Wah::kWords));
} // namespace

// Lists the table's ten names with start value 0, in table order. This list is kept apart from
// kWah and nothing here checks that the two agree, so an added or renamed row needs the same
// change here.
Wah::Wah()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"Mode", 0},
                            {"FilterType", 0},
                            {"Frequency", 0},
                            {"Resonance", 0},
                            {"DynSensitivity", 0},
                            {"DynDecay", 0},
                            {"LFODepth", 0},
                            {"LFORate", 0}}) {}

// Hands emitWords the count from effectWordCount, which is 0 for every format but SNDF.
int Wah::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Wah::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kWah, format), name, *this);
}

// Matches the name against kWah alone and ignores the format, so "Frequency" is held even for a
// format where locateField finds nothing.
bool Wah::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kWah});
}

// ---------------------------------------------------------------------------------------------------
// Tremolo (5 words)

namespace {
// As in Wah, word 0 packs SourceIndex and Enabled and word 1 packs two selectors (Type, Waveform).
// Shape, Depth and Rate take words 2 to 4.
constexpr std::array<FieldRow, 7> kTremolo{
    field("SourceIndex", 0, 7, 0), field("Enabled", 0, 15, 8), field("Type", 1, 7, 0),
    field("Waveform", 1, 15, 8),   fullWord("Shape", 2),       fullWord("Depth", 3),
    fullWord("Rate", 4),
};
static_assert(rowsAreWellFormed(kTremolo, Tremolo::kWords));
} // namespace

// Waveform starts at 1, the only nonzero start in the file besides ParametricEQ's BandNb.
Tremolo::Tremolo()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"Type", 0},
                            {"Waveform", 1},
                            {"Shape", 0},
                            {"Depth", 0},
                            {"Rate", 0}}) {}

int Tremolo::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Tremolo::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kTremolo, format), name, *this);
}

bool Tremolo::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kTremolo});
}

// ---------------------------------------------------------------------------------------------------
// Rotary (3 words)

namespace {
// Only two rows, each with range 7..0 in its own word: SourceIndex in word 0 and Enabled in word
// 1, unlike Wah and Tremolo, where Enabled shares word 0.
constexpr std::array<FieldRow, 2> kRotary{
    field("SourceIndex", 0, 7, 0),
    field("Enabled", 1, 7, 0),
};
static_assert(rowsAreWellFormed(kRotary, Rotary::kWords));
} // namespace

Rotary::Rotary() : kernelObject(kWords, {{"SourceIndex", 0}, {"Enabled", 0}}) {}

int Rotary::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Rotary::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kRotary, format), name, *this);
}

bool Rotary::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kRotary});
}

// ---------------------------------------------------------------------------------------------------
// ParametricEQ (18 words)

namespace {
// Word 1 packs Enabled (7..0) and BandNb (15..8). Four bands of four words follow, band b having
// Type (7..0) at word 4b-2, then Frequency, Q and Gain. Band 4, for example, uses words 14 to 17,
// the last of the 18.
constexpr std::array<FieldRow, 19> kParametricEQ{
    field("SourceIndex", 0, 7, 0), field("Enabled", 1, 7, 0),
    field("BandNb", 1, 15, 8),     field("Type1", 2, 7, 0),
    fullWord("Frequency1", 3),     fullWord("Q1", 4),
    fullWord("Gain1", 5),          field("Type2", 6, 7, 0),
    fullWord("Frequency2", 7),     fullWord("Q2", 8),
    fullWord("Gain2", 9),          field("Type3", 10, 7, 0),
    fullWord("Frequency3", 11),    fullWord("Q3", 12),
    fullWord("Gain3", 13),         field("Type4", 14, 7, 0),
    fullWord("Frequency4", 15),    fullWord("Q4", 16),
    fullWord("Gain4", 17),
};
static_assert(rowsAreWellFormed(kParametricEQ, ParametricEQ::kWords));
} // namespace

// BandNb starts at 4, matching the four bands laid out in the table; every other parameter starts
// at 0.
ParametricEQ::ParametricEQ()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"BandNb", 4},
                            {"Type1", 0},
                            {"Frequency1", 0},
                            {"Q1", 0},
                            {"Gain1", 0},
                            {"Type2", 0},
                            {"Frequency2", 0},
                            {"Q2", 0},
                            {"Gain2", 0},
                            {"Type3", 0},
                            {"Frequency3", 0},
                            {"Q3", 0},
                            {"Gain3", 0},
                            {"Type4", 0},
                            {"Frequency4", 0},
                            {"Q4", 0},
                            {"Gain4", 0}}) {}

int ParametricEQ::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation ParametricEQ::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kParametricEQ, format), name, *this);
}

bool ParametricEQ::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kParametricEQ});
}

// ---------------------------------------------------------------------------------------------------
// Modulation (16 words)

namespace {
// Packs words 0 and 1 the same way as Tremolo, then puts fourteen full-word parameters in words 2
// to 15, one per word.
constexpr std::array<FieldRow, 18> kModulation{
    field("SourceIndex", 0, 7, 0), field("Enabled", 0, 15, 8),  field("Type", 1, 7, 0),
    field("Waveform", 1, 15, 8),   fullWord("Level", 2),        fullWord("PreLP", 3),
    fullWord("PreHP", 4),          fullWord("Depth", 5),        fullWord("Rate", 6),
    fullWord("Delay", 7),          fullWord("Feedback", 8),     fullWord("HighDamp", 9),
    fullWord("RotaryMode", 10),    fullWord("FastRate", 11),    fullWord("AccelerationRate", 12),
    fullWord("BrakeRate", 13),     fullWord("Directivity", 14), fullWord("MicAngle", 15),
};
static_assert(rowsAreWellFormed(kModulation, Modulation::kWords));
} // namespace

// Eighteen names, all starting at 0, kept by hand in kModulation's order.
Modulation::Modulation()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"Type", 0},
                            {"Waveform", 0},
                            {"Level", 0},
                            {"PreLP", 0},
                            {"PreHP", 0},
                            {"Depth", 0},
                            {"Rate", 0},
                            {"Delay", 0},
                            {"Feedback", 0},
                            {"HighDamp", 0},
                            {"RotaryMode", 0},
                            {"FastRate", 0},
                            {"AccelerationRate", 0},
                            {"BrakeRate", 0},
                            {"Directivity", 0},
                            {"MicAngle", 0}}) {}

int Modulation::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Modulation::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kModulation, format), name, *this);
}

bool Modulation::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kModulation});
}

// ---------------------------------------------------------------------------------------------------
// Distortion (6 words)

namespace {
// SourceIndex stands alone in word 0, while Enabled and Type share word 1 (7..0 and 15..8). Four
// full-word parameters then take words 2 to 5.
constexpr std::array<FieldRow, 7> kDistortion{
    field("SourceIndex", 0, 7, 0),  field("Enabled", 1, 7, 0), field("Type", 1, 15, 8),
    fullWord("InputBrightness", 2), fullWord("Drive", 3),      fullWord("OutputBrightness", 4),
    fullWord("OutputLevel", 5),
};
static_assert(rowsAreWellFormed(kDistortion, Distortion::kWords));
} // namespace

Distortion::Distortion()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"Type", 0},
                            {"InputBrightness", 0},
                            {"Drive", 0},
                            {"OutputBrightness", 0},
                            {"OutputLevel", 0}}) {}

int Distortion::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Distortion::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kDistortion, format), name, *this);
}

bool Distortion::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kDistortion});
}

// ---------------------------------------------------------------------------------------------------
// Delay (8 words)

namespace {
// Uses the same first two words as Distortion, with word 1 packing Enabled and Type. Level through
// HighDamp then fill words 2 to 7.
constexpr std::array<FieldRow, 9> kDelay{
    field("SourceIndex", 0, 7, 0), field("Enabled", 1, 7, 0), field("Type", 1, 15, 8),
    fullWord("Level", 2),          fullWord("PreLP", 3),      fullWord("PreHP", 4),
    fullWord("Time", 5),           fullWord("Feedback", 6),   fullWord("HighDamp", 7),
};
static_assert(rowsAreWellFormed(kDelay, Delay::kWords));
} // namespace

Delay::Delay()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"Type", 0},
                            {"Level", 0},
                            {"PreLP", 0},
                            {"PreHP", 0},
                            {"Time", 0},
                            {"Feedback", 0},
                            {"HighDamp", 0}}) {}

int Delay::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Delay::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kDelay, format), name, *this);
}

bool Delay::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kDelay});
}

// ---------------------------------------------------------------------------------------------------
// BitCrusher (4 words)

namespace {
// Four words only: word 0 packs SourceIndex and Enabled, word 1 packs BitResolution and
// DownsamplingFactor, and words 2 and 3 hold the full-word parameters.
constexpr std::array<FieldRow, 6> kBitCrusher{
    field("SourceIndex", 0, 7, 0),         field("Enabled", 0, 15, 8),      field("BitResolution", 1, 7, 0),
    field("DownsamplingFactor", 1, 15, 8), fullWord("OutputBrightness", 2), fullWord("OutputLevel", 3),
};
static_assert(rowsAreWellFormed(kBitCrusher, BitCrusher::kWords));
} // namespace

BitCrusher::BitCrusher()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"BitResolution", 0},
                            {"DownsamplingFactor", 0},
                            {"OutputBrightness", 0},
                            {"OutputLevel", 0}}) {}

int BitCrusher::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation BitCrusher::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kBitCrusher, format), name, *this);
}

bool BitCrusher::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kBitCrusher});
}

// ---------------------------------------------------------------------------------------------------
// Compressor (7 words)

namespace {
// Word 1 packs Enabled with SoftKnee, and AttackTime to Gain fill words 2 to 6, the last of the 7.
constexpr std::array<FieldRow, 8> kCompressor{
    field("SourceIndex", 0, 7, 0), field("Enabled", 1, 7, 0),  field("SoftKnee", 1, 15, 8),
    fullWord("AttackTime", 2),     fullWord("ReleaseTime", 3), fullWord("Ratio", 4),
    fullWord("Threshold", 5),      fullWord("Gain", 6),
};
static_assert(rowsAreWellFormed(kCompressor, Compressor::kWords));
} // namespace

// The names and start values must follow kCompressor by hand, as for every block in this file.
Compressor::Compressor()
    : kernelObject(kWords, {{"SourceIndex", 0},
                            {"Enabled", 0},
                            {"SoftKnee", 0},
                            {"AttackTime", 0},
                            {"ReleaseTime", 0},
                            {"Ratio", 0},
                            {"Threshold", 0},
                            {"Gain", 0}}) {}

int Compressor::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, effectWordCount(kWords, format));
}
FieldLocation Compressor::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(effectLayout(kCompressor, format), name, *this);
}

bool Compressor::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kCompressor});
}

} // namespace vtb

/*
 * Packs and unpacks the blocks of a split's signal path into 16-bit words for each target format.
 * Each block keeps its layouts as constexpr tables of field rows. when() predicates switch some
 * rows on or off from other parameters, and shiftedBy() functions move some rows to later words.
 * static_asserts check at compile time that the rows fit the word count and fill the expected
 * bits. For a call, locateField picks the table for the format, writeWords works out how many
 * words the current flags need and hands that count to emitWords, holdsParameter answers over all
 * tables, and convertValue rescales values stored on another scale.
 */
#include "kernel/SignalBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vtb {

using Format = TargetFormat;

namespace {

// Any nonzero value counts as set, so a multi-bit parameter read through flag is true for every
// value except 0.
bool flag(const kernelObject& block, std::string_view name) {
    return block.getParameter(name) != 0;
}

// The SNDE transfer layouts follow the "32bit" flag; SNDB is always 32-bit, SNDA and SNDC never.
bool isWide32(const kernelObject& block, Format format) {
    // SNDA, SNDC, SNDD and SNDF always give false here, whatever the 32bit parameter holds.
    return format == Format::SNDB || (format == Format::SNDE && flag(block, "32bit"));
}

// Dyn set with DynOffset 8 and a slope of 8 or more selects the two velocity-curve words (SNDF).
bool hasVelocityCurve(const kernelObject& block) {
    // All three tests must pass. With Dyn set, DynOffset 8 and DynSlope 12 give true, while
    // DynOffset 7 gives false at any slope.
    return flag(block, "Dyn") && block.getParameter("DynOffset") == 8 && block.getParameter("DynSlope") >= 8;
}

// Amplitudes of the old formats are stored on a squared scale.
int squaredScale(int value, bool reverse) {
    // Forward squares the value, divides by 512 and rounds. For example, 64 gives 4096/512 = 8,
    // and 127 gives 16129/512 = 31.5, which rounds to 32.
    if (!reverse)
        return static_cast<int>(std::floor(static_cast<double>(value) * value / 512.0 + 0.5));
    // In reverse, 127 maps straight to 255 instead of going through the square root.
    if (value == 127)
        return 255;
    // Otherwise the result is the rounded square root of 512 times the value, with negatives taken
    // as 0. For example, 8 gives sqrt(4096) = 64 and 32 gives 128.
    return static_cast<int>(std::floor(std::sqrt(512.0 * std::max(value, 0)) + 0.5));
}

// ---------------------------------------------------------------------------------------------------
// MA1. L: an LFO or an offset word follows the amplitude word.

bool ma1HasLfoWord(const kernelObject& block) {
    // Either flag makes word 2 present, and that word then holds Offset and LFOAmount together.
    return flag(block, "LFO") || flag(block, "Off");
}
int ma1LfoWord(const kernelObject& block) {
    // Used as a shift: rows placed after the optional word move down by this many words.
    return ma1HasLfoWord(block) ? 1 : 0;
}
// This predicate and the next are exact complements, so on SNDA exactly one of the VctNb and Dummy
// rows owns bit 13.
bool ma1HasVct(const kernelObject& block) {
    return flag(block, "Vct");
}
bool ma1HasNoVct(const kernelObject& block) {
    return !flag(block, "Vct");
}

// Rows: field(name, word, high bit, low bit), bit(name, word, bit), fullWord(name, word).
constexpr std::array<FieldRow, 13> kMA1Word0New{
    bit("Kbd", 0, 15),
    field("VctNb", 0, 14, 13),
    bit("Dyn", 0, 12),
    field("Filt", 0, 11, 10),
    field("KbdNb", 0, 9, 8),
    bit("Vct", 0, 7),
    bit("LFO", 0, 6),
    bit("EG", 0, 5),
    bit("LNb", 0, 4),
    field("EgNb", 0, 3, 2),
    bit("Out", 0, 1),
    bit("Off", 0, 0),
    field("Amplitude", 1, 15, 8),
};
// Offset and LFOAmount share word 2, and both exist only when ma1HasLfoWord holds.
constexpr std::array<FieldRow, 4> kMA1Words1To2New{
    field("DynOffset", 1, 7, 4),
    field("DynSlope", 1, 3, 0),
    field("Offset", 2, 15, 8).when(ma1HasLfoWord),
    field("LFOAmount", 2, 7, 0).signedField().when(ma1HasLfoWord),
};
// The curve rows are written for words 2 and 3. They move to words 3 and 4 when the LFO word is
// present, so they always follow it.
constexpr std::array<FieldRow, 5> kMA1VelocityCurve{
    field("DynCurve", 2, 15, 14).shiftedBy(ma1LfoWord), field("MaxDynModX", 2, 13, 7).shiftedBy(ma1LfoWord),
    field("MinDynModX", 2, 6, 0).shiftedBy(ma1LfoWord), field("MaxDynModY", 3, 15, 8).shiftedBy(ma1LfoWord),
    field("MinDynModY", 3, 7, 0).shiftedBy(ma1LfoWord),
};
// SNDD and SNDC share one layout, and SNDF appends the five curve rows to it.
constexpr auto kMA1Sndd = joinRows(kMA1Word0New, kMA1Words1To2New); // SNDD, SNDC
constexpr auto kMA1Sndf = joinRows(kMA1Sndd, kMA1VelocityCurve);

// Old formats: narrower amplitude and offset on the squared scale; the offset word is always placed.
constexpr std::array<FieldRow, 15> kMA1Snde{
    bit("Kbd", 0, 15),
    bit("Dyn", 0, 12),
    field("Filt", 0, 11, 10),
    field("KbdNb", 0, 9, 8),
    bit("LFO", 0, 6),
    bit("EG", 0, 5),
    bit("LNb", 0, 4),
    field("EgNb", 0, 3, 2),
    bit("Out", 0, 1),
    bit("Off", 0, 0),
    field("Amplitude", 1, 14, 8).convertedField(),
    field("DynOffset", 1, 7, 4),
    field("DynSlope", 1, 3, 0),
    field("Offset", 2, 14, 8).convertedField(),
    field("LFOAmount", 2, 7, 0).signedField().when(ma1HasLfoWord),
};
// SNDB: Dummy and VctNb share bit 13 (VctNb, later in the parameter order, wins when packing).
constexpr auto kMA1Sndb = joinRows(
    std::array<FieldRow, 3>{
        bit("Dummy", 0, 13),
        field("VctNb", 0, 14, 13),
        bit("Vct", 0, 7),
    },
    kMA1Snde);
// SNDA: bit 13 is VctNb with a real-time vector, Dummy without.
constexpr auto kMA1Snda = joinRows(
    std::array<FieldRow, 3>{
        field("VctNb", 0, 14, 13).when(ma1HasVct),
        bit("Dummy", 0, 13).when(ma1HasNoVct),
        bit("Vct", 0, 7),
    },
    kMA1Snde);

// Each layout is checked against 5, the word count the MA1 constructor passes to kernelObject.
static_assert(rowsAreWellFormed(kMA1Sndf, 5) && rowsAreWellFormed(kMA1Sndd, 5) &&
              rowsAreWellFormed(kMA1Sndb, 5) && rowsAreWellFormed(kMA1Snda, 5));
// In the new layout, words 0 and 1 have all 16 bits assigned by rows that no predicate switches
// off.
static_assert(unconditionalBitsInWord(kMA1Sndd, 0) == 16 && unconditionalBitsInWord(kMA1Sndd, 1) == 16);
// The old layout leaves bit 15 of word 1 unassigned, because Amplitude shrinks to bits 14:8.
static_assert(unconditionalBitsInWord(kMA1Snde, 1) == 15);

// Every listed format returns from the switch; the empty span after it is reached only for a value
// outside them.
std::span<const FieldRow> ma1Layout(Format format) {
    switch (format) {
    case Format::SNDF:
        return kMA1Sndf;
    case Format::SNDD:
    case Format::SNDC:
        return kMA1Sndd;
    case Format::SNDE:
        return kMA1Snde;
    case Format::SNDB:
        return kMA1Sndb;
    case Format::SNDA:
        return kMA1Snda;
    }
    return {};
}

} // namespace

MA1::MA1()
    : kernelObject(5, {{"Dummy", 0},        {"Kbd", 0},          {"VctNb", 0},       {"Dyn", 0},
                       {"Filt", 0},         {"KbdNb", 0},        {"Vct", 0},         {"LFO", 0},
                       {"EG", 0},           {"LNb", 0},          {"EgNb", 0},        {"Out", 0},
                       {"Off", 0},          {"Amplitude", 0},    {"DynOffset", 0},   {"DynSlope", 0},
                       {"Offset", 0},       {"LFOAmount", 0},    {"DynCurve", 0},    {"MinDynModX", 1},
                       {"MaxDynModX", 127}, {"MinDynModY", 255}, {"MaxDynModY", 255}}) {}

int MA1::writeWords(std::int16_t* destination, TargetFormat format) {
    const int lfoWord = ma1LfoWord(*this);
    // The block has two words, plus a third when LFO or Off is set.
    int count = 2 + lfoWord;
    // In SNDF, LFO and a velocity curve give 5 - 0 - 0 = 5 words, and a curve without LFO gives 4.
    // Without a curve the count is 2 + lfoWord, as in other formats. In SNDB and SNDA, a set Dummy
    // drops the count back to two words even when LFO or Off is set.
    if (format == Format::SNDF)
        count = 5 - (1 - lfoWord) - (hasVelocityCurve(*this) ? 0 : 2);
    else if ((format == Format::SNDB || format == Format::SNDA) && flag(*this, "Dummy"))
        count = 2;
    return emitWords(destination, format, count);
}

FieldLocation MA1::locateField(std::string_view name, TargetFormat format) const {
    // The block itself is passed so that the table's when() and shiftedBy() functions read its
    // current parameters.
    return locateInTable(ma1Layout(format), name, *this);
}

bool MA1::holdsParameter(std::string_view name) const {
    // All five layouts are checked, so a name found in only one format (Dummy in SNDB and SNDA,
    // DynCurve in SNDF) is accepted whatever format is written later.
    return tablesHold(name, {kMA1Sndf, kMA1Sndd, kMA1Snde, kMA1Sndb, kMA1Snda});
}

int MA1::convertValue(std::string_view name, int value, TargetFormat format, bool reverse) const {
    // Only Amplitude and Offset in the old formats use the squared scale; every other name and
    // format returns the value unchanged.
    if (isOldFormat(format) && (name == "Amplitude" || name == "Offset"))
        return squaredScale(value, reverse);
    return value;
}

// ---------------------------------------------------------------------------------------------------
// MA2. Word 1 holds a detune pair (keyboard type 0), a phase (types 2 and 3) or nothing (type 1).

namespace {

// KbdType 0 selects the detune pair. KbdType 1 matches neither predicate, which leaves bits 15:1
// of word 1 unassigned.
bool ma2Detuned(const kernelObject& block) {
    return block.getParameter("KbdType") == 0;
}
// KbdType 2 and 3 both select the phase; the two-bit field allows nothing above 3.
bool ma2Phased(const kernelObject& block) {
    return block.getParameter("KbdType") >= 2;
}

// Detone and MSB both claim bit 15 of word 1, but the KbdType predicates never make them active
// together.
constexpr std::array<FieldRow, 12> kMA2Words0To1{
    field("LFOAmount", 0, 15, 8).signedField(),
    bit("Bk", 0, 7),
    field("KbdType", 0, 6, 5),
    bit("EG", 0, 4),
    bit("FMt", 0, 3),
    bit("LNb", 0, 2),
    field("EgNb", 0, 1, 0),
    field("Detone", 1, 15, 8).signedField().when(ma2Detuned),
    field("Detune", 1, 7, 1).when(ma2Detuned),
    bit("MSB", 1, 15).when(ma2Phased),
    field("Phi", 1, 14, 1).when(ma2Phased),
    bit("Type", 1, 0),
};
constexpr auto kMA2Sndf = joinRows(kMA2Words0To1, std::array<FieldRow, 2>{
                                                      field("Page", 2, 13, 6),
                                                      field("EGAmount", 2, 5, 0).signedField(),
                                                  });
// Outside SNDF, word 2 also carries Bits and LowHigh, and Page loses bit 13 to make room.
constexpr auto kMA2Other = joinRows(kMA2Words0To1, std::array<FieldRow, 4>{
                                                       bit("Bits", 2, 14),
                                                       bit("LowHigh", 2, 13),
                                                       field("Page", 2, 12, 6),
                                                       field("EGAmount", 2, 5, 0).signedField(),
                                                   });
static_assert(rowsAreWellFormed(kMA2Sndf, 3) && rowsAreWellFormed(kMA2Other, 3));
// In SNDF, Page (8 bits) and EGAmount (6 bits) leave bits 15:14 of word 2 unassigned.
static_assert(unconditionalBitsInWord(kMA2Sndf, 0) == 16 && unconditionalBitsInWord(kMA2Sndf, 2) == 14);
static_assert(unconditionalBitsInWord(kMA2Other, 2) == 15);

} // namespace

MA2::MA2()
    : kernelObject(3, {{"LFOAmount", 0},
                       {"Bk", 0},
                       {"KbdType", 0},
                       {"EG", 0},
                       {"FMt", 0},
                       {"LNb", 0},
                       {"EgNb", 0},
                       {"Detone", 0},
                       {"Detune", 0},
                       {"Type", 0},
                       {"Phi", 0},
                       {"MSB", 0},
                       {"Bits", 0},
                       {"LowHigh", 0},
                       {"Page", 0},
                       {"EGAmount", 0}}) {}

int MA2::writeWords(std::int16_t* destination, TargetFormat format) {
    // Word 2 (Page and EGAmount) is written only when Bk or EG is set. With both clear, the block
    // is two words in every format.
    const bool short2 = !flag(*this, "Bk") && !flag(*this, "EG");
    return emitWords(destination, format, short2 ? 2 : 3);
}

FieldLocation MA2::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(format == Format::SNDF ? std::span<const FieldRow>(kMA2Sndf)
                                                : std::span<const FieldRow>(kMA2Other),
                         name, *this);
}

bool MA2::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kMA2Sndf, kMA2Other});
}

// ---------------------------------------------------------------------------------------------------
// MA2Xfer. Par is 24 bits in SNDF and SNDD, 22 bits in the 32-bit layout, 18 bits otherwise.

namespace {

// Par takes bits 15:8 of word 1 and all of word 0, which is 24 bits. Bits 7:1 of word 1 stay
// unassigned.
constexpr std::array<FieldRow, 2> kMA2XferSndf{
    bit("Type", 1, 0),
    twoWordField("Par", 1, 15, 8, 0, 15, 0).convertedField(),
};
// The 32-bit layout takes Par's other 6 bits from word 2 (6 + 16 = 22 bits) and gives the 10 bits
// below them to ParFrac.
constexpr std::array<FieldRow, 4> kMA2XferWide{
    bit("Type", 1, 0),
    bit("32bit", 1, 1),
    twoWordField("Par", 2, 15, 10, 0, 15, 0).convertedField(),
    field("ParFrac", 2, 9, 0),
};
// Here Par has only bits 15:14 of word 1, so 2 + 16 = 18 bits, and ParFrac takes bits 13:4.
constexpr std::array<FieldRow, 4> kMA2XferNarrow{
    bit("Type", 1, 0),
    bit("32bit", 1, 1),
    twoWordField("Par", 1, 15, 14, 0, 15, 0).convertedField(),
    field("ParFrac", 1, 13, 4),
};
static_assert(rowsAreWellFormed(kMA2XferSndf, 3) && rowsAreWellFormed(kMA2XferWide, 3) &&
              rowsAreWellFormed(kMA2XferNarrow, 3));
static_assert(unconditionalBitsInWord(kMA2XferNarrow, 1) == 14 && // bits 3:2 unused
              unconditionalBitsInWord(kMA2XferWide, 2) == 16);

} // namespace

// 32bit defaults to 1, so an SNDE transfer uses the three-word layout until the flag is cleared.
MA2Xfer::MA2Xfer() : kernelObject(3, {{"Type", 1}, {"32bit", 1}, {"Par", 0}, {"ParFrac", 0}, {"FM", 0}}) {}

int MA2Xfer::writeWords(std::int16_t* destination, TargetFormat format) {
    // Only SNDB, and SNDE with 32bit set, take three words. SNDF and SNDD write two words, even
    // though their table is checked against three.
    return emitWords(destination, format, isWide32(*this, format) ? 3 : 2);
}

FieldLocation MA2Xfer::locateField(std::string_view name, TargetFormat format) const {
    // SNDF and SNDD are matched before isWide32 is consulted, so the 32bit flag has no effect on
    // their layout.
    if (format == Format::SNDF || format == Format::SNDD)
        return locateInTable(kMA2XferSndf, name, *this);
    return locateInTable(isWide32(*this, format) ? std::span<const FieldRow>(kMA2XferWide)
                                                 : std::span<const FieldRow>(kMA2XferNarrow),
                         name, *this);
}

bool MA2Xfer::holdsParameter(std::string_view name) const {
    // "FM" has no field: it marks an FM wave-page transfer, whose Par converts differently.
    return tablesHold(name, {kMA2XferSndf, kMA2XferWide, kMA2XferNarrow}) || name == "FM";
}

int MA2Xfer::convertValue(std::string_view name, int value, TargetFormat format, bool reverse) const {
    // Only the Par of an FM transfer is converted, and only on SNDA or SNDC; every other case
    // returns the value as given.
    if (name != "Par" || !flag(*this, "FM") || (format != Format::SNDA && format != Format::SNDC))
        return value;
    if (!reverse)
        return (value >> 3) | 0x30000;
    // Reverse keeps bits 13:8 of the stored value, sets bit 18 and shifts the result left by 3.
    return ((value & 0x3F00) | 0x40000) << 3;
}

// ---------------------------------------------------------------------------------------------------
// MB. With Mix set it carries the effect sends; without, the loop/stereo data of the sample end.

namespace {

bool mbMix(const kernelObject& block) {
    return flag(block, "Mix");
}
bool mbNoMix(const kernelObject& block) {
    return !flag(block, "Mix");
}

// In SNDF, the Mix bit switches words 0 and 1 between two uses. With Mix they hold the sends,
// OneShot and LoopTuning. Without Mix they hold a Delay split over words 1 and 0, and words 3 and
// 4 carry the right channel's page and start. Par in words 1 and 2 is present either way.
constexpr std::array<FieldRow, 9> kMBSndf{
    bit("Mix", 0, 0),
    twoWordField("Par", 1, 7, 0, 2, 15, 0),
    field("FxMixLeft", 0, 15, 9).convertedField().when(mbMix),
    field("FxMixRight", 0, 7, 1).convertedField().when(mbMix),
    bit("OneShot", 0, 8).when(mbMix),
    field("LoopTuning", 1, 15, 8).when(mbMix),
    twoWordField("Delay", 1, 15, 8, 0, 15, 1).when(mbNoMix),
    field("PageRight", 3, 15, 8).when(mbNoMix),
    twoWordField("SampleStartRight", 3, 7, 0, 4, 15, 0).when(mbNoMix),
};
// SNDD keeps both sends in word 0 whatever Mix holds.
constexpr std::array<FieldRow, 4> kMBSndd{
    bit("Mix", 0, 0),
    twoWordField("Par", 1, 7, 0, 2, 15, 0),
    field("FxMixLeft", 0, 15, 9).convertedField(),
    field("FxMixRight", 0, 7, 1).convertedField(),
};
// In the wide layout, Par's other bits sit in word 1, bits 15:10. Bits 9:0 of word 1 carry the two
// 5-bit sends with Mix, or ParFrac without.
constexpr std::array<FieldRow, 7> kMBWide{
    bit("Mix", 0, 0),
    bit("32bit", 0, 1),
    bit("Dummy", 0, 2),
    twoWordField("Par", 1, 15, 10, 2, 15, 0),
    field("FxMixLeft", 1, 9, 5).convertedField().when(mbMix),
    field("FxMixRight", 1, 4, 0).convertedField().when(mbMix),
    field("ParFrac", 1, 9, 0).when(mbNoMix),
};
// The narrow layout packs the same split into word 0 above the three flag bits, with Par
// continuing into word 1.
constexpr std::array<FieldRow, 7> kMBNarrow{
    bit("Mix", 0, 0),
    bit("32bit", 0, 1),
    bit("Dummy", 0, 2),
    twoWordField("Par", 0, 15, 14, 1, 15, 0),
    field("FxMixLeft", 0, 13, 9).convertedField().when(mbMix),
    field("FxMixRight", 0, 8, 4).convertedField().when(mbMix),
    field("ParFrac", 0, 13, 4).when(mbNoMix),
};
static_assert(rowsAreWellFormed(kMBSndf, 5) && rowsAreWellFormed(kMBSndd, 5) &&
              rowsAreWellFormed(kMBWide, 5) && rowsAreWellFormed(kMBNarrow, 5));
// In SNDD, word 0 holds the two 7-bit sends plus Mix, which is 15 bits, leaving bit 8 free.
static_assert(unconditionalBitsInWord(kMBSndd, 0) == 15 && unconditionalBitsInWord(kMBSndd, 2) == 16);

} // namespace

MB::MB()
    : kernelObject(5, {{"Mix", 0},
                       {"32bit", 1},
                       {"Dummy", 0},
                       {"FxMixLeft", 0},
                       {"FxMixRight", 0},
                       {"Par", 0},
                       {"ParFrac", 0},
                       {"OneShot", 0},
                       {"LoopTuning", 0},
                       {"Delay", 0},
                       {"PageRight", 0},
                       {"SampleStartRight", 0},
                       {"Stereo", 0}}) {}

// SNDF takes 5 words for a stereo block without Mix (right-channel page and start in words 3 and
// 4) and 3 otherwise. SNDD always takes 3. Other formats take 1 word with Dummy set, otherwise 3
// in the 32-bit layout or 2 in the narrow one.
int MB::writeWords(std::int16_t* destination, TargetFormat format) {
    int count = 3;
    if (format == Format::SNDF)
        count = (flag(*this, "Stereo") && !flag(*this, "Mix")) ? 5 : 3;
    else if (format != Format::SNDD)
        count = flag(*this, "Dummy") ? 1 : (isWide32(*this, format) ? 3 : 2);
    return emitWords(destination, format, count);
}

FieldLocation MB::locateField(std::string_view name, TargetFormat format) const {
    if (format == Format::SNDF)
        return locateInTable(kMBSndf, name, *this);
    if (format == Format::SNDD)
        return locateInTable(kMBSndd, name, *this);
    return locateInTable(isWide32(*this, format) ? std::span<const FieldRow>(kMBWide)
                                                 : std::span<const FieldRow>(kMBNarrow),
                         name, *this);
}

bool MB::holdsParameter(std::string_view name) const {
    // "Stereo" has no field: it gives an SNDF start block the words of the right channel.
    return tablesHold(name, {kMBSndf, kMBSndd, kMBWide, kMBNarrow}) || name == "Stereo";
}

int MB::convertValue(std::string_view name, int value, TargetFormat format, bool reverse) const {
    // Only outside SNDF and SNDD are the sends rescaled, because those two formats store them in
    // 7-bit fields. For example, 100 gives 31 - (27 >> 1) = 18, which reads back as 2*18 + 65 =
    // 101. 127 gives 31 and reads back as 127.
    if ((name != "FxMixLeft" && name != "FxMixRight") || format == Format::SNDF || format == Format::SNDD)
        return value;
    // The 0..127 send scale onto 5 bits; sends below 64 give 0.
    return reverse ? 2 * value + 65 : std::max(0, 31 - ((127 - value) >> 1));
}

// ---------------------------------------------------------------------------------------------------
// MY. D: a velocity or keyboard word follows.

namespace {

// Dyn or Kbd makes word 1 present, and it holds DynOffset, DynSlope and KbdNb together.
bool myHasDynWord(const kernelObject& block) {
    return flag(block, "Dyn") || flag(block, "Kbd");
}
int myDynWord(const kernelObject& block) {
    return myHasDynWord(block) ? 1 : 0;
}

// Outside SNDF, word 0 assigns 12 bits, leaving bits 15, 5, 4 and 0 free.
constexpr std::array<FieldRow, 8> kMYOther{
    field("Amplitude", 0, 14, 8),
    bit("Dyn", 0, 7),
    bit("Kbd", 0, 6),
    field("Filt", 0, 3, 2),
    bit("Type", 0, 1),
    field("DynOffset", 1, 15, 12).when(myHasDynWord),
    field("DynSlope", 1, 11, 8).when(myHasDynWord),
    field("KbdNb", 1, 1, 0).when(myHasDynWord),
};
// The curve rows are written for words 1 and 2 and shift to 2 and 3 behind the Dyn/Kbd word.
// hasVelocityCurve requires Dyn, so the shift is 1 whenever the curve is written.
constexpr auto kMYSndf = joinRows(kMYOther, std::array<FieldRow, 5>{
                                                field("DynCurve", 1, 15, 14).shiftedBy(myDynWord),
                                                field("MaxDynModX", 1, 13, 7).shiftedBy(myDynWord),
                                                field("MinDynModX", 1, 6, 0).shiftedBy(myDynWord),
                                                field("MaxDynModY", 2, 15, 8).shiftedBy(myDynWord),
                                                field("MinDynModY", 2, 7, 0).shiftedBy(myDynWord),
                                            });
static_assert(rowsAreWellFormed(kMYSndf, 4) && unconditionalBitsInWord(kMYOther, 0) == 12);

} // namespace

MY::MY()
    : kernelObject(4, {{"Type", 1},
                       {"Amplitude", 0},
                       {"Dyn", 0},
                       {"Kbd", 0},
                       {"Filt", 0},
                       {"DynOffset", 0},
                       {"DynSlope", 0},
                       {"KbdNb", 0},
                       {"DynCurve", 0},
                       {"MinDynModX", 1},
                       {"MaxDynModX", 127},
                       {"MinDynModY", 255},
                       {"MaxDynModY", 255}}) {}

int MY::writeWords(std::int16_t* destination, TargetFormat format) {
    const int dynWord = myDynWord(*this);
    // One word, plus the Dyn/Kbd word when either flag is set.
    int count = 1 + dynWord;
    // In SNDF a curve gives 4 - 0 - 0 = 4 words. Without one the count is 4 - (1 - dynWord) - 2 =
    // 1 + dynWord, the same as other formats.
    if (format == Format::SNDF)
        count = 4 - (1 - dynWord) - (hasVelocityCurve(*this) ? 0 : 2);
    return emitWords(destination, format, count);
}

FieldLocation MY::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(format == Format::SNDF ? std::span<const FieldRow>(kMYSndf)
                                                : std::span<const FieldRow>(kMYOther),
                         name, *this);
}

bool MY::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kMYSndf, kMYOther});
}

// ---------------------------------------------------------------------------------------------------
// MYXfer

namespace {

bool myxMix(const kernelObject& block) {
    return flag(block, "Mix");
}
bool myxNoMix(const kernelObject& block) {
    return !flag(block, "Mix");
}

// SNDF and SNDD store both mix levels as full bytes in the single word, with no flag bits.
constexpr std::array<FieldRow, 2> kMYXferSndf{
    field("MixLeft", 0, 15, 8).convertedField(),
    field("MixRight", 0, 7, 0).convertedField(),
};
// Elsewhere, bits 1:0 always hold Type and Mix. Mix then selects between Dummy plus a 12-bit Par,
// or the two 5-bit levels.
constexpr std::array<FieldRow, 6> kMYXferOther{
    bit("Mix", 0, 0),
    bit("Type", 0, 1),
    bit("Dummy", 0, 2).when(myxNoMix),
    field("Par", 0, 15, 4).when(myxNoMix),
    field("MixLeft", 0, 13, 9).convertedField().when(myxMix),
    field("MixRight", 0, 8, 4).convertedField().when(myxMix),
};
static_assert(rowsAreWellFormed(kMYXferSndf, 1) && rowsAreWellFormed(kMYXferOther, 1));
static_assert(unconditionalBitsInWord(kMYXferSndf, 0) == 16);

} // namespace

MYXfer::MYXfer()
    : kernelObject(1, {{"Mix", 0}, {"Type", 0}, {"Dummy", 0}, {"MixLeft", 0}, {"MixRight", 0}, {"Par", 0}}) {}

int MYXfer::writeWords(std::int16_t* destination, TargetFormat format) {
    // With Dummy set, the block writes no word in SNDF, SNDD and SNDE. Dummy has no row in the
    // SNDF/SNDD table, so there it only decides whether the word is emitted.
    const bool dropped =
        flag(*this, "Dummy") && (format == Format::SNDF || format == Format::SNDD || format == Format::SNDE);
    return emitWords(destination, format, dropped ? 0 : 1);
}

FieldLocation MYXfer::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable((format == Format::SNDF || format == Format::SNDD)
                             ? std::span<const FieldRow>(kMYXferSndf)
                             : std::span<const FieldRow>(kMYXferOther),
                         name, *this);
}

bool MYXfer::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kMYXferSndf, kMYXferOther});
}

int MYXfer::convertValue(std::string_view name, int value, TargetFormat format, bool reverse) const {
    // Only outside SNDF and SNDD are the levels rescaled. For example, 200 gives 31 - (55 >> 2) =
    // 18, which reads back as 4*18 + 131 = 203. 255 gives 31 and reads back as 255.
    if ((name != "MixLeft" && name != "MixRight") || format == Format::SNDF || format == Format::SNDD)
        return value;
    // 0..255 onto 5 bits (an arithmetic shift: levels above 255 stay negative before clamping).
    return reverse ? 4 * value + 131 : std::max(0, 31 - ((255 - value) >> 2));
}

} // namespace vtb

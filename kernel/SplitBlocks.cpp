/*
 * Packs the instrument and split header blocks into 16-bit words with the same table-driven scheme
 * as the signal blocks. SplitHeader holds a run of keyboard, envelope and modulator pointers whose
 * length follows its KbdNb, EGNb and ModNb fields, and it shifts the block-count word behind them.
 * Its algorithm code is translated between a canonical value and the narrower fields of other
 * formats. SplitDefinition keeps a saved copy of its note and velocity range, so that disabling or
 * auditioning a split can overwrite the visible range and later restore it. Several blocks emit
 * nothing outside certain formats, while PtrTab is always twelve words.
 */
#include "kernel/SplitBlocks.h"

#include <algorithm>
#include <array>

namespace vtb {

using Format = TargetFormat;

// ---------------------------------------------------------------------------------------------------
// SplitHeader

namespace {

// KbdNb counts down: 0 gives four keyboard pointers and 3 gives one. Values 4 to 7 (the field is
// three bits) give none.
int keyboardPointers(const kernelObject& block) {
    return std::clamp(4 - block.getParameter("KbdNb"), 0, 4);
}
// EGNb 0 to 3 gives four down to one envelope pointer.
int envelopePointers(const kernelObject& block) {
    return std::clamp(4 - block.getParameter("EGNb"), 0, 4);
}
// ModNb 0 gives two modulator pointers and 1 gives one; 2 and 3 give none.
int modulatorPointers(const kernelObject& block) {
    return std::clamp(2 - block.getParameter("ModNb"), 0, 2);
}

// Index is zero-based, so Kbd2 exists only when there are at least three keyboard pointers.
template <int Index> bool hasKeyboardPointer(const kernelObject& block) {
    return keyboardPointers(block) > Index;
}
template <int Index> bool hasEnvelopePointer(const kernelObject& block) {
    return envelopePointers(block) > Index;
}
template <int Index> bool hasModulatorPointer(const kernelObject& block) {
    return modulatorPointers(block) > Index;
}
int afterKeyboardPointers(const kernelObject& block) {
    return keyboardPointers(block);
}
int afterEnvelopePointers(const kernelObject& block) {
    return keyboardPointers(block) + envelopePointers(block);
}
// Example: KbdNb 1, EGNb 2 and ModNb 0 give 3 + 2 + 2 = 7 pointers in words 3 to 9, so the
// block-count word lands on word 10.
int afterAllPointers(const kernelObject& block) {
    return keyboardPointers(block) + envelopePointers(block) + modulatorPointers(block);
}

// Words 3 onwards: the pointers present, then the block-count word.
// Rows: field(name, word, high bit, low bit), bit(name, word, bit), fullWord(name, word).
constexpr std::array<FieldRow, 16> kSplitHeaderTail{
    fullWord("Kbd0", 3).when(hasKeyboardPointer<0>),
    fullWord("Kbd1", 4).when(hasKeyboardPointer<1>),
    fullWord("Kbd2", 5).when(hasKeyboardPointer<2>),
    fullWord("Kbd3", 6).when(hasKeyboardPointer<3>),
    fullWord("EG0", 3).when(hasEnvelopePointer<0>).shiftedBy(afterKeyboardPointers),
    fullWord("EG1", 4).when(hasEnvelopePointer<1>).shiftedBy(afterKeyboardPointers),
    fullWord("EG2", 5).when(hasEnvelopePointer<2>).shiftedBy(afterKeyboardPointers),
    fullWord("EG3", 6).when(hasEnvelopePointer<3>).shiftedBy(afterKeyboardPointers),
    fullWord("Mod0", 3).when(hasModulatorPointer<0>).shiftedBy(afterEnvelopePointers),
    fullWord("Mod1", 4).when(hasModulatorPointer<1>).shiftedBy(afterEnvelopePointers),
    field("MA1Nb", 3, 15, 14).shiftedBy(afterAllPointers),
    field("MA2Nb", 3, 13, 11).shiftedBy(afterAllPointers),
    field("MBNb", 3, 10, 8).shiftedBy(afterAllPointers),
    field("MXNb", 3, 7, 5).shiftedBy(afterAllPointers),
    field("MYNb", 3, 4, 2).shiftedBy(afterAllPointers),
    field("FreqOff", 3, 1, 0).shiftedBy(afterAllPointers),
};

// SNDF adds LegatoOffset and widens Alg to six bits.
constexpr auto kSplitHeaderSndf = joinRows(
    std::array<FieldRow, 7>{
        field("RealTimeGroup", 0, 5, 0).convertedField(),
        fullWord("PtrTab", 1),
        field("LegatoOffset", 2, 15, 14),
        field("Alg", 2, 13, 8).convertedField(),
        field("EGNb", 2, 6, 5),
        field("ModNb", 2, 4, 3),
        field("KbdNb", 2, 2, 0),
    },
    kSplitHeaderTail);

// SNDD and SNDE.
constexpr auto kSplitHeaderSndd = joinRows(
    std::array<FieldRow, 6>{
        field("RealTimeGroup", 0, 5, 0).convertedField(),
        fullWord("PtrTab", 1),
        field("Alg", 2, 10, 8).convertedField(),
        field("EGNb", 2, 6, 5),
        field("ModNb", 2, 4, 3),
        field("KbdNb", 2, 2, 0),
    },
    kSplitHeaderTail);

// SNDB, SNDA and SNDC.
constexpr auto kSplitHeaderSndb = joinRows(
    std::array<FieldRow, 7>{
        field("RealTimeGroup", 0, 5, 0).convertedField(),
        fullWord("PtrTab", 1),
        bit("DoubleSlot", 2, 13),
        field("Alg", 2, 12, 8).convertedField(),
        field("EGNb", 2, 6, 5),
        field("ModNb", 2, 4, 3),
        field("KbdNb", 2, 2, 0),
    },
    kSplitHeaderTail);

// The count is 14: three fixed words, at most ten pointers, and the block-count word.
static_assert(rowsAreWellFormed(kSplitHeaderSndf, 14) && rowsAreWellFormed(kSplitHeaderSndd, 14) &&
              rowsAreWellFormed(kSplitHeaderSndb, 14));
static_assert(unconditionalBitsInWord(kSplitHeaderSndf, 2) == 15);
// In SNDB, DoubleSlot, a five-bit Alg and the three count fields leave bits 15, 14 and 7 of word 2
// free. SNDF leaves only bit 7 free.
static_assert(unconditionalBitsInWord(kSplitHeaderSndb, 2) == 13);

// SNDC shares the SNDB layout here, whereas MA1 groups SNDC with SNDD.
std::span<const FieldRow> splitHeaderLayout(Format format) {
    switch (format) {
    case Format::SNDF:
        return kSplitHeaderSndf;
    case Format::SNDD:
    case Format::SNDE:
        return kSplitHeaderSndd;
    case Format::SNDC:
    case Format::SNDB:
    case Format::SNDA:
        return kSplitHeaderSndb;
    }
    return {};
}

// Canonical algorithm code -> field value of the formats with a narrow algorithm field.
struct AlgorithmCode {
    // The code as SNDF stores it: convertAlgorithm leaves Alg unchanged for SNDF.
    int canonical;
    int sndbField; // SNDB, SNDA, SNDC
    int snddField; // SNDD, SNDE; -1: unchanged
};
// Forward examples: canonical 3 becomes 11 in SNDB, SNDA and SNDC and 5 in SNDD and SNDE.
// Canonical 67 becomes 1 in the narrow formats and stays 67 in SNDD and SNDE.
constexpr std::array<AlgorithmCode, 16> kAlgorithmCodes{{
    {2, 0, 1},
    {3, 11, 5},
    {6, 15, 3},
    {7, 0, 7},
    {10, 0, 2},
    {11, 0, 6},
    {262, 15, 262},
    {67, 1, -1},
    {323, 1, -1},
    {195, 18, -1},
    {259, 17, -1},
    {451, 2, -1},
    {770, 20, -1},
    {1026, 19, -1},
    {2048, 9, -1},
    {2049, 10, -1},
}};

// Field value of the old formats and SNDC -> canonical code.
constexpr std::array<std::pair<int, int>, 11> kAlgorithmFieldCodes{{
    {0, 258},
    {1, 323},
    {2, 451},
    {9, 2048},
    {10, 2049},
    {11, 3},
    {15, 262},
    {17, 259},
    {18, 195},
    {19, 1026},
    {20, 770},
}};

int convertAlgorithm(int value, Format format, bool reverse) {
    if (format == Format::SNDF)
        return value;
    const bool narrowField = format == Format::SNDB || format == Format::SNDA || format == Format::SNDC;
    if (reverse) {
        // Reading back from SNDD returns the field as stored. SNDE and the narrow formats go
        // through kAlgorithmFieldCodes, so, for example, field 11 reads back as 3.
        if (format == Format::SNDD)
            return value;
        // 21 reads back as 770, the same code as field 20 in the table.
        if (value == 21)
            return 770;
        for (const auto& [fieldValue, canonical] : kAlgorithmFieldCodes)
            if (fieldValue == value)
                return canonical;
        // A field value found nowhere reads back as 3072.
        return 3072;
    }
    for (const AlgorithmCode& code : kAlgorithmCodes) {
        if (code.canonical != value)
            continue;
        if (narrowField)
            return code.sndbField;
        return code.snddField < 0 ? value : code.snddField;
    }
    // A canonical code missing from the table is written as 0 in the narrow formats and unchanged
    // in SNDD and SNDE.
    return narrowField ? 0 : value;
}

} // namespace

SplitHeader::SplitHeader()
    : kernelObject(14,
                   {{"RealTimeGroup", 0}, {"PtrTab", 0}, {"LegatoOffset", 0}, {"DoubleSlot", 0}, {"Alg", 0},
                    {"EGNb", 0},          {"ModNb", 0},  {"KbdNb", 0},        {"Kbd0", 0},       {"Kbd1", 0},
                    {"Kbd2", 0},          {"Kbd3", 0},   {"EG0", 0},          {"EG1", 0},        {"EG2", 0},
                    {"EG3", 0},           {"Mod0", 0},   {"Mod1", 0},         {"MA1Nb", 0},      {"MA2Nb", 0},
                    {"MBNb", 0},          {"MXNb", 0},   {"MYNb", 0},         {"FreqOff", 0}}) {}

int SplitHeader::keyboardPointerCount() const {
    return keyboardPointers(*this);
}
int SplitHeader::envelopePointerCount() const {
    return envelopePointers(*this);
}
int SplitHeader::modulatorPointerCount() const {
    return modulatorPointers(*this);
}

// Word 0 holds only RealTimeGroup. Formats without the full header start at word 1, which is why
// writeWords counts one word fewer for them.
int SplitHeader::firstEmittedWord(TargetFormat format) const {
    return isFullHeaderFormat(format) ? 0 : 1;
}

int SplitHeader::writeWords(std::int16_t* destination, TargetFormat format) {
    const int pointers = afterAllPointers(*this);
    // Example: 7 pointers give 11 words in a full-header format and 10 otherwise.
    return emitWords(destination, format, isFullHeaderFormat(format) ? pointers + 4 : pointers + 3);
}

FieldLocation SplitHeader::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(splitHeaderLayout(format), name, *this);
}

bool SplitHeader::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kSplitHeaderSndf, kSplitHeaderSndd, kSplitHeaderSndb});
}

int SplitHeader::convertValue(std::string_view name, int value, TargetFormat format, bool reverse) const {
    // RealTimeGroup is forced to 0 in the old formats in both directions; Alg goes through the
    // code tables.
    if (name == "RealTimeGroup")
        return isOldFormat(format) ? 0 : value;
    if (name == "Alg")
        return convertAlgorithm(value, format, reverse);
    return value;
}

// ---------------------------------------------------------------------------------------------------
// SplitDefinition

namespace {

// Rows: field(name, word, high bit, low bit), bit(name, word, bit), fullWord(name, word).
constexpr std::array<FieldRow, 8> kSplitDefinitionSndf{
    bit("Stereo", 0, 15), field("StartNote", 0, 14, 8), bit("Rep", 0, 7),         field("MinVel", 0, 6, 0),
    bit("End", 1, 15),    field("EndNote", 1, 14, 8),   field("MaxVel", 1, 6, 0), fullWord("Pointer", 2),
};
// Every format but SNDF.
constexpr std::array<FieldRow, 8> kSplitDefinitionOther{
    bit("Mn", 0, 15),  field("StartNote", 0, 14, 8), bit("Rep", 0, 7),         field("MinVel", 0, 6, 0),
    bit("End", 1, 15), field("EndNote", 1, 14, 8),   field("MaxVel", 1, 6, 0), fullWord("Pointer", 2),
};
// SNDF puts Stereo where the other formats put Mn, and both layouts leave bit 7 of word 1
// unassigned.
static_assert(rowsAreWellFormed(kSplitDefinitionSndf, 3) && rowsAreWellFormed(kSplitDefinitionOther, 3));
static_assert(unconditionalBitsInWord(kSplitDefinitionOther, 0) == 16);
static_assert(unconditionalBitsInWord(kSplitDefinitionOther, 1) == 15); // bit 7 unused
static_assert(unconditionalBitsInWord(kSplitDefinitionOther, 2) == 16);

} // namespace

SplitDefinition::SplitDefinition()
    : kernelObject(3, {{"Mn", 0},
                       {"Stereo", 0},
                       {"StartNote", 0},
                       {"Rep", 0},
                       {"MinVel", 0},
                       {"End", 0},
                       {"EndNote", 0},
                       {"MaxVel", 0},
                       {"Pointer", 0}}) {}

// Three words in every format; only the layout of word 0 differs.
int SplitDefinition::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, 3);
}

FieldLocation SplitDefinition::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(format == Format::SNDF ? std::span<const FieldRow>(kSplitDefinitionSndf)
                                                : std::span<const FieldRow>(kSplitDefinitionOther),
                         name, *this);
}

bool SplitDefinition::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kSplitDefinitionSndf, kSplitDefinitionOther});
}

bool SplitDefinition::setRangeParameter(std::string_view name, int value) {
    // During audition, the four range names update only the saved copy and leave the visible full
    // range alone; the result is whether the block holds the name. Any other name goes through
    // setParameter.
    if (audition_) {
        if (name == "StartNote")
            savedStartNote_ = value;
        else if (name == "EndNote")
            savedEndNote_ = value;
        else if (name == "MinVel")
            savedMinVel_ = value;
        else if (name == "MaxVel")
            savedMaxVel_ = value;
        else
            return setParameter(name, value);
        return holdsParameter(name);
    }
    // A disabled split keeps MaxVel at 0, so a new MaxVel goes only to the saved copy.
    if (!enabled_ && name == "MaxVel") {
        savedMaxVel_ = value;
        setOwnParameter("MaxVel", 0);
        return true;
    }
    return setParameter(name, value);
}

void SplitDefinition::setEnabled(bool enabled) {
    // Returning early matters: disabling twice would otherwise save the 0 already in MaxVel over
    // the real value.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (audition_)
        return; // the audition range stays in place; leaving audition restores the saved values
    // Disabling saves MaxVel and writes 0 to the visible field; enabling writes the saved value
    // back.
    if (!enabled) {
        savedMaxVel_ = getParameter("MaxVel");
        setOwnParameter("MaxVel", 0);
    } else {
        setOwnParameter("MaxVel", savedMaxVel_);
    }
}

void SplitDefinition::setAudition(bool audition) {
    if (audition == audition_)
        return;
    if (audition) {
        savedStartNote_ = getParameter("StartNote");
        savedEndNote_ = getParameter("EndNote");
        savedMinVel_ = getParameter("MinVel");
        // A disabled split already holds its MaxVel in savedMaxVel_ and 0 in the field, so reading
        // the field here would lose the saved value.
        if (enabled_)
            savedMaxVel_ = getParameter("MaxVel");
        // The audition range opens the split fully: notes 1 to 127 and velocities 0 to 127.
        setOwnParameter("StartNote", 1);
        setOwnParameter("EndNote", 127);
        setOwnParameter("MinVel", 0);
        setOwnParameter("MaxVel", 127);
        audition_ = true;
    } else {
        audition_ = false;
        setOwnParameter("StartNote", savedStartNote_);
        setOwnParameter("EndNote", savedEndNote_);
        setOwnParameter("MinVel", savedMinVel_);
        // Example: an enabled split with MaxVel 100 saves 100 and shows 127 during audition.
        // Disabling meanwhile only clears enabled_, so leaving audition writes 0 and keeps 100
        // saved until setEnabled(true) restores it.
        setOwnParameter("MaxVel", enabled_ ? savedMaxVel_ : 0);
    }
}

// Returns the range as the user set it: the saved copy while auditioning, and for MaxVel also
// while disabled; otherwise the live parameter.
int SplitDefinition::savedRangeValue(std::string_view name) const {
    if (name == "StartNote")
        return audition_ ? savedStartNote_ : getParameter(name);
    if (name == "EndNote")
        return audition_ ? savedEndNote_ : getParameter(name);
    if (name == "MinVel")
        return audition_ ? savedMinVel_ : getParameter(name);
    if (name == "MaxVel")
        return (audition_ || !enabled_) ? savedMaxVel_ : getParameter(name);
    return getParameter(name);
}

// ---------------------------------------------------------------------------------------------------
// LayerDefinition

namespace {

// SNDF replaces LayerNb with the key-off and ASV group fields.
constexpr std::array<FieldRow, 6> kLayerDefinitionSndf{
    bit("Kof", 0, 15),          bit("KofVol", 0, 14), field("KofSplit", 0, 13, 12),
    field("ASVGroup", 0, 9, 8), bit("Rep", 0, 7),     field("SplitNb", 0, 6, 0),
};
constexpr std::array<FieldRow, 4> kLayerDefinitionOther{
    bit("Kof", 0, 15),
    field("LayerNb", 0, 14, 8),
    bit("Rep", 0, 7),
    field("SplitNb", 0, 6, 0),
};
static_assert(rowsAreWellFormed(kLayerDefinitionSndf, 1) && rowsAreWellFormed(kLayerDefinitionOther, 1));
static_assert(unconditionalBitsInWord(kLayerDefinitionOther, 0) == 16);
static_assert(unconditionalBitsInWord(kLayerDefinitionSndf, 0) == 14); // bits 11:10 unused

} // namespace

LayerDefinition::LayerDefinition()
    : kernelObject(1, {{"Kof", 0},
                       {"KofVol", 0},
                       {"KofSplit", 0},
                       {"ASVGroup", 0},
                       {"LayerNb", 0},
                       {"Rep", 0},
                       {"SplitNb", 0}}) {}

int LayerDefinition::writeWords(std::int16_t* destination, TargetFormat format) {
    // One word in full-header formats and none otherwise, although the non-SNDF table still
    // locates fields.
    return emitWords(destination, format, isFullHeaderFormat(format) ? 1 : 0);
}

FieldLocation LayerDefinition::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(format == Format::SNDF ? std::span<const FieldRow>(kLayerDefinitionSndf)
                                                : std::span<const FieldRow>(kLayerDefinitionOther),
                         name, *this);
}

bool LayerDefinition::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kLayerDefinitionSndf, kLayerDefinitionOther});
}

// ---------------------------------------------------------------------------------------------------
// InstrumentFlags, ASV, FXRackPointer: SNDF only

namespace {

constexpr std::array<FieldRow, 7> kInstrumentFlagsSndf{
    bit("KOff", 0, 15), field("LayerNb", 0, 14, 8), field("KOffEG", 0, 7, 6), field("LegatoMode", 0, 5, 3),
    bit("FX", 0, 2),    bit("ASV", 0, 1),           bit("Tun", 0, 0),
};
static_assert(rowsAreWellFormed(kInstrumentFlagsSndf, 1) &&
              unconditionalBitsInWord(kInstrumentFlagsSndf, 0) == 16);

constexpr std::array<FieldRow, 2> kASVSndf{
    field("Mode", 0, 7, 5),
    field("GroupLayerNb", 0, 4, 0),
};
// Mode and GroupLayerNb fill only the low byte; bits 15:8 stay unassigned.
static_assert(rowsAreWellFormed(kASVSndf, 1));

constexpr std::array<FieldRow, 1> kFXRackPointerSndf{
    fullWord("Pointer", 0),
};

template <std::size_t N>
std::span<const FieldRow> sndfOnly(const std::array<FieldRow, N>& rows, Format format) {
    // Other formats get an empty table, matching the zero word count these blocks write outside
    // SNDF.
    return format == Format::SNDF ? std::span<const FieldRow>(rows) : std::span<const FieldRow>();
}

} // namespace

InstrumentFlags::InstrumentFlags()
    : kernelObject(1, {{"KOff", 0},
                       {"LayerNb", 1},
                       {"KOffEG", 0},
                       {"LegatoMode", 0},
                       {"FX", 0},
                       {"Tun", 0},
                       {"ASV", 0}}) {}

int InstrumentFlags::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, format == Format::SNDF ? 1 : 0);
}
FieldLocation InstrumentFlags::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(sndfOnly(kInstrumentFlagsSndf, format), name, *this);
}

bool InstrumentFlags::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kInstrumentFlagsSndf});
}

ASV::ASV() : kernelObject(1, {{"Mode", 0}, {"GroupLayerNb", 0}}) {}

int ASV::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, format == Format::SNDF ? 1 : 0);
}
FieldLocation ASV::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(sndfOnly(kASVSndf, format), name, *this);
}

bool ASV::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kASVSndf});
}

FXRackPointer::FXRackPointer() : kernelObject(1, {{"Pointer", 0}}) {}

int FXRackPointer::writeWords(std::int16_t* destination, TargetFormat format) {
    return emitWords(destination, format, format == Format::SNDF ? 1 : 0);
}
FieldLocation FXRackPointer::locateField(std::string_view name, TargetFormat format) const {
    return locateInTable(sndfOnly(kFXRackPointerSndf, format), name, *this);
}

bool FXRackPointer::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kFXRackPointerSndf});
}

// ---------------------------------------------------------------------------------------------------
// PtrTab: the same twelve words in every format; words 8 and 11 stay 0.

namespace {
// Words 8 and 11 have no row, so nothing is ever packed into them.
constexpr std::array<FieldRow, 10> kPtrTab{
    fullWord("Mix1L", 0), fullWord("Mix1H", 1), fullWord("Mix2L", 2), fullWord("Mix2H", 3),
    fullWord("Mix3L", 4), fullWord("Mix3H", 5), fullWord("Mix4L", 6), fullWord("Mix4H", 7),
    fullWord("Mod0", 9),  fullWord("Mod1", 10),
};
static_assert(rowsAreWellFormed(kPtrTab, 12));
static_assert(unconditionalBitsInWord(kPtrTab, 8) == 0 && unconditionalBitsInWord(kPtrTab, 11) == 0);
} // namespace

PtrTab::PtrTab()
    : kernelObject(12, {{"Mix1L", 0},
                        {"Mix1H", 0},
                        {"Mix2L", 0},
                        {"Mix2H", 0},
                        {"Mix3L", 0},
                        {"Mix3H", 0},
                        {"Mix4L", 0},
                        {"Mix4H", 0},
                        {"Mod0", 0},
                        {"Mod1", 0}}) {}

int PtrTab::writeWords(std::int16_t* destination, TargetFormat format) {
    // Always twelve words; neither this method nor locateField consults the format.
    return emitWords(destination, format, 12);
}
FieldLocation PtrTab::locateField(std::string_view name, TargetFormat) const {
    return locateInTable(kPtrTab, name, *this);
}

bool PtrTab::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kPtrTab});
}

} // namespace vtb

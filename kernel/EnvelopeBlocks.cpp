/*
 * Implements the envelope (EG with a growable list of segments), the LFO modulator (Mod) and the
 * per-key table (Kbd). EG, its segments and Mod find their fields through FieldRow tables that are
 * checked at compile time; Kbd works out each key's word and bits from its key range and mode. EG
 * and Kbd override storedValue and storeValue, so that names such as "Rate2" or "KLIS-Key3" reach
 * a segment or a fixed slot of the parameter list instead of the base lookup. The editing calls
 * change the block and then call markDirty.
 */
#include "kernel/EnvelopeBlocks.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

namespace {

// Rows: field(name, word, high bit, low bit), bit(name, word, bit), fullWord(name, word).
constexpr std::array<FieldRow, 4> kEG{
    field("InitAmplitude", 0, 14, 8),
    field("DynEG", 0, 7, 3),
    bit("Kbd", 0, 2),
    field("KbdNb", 0, 1, 0),
};
// Word 0 of a segment packs Code, Level and Rate into all 16 bits; JumpBack fills word 1, which
// writeWords emits only when Code is 1.
constexpr std::array<FieldRow, 4> kEGSegment{
    field("Code", 0, 15, 13),
    field("Level", 0, 12, 7),
    field("Rate", 0, 6, 0),
    fullWord("JumpBack", 1),
};
// Word 0 leaves bits 15 and 7..4 unused, and word 1 leaves bits 15 and 7 unused.
constexpr std::array<FieldRow, 5> kMod{
    field("LFOAttack", 0, 14, 8), field("Wave", 0, 3, 1),     bit("Busy", 0, 0),
    field("LFOSpeed", 1, 14, 8),  field("LFODelay", 1, 6, 0),
};
// EG has one word, and each segment and Mod have two, so every row must fall inside that many
// words.
static_assert(rowsAreWellFormed(kEG, 1) && rowsAreWellFormed(kEGSegment, 2) && rowsAreWellFormed(kMod, 2));
// EG word 0 uses 7+5+1+2 = 15 bits, leaving bit 15 free; a segment's word 0 uses 3+6+7 = 16.
static_assert(unconditionalBitsInWord(kEG, 0) == 15 && unconditionalBitsInWord(kEGSegment, 0) == 16);
// Mod totals are 7+3+1 = 11 in word 0 and 7+7 = 14 in word 1.
static_assert(unconditionalBitsInWord(kMod, 0) == 11 && unconditionalBitsInWord(kMod, 1) == 14);

// "Rate2" -> ("Rate", 2) for the segment parameters; false for any other name.
bool splitSegmentName(std::string_view name, std::string_view& parameter, int& index) {
    // Only the prefix is tested, so the parameter handed back is everything before the trailing
    // digits.
    static constexpr std::array<std::string_view, 4> kPrefixes{"Rate", "Level", "Code", "JumpBack"};
    const bool segmentName = std::any_of(kPrefixes.begin(), kPrefixes.end(), [name](std::string_view prefix) {
        return name.starts_with(prefix);
    });
    if (!segmentName)
        return false;
    // Scans back over trailing digits: for "JumpBack12", digits stops at 8, giving parameter
    // "JumpBack" and index 12.
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
        --digits;
    // A name with no trailing digits, such as "Rate", is not a segment name, and neither is one
    // with more than six; six digits keep stoi within int range.
    if (digits == name.size() || name.size() - digits > 6)
        return false;
    parameter = name.substr(0, digits);
    index = std::stoi(std::string(name.substr(digits)));
    return true;
}

// Builds a segment with the given Level, Rate and Code and leaves JumpBack at 0; the assert checks
// each name is held and is compiled out under NDEBUG.
EG::Segment makeSegment(int level, int rate, int code) {
    EG::Segment segment;
    for (const auto& [name, value] :
         {std::pair{"Level", level}, std::pair{"Rate", rate}, std::pair{"Code", code}}) {
        [[maybe_unused]] const bool held = segment.setParameter(name, value);
        assert(held);
    }
    return segment;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// EG::Segment

EG::Segment::Segment() : kernelObject(2, {{"Code", 3}, {"Level", 0}, {"Rate", 0}, {"JumpBack", 0}}) {}

int EG::Segment::writeWords(std::int16_t* destination, TargetFormat format) {
    // Asks for two words when Code is 1 and one otherwise.
    return emitWords(destination, format, getParameter("Code") == 1 ? 2 : 1);
}

FieldLocation EG::Segment::locateField(std::string_view name, TargetFormat) const {
    return locateInTable(kEGSegment, name, *this);
}

bool EG::Segment::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kEGSegment});
}

// ---------------------------------------------------------------------------------------------------
// EG

EG::EG() : kernelObject(1, {{"InitAmplitude", 63}, {"DynEG", 0}, {"Kbd", 0}, {"KbdNb", 0}}) {
    // The default envelope has three segments (Level/Rate/Code): 63/99/0, 63/99/2 and 0/90/3; Code
    // 3 is where loadWords stops.
    segments_.push_back(makeSegment(63, 99, 0));
    segments_.push_back(makeSegment(63, 99, 2));
    segments_.push_back(makeSegment(0, 90, 3));
}

int EG::writeWords(std::int16_t* destination, TargetFormat format) {
    // Word 0 comes first, then each segment at the running offset; a null destination stays null,
    // so the walk still adds up the total count that loadWords returns.
    int count = emitWords(destination, format, 1);
    for (Segment& segment : segments_)
        count += segment.writeWords(destination != nullptr ? destination + count : nullptr, format);
    return count;
}

FieldLocation EG::locateField(std::string_view name, TargetFormat) const {
    return locateInTable(kEG, name, *this);
}

bool EG::holdsParameter(std::string_view name) const {
    std::string_view parameter;
    int index = 0;
    // A segment name counts for any index below kMaximumSegments, even past segmentCount, because
    // storeValue grows the list to reach it.
    return tablesHold(name, {kEG}) || (splitSegmentName(name, parameter, index) && index < kMaximumSegments);
}

int EG::storedValue(std::string_view name) const {
    std::string_view parameter;
    int index = 0;
    if (!splitSegmentName(name, parameter, index))
        return kernelObject::storedValue(name);
    // Reading a segment past the current count gives 0 and does not grow the list.
    return index < segmentCount() ? segment(index).getParameter(parameter) : 0;
}

bool EG::storeValue(std::string_view name, int value) {
    std::string_view parameter;
    int index = 0;
    if (!splitSegmentName(name, parameter, index))
        return kernelObject::storeValue(name, value);
    if (index >= kMaximumSegments)
        return false;
    // The segment name was split from one of the segment's own fields.
    setSegmentValue(parameter, index, value);
    return true;
}

void EG::setSegmentValue(std::string_view field, int index, int value) {
    if (index < 0 || index >= kMaximumSegments)
        return;
    // Writing segment 5 of a three-segment envelope first appends default segments 3, 4 and 5.
    if (index >= segmentCount())
        setSegmentCount(index + 1);
    [[maybe_unused]] const bool held = segments_[static_cast<std::size_t>(index)].setParameter(field, value);
    assert(held);
    markDirty();
}

void EG::insertSegment(int index) {
    if (segmentCount() >= kMaximumSegments)
        return;
    // The index is clamped to 0..segmentCount, so a negative index inserts at the front and any
    // index past the end appends.
    const auto position = static_cast<std::size_t>(std::clamp(index, 0, segmentCount()));
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(position), Segment());
    markDirty();
}

void EG::removeSegment(int index) {
    if (index < 0 || index >= segmentCount())
        return;
    segments_.erase(segments_.begin() + index);
    markDirty();
}

void EG::setSegmentCount(int count) {
    // A count over kMaximumSegments becomes 256 and a negative one becomes 0; an unchanged count
    // leaves the block unmarked.
    count = std::clamp(count, 0, kMaximumSegments);
    if (count == segmentCount())
        return;
    segments_.resize(static_cast<std::size_t>(count));
    markDirty();
}

int EG::loadWords(const std::int16_t* source, int available, TargetFormat format) {
    // A null source is handled as one holding no words: word 0 is loaded with 0 available and no
    // segment is read.
    if (source == nullptr)
        available = 0;
    loadOwnWords(source, std::min(available, 1), format);
    int position = 1;
    int loaded = 0;
    // Reads segments back to back, moving position by what each segment's loadWords returns, and
    // reuses existing segments before appending new ones.
    while (position < available && loaded < kMaximumSegments) {
        if (loaded >= segmentCount())
            segments_.emplace_back();
        Segment& segment = segments_[static_cast<std::size_t>(loaded)];
        position += segment.loadWords(source + position, available - position, format);
        ++loaded;
        // Code 3 ends the envelope, and loading stops there even when words remain.
        if (segment.getParameter("Code") == 3)
            break;
    }
    // Drops segments left from before the load; a three-segment list that loads two keeps two.
    segments_.resize(static_cast<std::size_t>(loaded));
    markDirty();
    // Returns the size the block now writes, worked out from the loaded state rather than from
    // position.
    return writeWords(nullptr, format);
}

// ---------------------------------------------------------------------------------------------------
// Mod

Mod::Mod()
    : kernelObject(2, {{"LFOAttack", 0}, {"Wave", 0}, {"LFOSpeed", 0}, {"LFODelay", 0}, {"Busy", 1}}) {}

int Mod::writeWords(std::int16_t* destination, TargetFormat format) {
    // Two words, whatever the format.
    return emitWords(destination, format, 2);
}

FieldLocation Mod::locateField(std::string_view name, TargetFormat) const {
    return locateInTable(kMod, name, *this);
}

bool Mod::holdsParameter(std::string_view name) const {
    return tablesHold(name, {kMod});
}

// ---------------------------------------------------------------------------------------------------
// Kbd

namespace {
// The key number of a parameter name made only of decimal digits, or -1.
int keyOfName(std::string_view name) {
    // Only one to three characters, all digits, with a value of 127 or less: "64" gives 64, while
    // "128" and "" give -1; "007" gives 7 here.
    if (name.empty() || name.size() > 3)
        return -1;
    int key = 0;
    for (const char character : name) {
        if (character < '0' || character > '9')
            return -1;
        key = key * 10 + (character - '0');
    }
    return key <= 127 ? key : -1;
}

constexpr int keyCount = 128;
constexpr int breakpointCount = 6;
constexpr std::string_view breakpointKeyPrefix = "KLIS-Key";
constexpr std::string_view breakpointValuePrefix = "KLIS-Value";

// The breakpoint index of "KLIS-Key"i (or "KLIS-Value"i with that prefix), or -1.
int breakpointOfName(std::string_view name, std::string_view prefix) {
    // Needs exactly one digit from 0 to 5 after the prefix: "KLIS-Key3" gives 3, while "KLIS-Key6"
    // and "KLIS-Key10" give -1.
    if (name.size() != prefix.size() + 1 || !name.starts_with(prefix) || name.back() < '0' ||
        name.back() >= '0' + breakpointCount)
        return -1;
    return name.back() - '0';
}

// Where a name the table itself holds sits in its parameter list: the keys "0".."127" first, then each
// breakpoint's key and value; -1 for any other name (a key spelt with a leading zero included).
int ownParameterIndex(std::string_view name) {
    const int key = keyOfName(name);
    if (key >= 0)
        return name.size() == 1 || name.front() != '0' ? key : -1;
    // Breakpoint i's key sits at 128 + 2i and its value at 128 + 2i + 1, so KLIS-Value2 is at 133.
    if (const int point = breakpointOfName(name, breakpointKeyPrefix); point >= 0)
        return keyCount + 2 * point;
    if (const int point = breakpointOfName(name, breakpointValuePrefix); point >= 0)
        return keyCount + 2 * point + 1;
    return -1;
}

// The parameters of a new table, in the order ownParameterIndex gives them: the keys at 0, the first two
// breakpoints at keys 0 and 127, the others empty (key -1).
const std::vector<kernelObject::Parameter>& newTableParameters() {
    // The names, kept for the program's lifetime: the list holds views of them.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        list.reserve(keyCount + 2 * breakpointCount);
        for (int key = 0; key < keyCount; ++key)
            list.push_back(std::to_string(key));
        for (int index = 0; index < breakpointCount; ++index) {
            list.push_back(std::string(breakpointKeyPrefix) + std::to_string(index));
            list.push_back(std::string(breakpointValuePrefix) + std::to_string(index));
        }
        return list;
    }();
    static const std::vector<kernelObject::Parameter> parameters = [] {
        std::vector<kernelObject::Parameter> list;
        list.reserve(names.size());
        for (int key = 0; key < keyCount; ++key)
            list.emplace_back(names[static_cast<std::size_t>(key)], 0);
        for (int index = 0; index < breakpointCount; ++index) {
            // Breakpoint 0 starts at key 0 and breakpoint 1 at key 127; the other four start at
            // -1, which countBreakpoints does not count.
            const int defaultKey = index == 0 ? 0 : (index == 1 ? 127 : -1);
            const auto at = static_cast<std::size_t>(keyCount + 2 * index);
            list.emplace_back(names[at], defaultKey);
            list.emplace_back(names[at + 1], 0);
        }
        return list;
    }();
    return parameters;
}
} // namespace

Kbd::Kbd(Mode mode)
    : kernelObject(mode == Mode::SixteenBit ? 128 : 32, newTableParameters()), mode_(mode) {}

int Kbd::storedValue(std::string_view name) const {
    const int index = ownParameterIndex(name);
    // A fixed index with no search; names that are neither keys nor breakpoints fall back to the
    // base lookup.
    return index >= 0 ? valueAt(static_cast<std::size_t>(index)) : kernelObject::storedValue(name);
}

bool Kbd::storeValue(std::string_view name, int value) {
    const int index = ownParameterIndex(name);
    if (index < 0)
        return kernelObject::storeValue(name, value);
    setValueAt(static_cast<std::size_t>(index), value);
    return true;
}

void Kbd::setKeyValue(int key, int value) {
    // Out-of-range keys are clamped, so key 200 sets key 127 and -5 sets key 0.
    setValueAt(static_cast<std::size_t>(std::clamp(key, 0, keyCount - 1)), value);
    markDirty();
}

void Kbd::setKeyRange(int firstKey, int lastKey) {
    // Each end is clamped on its own, so firstKey can end up above lastKey, and then writeWords
    // asks for 0 words.
    firstKey_ = std::clamp(firstKey, 0, 127);
    lastKey_ = std::clamp(lastKey, 0, 127);
    markDirty();
}

int Kbd::writeWords(std::int16_t* destination, TargetFormat format) {
    int count = 0;
    if (lastKey_ >= firstKey_)
        count = mode_ == Mode::SixteenBit ? lastKey_ - firstKey_ + 1 : (lastKey_ - firstKey_) / 4 + 1;
    return emitWords(destination, format, count);
}

FieldLocation Kbd::locateField(std::string_view name, TargetFormat) const {
    const int key = keyOfName(name);
    // Non-key names get key -1, which is below any firstKey, so they have no location either.
    if (key < firstKey_ || key > lastKey_)
        return {};
    const int offset = key - firstKey_;
    FieldLocation location;
    location.isSigned = true;
    if (mode_ == Mode::SixteenBit) {
        location.word = offset;
        location.highBit = 15;
        location.lowBit = 0;
        return location;
    }
    // One byte for every second key, two bytes per word.
    if (offset % 2 != 0)
        return {};
    location.word = offset / 4;
    location.lowBit = (offset / 2) % 2 == 0 ? 0 : 8;
    location.highBit = location.lowBit + 7;
    return location;
}

bool Kbd::holdsParameter(std::string_view name) const {
    // The breakpoints describe the table for an editor and the loader; they take no words.
    return keyOfName(name) >= 0 || breakpointOfName(name, breakpointKeyPrefix) >= 0 ||
           breakpointOfName(name, breakpointValuePrefix) >= 0;
}

int Kbd::countBreakpoints() const {
    // A new table has two breakpoints, at keys 0 and 127.
    int count = 0;
    for (int index = 0; index < breakpointCount; ++index)
        if (valueAt(static_cast<std::size_t>(keyCount + 2 * index)) >= 0)
            ++count;
    return count;
}

} // namespace vtb

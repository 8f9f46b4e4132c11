/*
 * Implements the shared block base: named integer parameters, bit-range access to them, and
 * packing to and from 16-bit words. The derived class supplies the layout through locateField,
 * convertValue, holdsParameter and firstEmittedWord; this code walks the parameter list against
 * it. Setting a parameter marks the block dirty, and emitWords packs only when the block is dirty
 * or the format has changed. Loading zeroes the words, copies in what the source gives, then
 * extracts every placed parameter. Names a block does not start with are interned in one
 * process-wide set, so that the parameter list can hold views of them.
 */
#include "kernel/KernelObject.h"

#include "kernel/BlockLog.h"
#include "kernel/NameLookup.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace vtb {

namespace {

// Low-bit mask as wide as the range, e.g. [7:4] gives width 4 and 0xF; a width of 32 is
// special-cased because shifting 1u by 32 is undefined.
std::uint32_t rangeMask(int highBit, int lowBit) {
    const int width = highBit - lowBit + 1;
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Accepts only a whole decimal number from 0 to 31: "3x" fails because ptr stops short of the end,
// and "-1" fails the range check.
bool parseBitIndex(std::string_view text, int& value) {
    if (text.empty())
        return false;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= 0 && value <= 31;
}

// A name a block is given that is not one of its own: kept once for the program's lifetime, as the
// parameter list holds views of its names.
std::string_view lastingName(std::string_view name) {
    // The set is shared by every block, so the lock serialises lookups and insertions; std::set
    // nodes never move, so a returned view stays valid as more names arrive.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> names;
    const std::lock_guard lock(mutex);
    auto found = names.find(name);
    if (found == names.end())
        found = names.emplace(name).first;
    return *found;
}

} // namespace

// E.g. "Gain[7:4]" gives base "Gain" with bits 7..4, and "Gain[3]" gives 3..3; "[3]", a missing
// ']' and "Gain[4:7]" all fail.
bool parseParameterName(std::string_view name, ParameterName& parsed) {
    parsed = ParameterName{name};
    const auto open = name.find('[');
    if (open == std::string_view::npos)
        return true;
    if (name.back() != ']' || open == 0)
        return false;
    parsed.base = name.substr(0, open);
    // Drops both brackets: the size minus the text up to '[' minus the two bracket characters.
    const std::string_view range = name.substr(open + 1, name.size() - open - 2);
    const auto colon = range.find(':');
    int high = 0;
    int low = 0;
    if (colon == std::string_view::npos) {
        if (!parseBitIndex(range, high))
            return false;
        low = high;
    } else if (!parseBitIndex(range.substr(0, colon), high) || !parseBitIndex(range.substr(colon + 1), low)) {
        return false;
    }
    if (high < low)
        return false;
    parsed.hasRange = true;
    parsed.highBit = high;
    parsed.lowBit = low;
    return true;
}

kernelObject::kernelObject(int wordCount, std::initializer_list<std::pair<std::string_view, int>> parameters)
    : parameters_(parameters), startingCount_(parameters_.size()),
      words_(static_cast<std::size_t>(std::max(wordCount, 0)), 0) {}

kernelObject::kernelObject(int wordCount, std::vector<Parameter> parameters)
    : parameters_(std::move(parameters)), startingCount_(parameters_.size()),
      words_(static_cast<std::size_t>(std::max(wordCount, 0)), 0) {}

int kernelObject::convertValue(std::string_view, int value, TargetFormat, bool) const {
    return value;
}

const kernelObject::Parameter* kernelObject::find(std::string_view name) const {
    const auto it = findByName(parameters_.begin(), parameters_.end(), name,
                               [](const Parameter& parameter) { return parameter.first; });
    return it == parameters_.end() ? nullptr : &*it;
}

int kernelObject::storedValue(std::string_view name) const {
    const Parameter* parameter = find(name);
    return parameter != nullptr ? parameter->second : 0;
}

bool kernelObject::storeValue(std::string_view name, int value) {
    if (auto* parameter = const_cast<Parameter*>(find(name))) {
        parameter->second = value;
        // Entries at or after startingCount_ were appended by name later, so only a hit below that
        // index counts as a starting parameter.
        return static_cast<std::size_t>(parameter - parameters_.data()) < startingCount_;
    }
    // An unknown name is appended under its interned view, so later finds match it and its text
    // outlives the caller's string.
    parameters_.emplace_back(lastingName(name), value);
    return false;
}

int kernelObject::getParameter(std::string_view name) const {
    ParameterName parsed;
    if (!parseParameterName(name, parsed))
        return 0;
    const int value = storedValue(parsed.base);
    if (!parsed.hasRange)
        return value;
    // E.g. a stored 0xA5 read as [7:4] shifts to 0xA and masks to 0xA.
    return static_cast<int>((static_cast<std::uint32_t>(value) >> parsed.lowBit) &
                            rangeMask(parsed.highBit, parsed.lowBit));
}

bool kernelObject::setParameter(std::string_view name, int value) {
    ParameterName parsed;
    if (!parseParameterName(name, parsed))
        return false;
    if (parsed.hasRange) {
        // E.g. an old value of 0x00FF with [11:8] set to 3 gives mask 0xF00 and bits 0x300, so the
        // result is 0x03FF; value bits wider than the range are dropped.
        const std::uint32_t mask = rangeMask(parsed.highBit, parsed.lowBit) << parsed.lowBit;
        const auto old = static_cast<std::uint32_t>(storedValue(parsed.base));
        const auto bits = (static_cast<std::uint32_t>(value) << parsed.lowBit) & mask;
        value = static_cast<int>((old & ~mask) | bits);
    }
    const bool startedWith = storeValue(parsed.base, value);
    dirty_ = true;
    // A name appended earlier is not a starting parameter, so holdsParameter decides whether it
    // counts, which covers layout-steering flags kept without a field.
    return startedWith || holdsParameter(parsed.base);
}

void kernelObject::setOwnParameter(std::string_view name, int value) {
    [[maybe_unused]] const bool held = setParameter(name, value);
    assert(held && "a block sets a parameter of its own that it does not hold");
}

void kernelObject::pack(TargetFormat format) {
    // Each field clears only its own bits: bits that no field owns keep what loadWords brought in, so
    // words loaded from a legacy instrument and packed again stay as they were. Words laid out for
    // another format have nothing to keep.
    if (wordsFormat_ != format)
        std::fill(words_.begin(), words_.end(), std::int16_t{0});
    for (const auto& [name, stored] : parameters_) {
        const FieldLocation location = locateField(name, format);
        if (!location.present())
            continue;
        // Only fields marked converted pass through convertValue; the rest are inserted as stored.
        const int value = location.converted ? convertValue(name, stored, format, false) : stored;
        insertField(words_, location, value);
    }
    dirty_ = false;
    // Recording the format lets emitWords skip repacking, and lets a later pack for the same
    // format keep bits no field owns.
    wordsFormat_ = format;
}

int kernelObject::emitWords(std::int16_t* destination, TargetFormat format, int count) {
    if (destination == nullptr)
        return count;
    if (dirty_ || wordsFormat_ != format)
        pack(format);
    const int first = firstEmittedWord(format);
    const int available = std::max(0, wordCount() - first);
    // E.g. with 8 words, a first emitted word of 1 and a count of 7, all 7 words after word 0 are
    // copied.
    const int copied = std::clamp(count, 0, available);
    std::copy_n(words_.begin() + first, copied, destination);
    // A count beyond the allocated words cannot arise from the layouts; fill rather than read past.
    std::fill_n(destination + copied, std::max(0, count - copied), std::int16_t{0});
    return count;
}

void kernelObject::loadOwnWords(const std::int16_t* source, int available, TargetFormat format) {
    const int first = firstEmittedWord(format);
    const int count = std::clamp(available, 0, std::max(0, wordCount() - first));
    std::fill(words_.begin(), words_.end(), std::int16_t{0});
    if (source != nullptr)
        std::copy_n(source, count, words_.begin() + first);
    // Only the words actually copied are logged.
    for (int index = first; index < first + count; ++index)
        writeBlockLog("Word " + std::to_string(index) + " = " +
                      std::to_string(words_[static_cast<std::size_t>(index)]));

    // Where a field is depends on other parameters (a flag that adds a word, a count of pointers).
    // Extracting twice lets a field whose condition comes later in the parameter order see the
    // loaded condition rather than the value the block had before.
    for (int pass = 0; pass < 2; ++pass) {
        // Logging waits for the second pass, so each parameter is logged once with its final
        // value.
        const bool lastPass = pass == 1;
        for (std::size_t index = 0; index < parameters_.size(); ++index) {
            const std::string_view name = parameters_[index].first;
            const FieldLocation location = locateField(name, format);
            if (!location.present())
                continue;
            int value = extractField(words_, location);
            if (location.converted)
                value = convertValue(name, value, format, true);
            storeValue(name, value);
            if (lastPass)
                writeBlockLog(std::string(name) + " = " + std::to_string(value));
        }
    }
    // Marked dirty so the next emit repacks from the parameters; because the format matches, bits
    // no field owns keep the loaded value.
    dirty_ = true;
    wordsFormat_ = format;
}

int kernelObject::loadWords(const std::int16_t* source, int available, TargetFormat format) {
    loadOwnWords(source, available, format);
    // writeWords with no destination only reports the block's word count in this format, which
    // tells the caller how far to advance.
    return writeWords(nullptr, format);
}

} // namespace vtb

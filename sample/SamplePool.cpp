/*
 * Keeps one record per distinct sample path in insertion order. Each record sits behind a
 * unique_ptr, so its address stays fixed as the vector grows, and a map from the case-folded path
 * to the first index serves lookups. addSample merges usage into an existing record, adds a
 * placeholder for a path that names no file, or reads the file's properties. Usage is rebuilt per
 * instrument: recomputeInstrumentUsage clears each record's usage except its loop points, then
 * merges the usage of every sample split, and instrumentSampleBytes sums the resulting spans.
 * getSampleValue and getSampleText answer named properties, including per-channel "mapping." and
 * "usageStats." keys that carry a channel suffix.
 */
#include "sample/SamplePool.h"

#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"
#include "platform/TimeText.h"
#include "sample/InstrumentSampleView.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

namespace vtb {

namespace {

// The file a sample path names on this host: document separators converted, and each segment matched
// ignoring case the way the file systems the documents come from do.
std::string hostSamplePath(const std::string& path) { return findIgnoringCase(toHostSeparators(path)); }

// Path texts equal ignoring case, with "\\" and "/" taken as the same separator.
// A path as the pool compares it: ASCII letters in lower case, "\\" as "/".
std::string foldedPath(std::string_view path) {
    // Only ASCII letters fold, so other bytes compare exactly: "Samples\Piano.WAV" folds to
    // "samples/piano.wav".
    std::string folded(path);
    for (char& c : folded) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Stands in for a path with no file: unity note 60 and a forward loop, with everything else left
// at its SampleProperties defaults.
SampleRecord placeholderRecord(const std::string& path) {
    SampleRecord record;
    record.properties.path = path;
    record.properties.unityNote = 60;
    record.properties.loopType = loopTypeForward;
    return record;
}

// None marks a key without a channel suffix, which the per-channel getters answer with 0 or an
// empty text.
enum class Channel { None, Left, Right };

// Splits "base" + suffix where the suffix is "Mono", "Left", "0" (left or mono) or "Right".
std::pair<std::string_view, Channel> splitChannelSuffix(std::string_view key) {
    for (const auto& [suffix, channel] : {std::pair<std::string_view, Channel>{"Right", Channel::Right},
                                          {"Mono", Channel::Left},
                                          {"Left", Channel::Left},
                                          {"0", Channel::Left}}) {
        // The suffix must leave a non-empty base, so a key that is only "Left" is not split. For
        // example, "usageStats.LastUsedSampleRight" splits into "usageStats.LastUsedSample" and
        // Right.
        if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix)
            return {key.substr(0, key.size() - suffix.size()), channel};
    }
    return {key, Channel::None};
}

// Booleans come back as 0 or 1; an unknown name gives nothing, which the callers turn into 0 or an
// empty text.
std::optional<int> usageValue(const ChannelUsage& usage, std::string_view name) {
    if (name == "FirstUsedSample") return usage.firstUsedSample;
    if (name == "FirstLoopedSample") return usage.firstLoopedSample;
    if (name == "LastLoopedSample") return usage.lastLoopedSample;
    if (name == "LastUsedSample") return usage.lastUsedSample;
    if (name == "ConsistentStartEnd") return usage.consistentStartEnd;
    if (name == "UsedIn8bits") return usage.usedIn8bits;
    if (name == "UsedIn16bits") return usage.usedIn16bits;
    if (name == "ForwardLoop") return usage.forwardLoop;
    if (name == "AlternateLoop") return usage.alternateLoop;
    if (name == "FlipLoop") return usage.flipLoop;
    return std::nullopt;
}

// The four frame positions, the only usage keys that getSampleText answers.
bool isFrameUsageKey(std::string_view name) {
    return name == "FirstUsedSample" || name == "FirstLoopedSample" || name == "LastLoopedSample" ||
           name == "LastUsedSample";
}

std::optional<int> mappingValue(const SampleRecord& record, std::string_view name, bool right) {
    const SampleMapping& mapping = record.mapping;
    // A mono sample has only the left fields.
    right = right && record.properties.stereo;
    if (name == "Address") return right ? mapping.addressRight : mapping.address;
    if (name == "Page") return right ? mapping.pageRight : mapping.page;
    if (name == "HighByte") return right ? mapping.highByteRight : mapping.highByte;
    if (name == "Unsigned") return right ? mapping.isUnsignedRight : mapping.isUnsigned;
    return std::nullopt;
}

// Keys answered the same way by both getters; the text getter prints these numbers in decimal.
std::optional<int> plainValue(const SampleProperties& p, std::string_view key) {
    if (key == "FileExists") return p.fileExists;
    if (key == "SampleRate") return p.sampleRate;
    if (key == "Stereo") return p.stereo;
    if (key == "Bits") return p.bits;
    if (key == "Length") return p.length;
    if (key == "UnityNote") return p.unityNote;
    if (key == "FineTune") return p.fineTune;
    if (key == "LoopEnd") return p.loopEnd;
    if (key == "LowNote") return p.lowNote;
    if (key == "HighNote") return p.highNote;
    if (key == "LowVelocity") return p.lowVelocity;
    if (key == "HighVelocity") return p.highVelocity;
    return std::nullopt;
}

constexpr std::string_view mappingPrefix = "mapping.";
constexpr std::string_view usagePrefix = "usageStats.";

// Milliseconds since the epoch are truncated to whole seconds and shown in local time; a failed
// conversion gives an empty text.
std::string timeText(std::int64_t milliseconds) {
    const auto seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return {};
    return formatTimeText(local);
}

// Negative frame values mean unset. The first used frame takes the lower set value and the last
// used frame the higher one. For loop points the first set value stays, and a later different one
// clears consistentStartEnd, which nothing here sets back. Flags are ORed and maxPitch keeps its
// highest value.
void mergeChannel(ChannelUsage& into, const ChannelUsage& from) {
    if (from.firstUsedSample >= 0)
        into.firstUsedSample =
            into.firstUsedSample >= 0 ? std::min(into.firstUsedSample, from.firstUsedSample) : from.firstUsedSample;
    // An unset value is negative, so max picks from's value when into is unset.
    if (from.lastUsedSample >= 0)
        into.lastUsedSample = std::max(into.lastUsedSample, from.lastUsedSample);
    for (const auto member : {&ChannelUsage::firstLoopedSample, &ChannelUsage::lastLoopedSample}) {
        if (from.*member < 0)
            continue;
        if (into.*member < 0)
            into.*member = from.*member;
        else if (into.*member != from.*member)
            into.consistentStartEnd = false;
    }
    into.usedIn8bits = into.usedIn8bits || from.usedIn8bits;
    into.usedIn16bits = into.usedIn16bits || from.usedIn16bits;
    into.forwardLoop = into.forwardLoop || from.forwardLoop;
    into.alternateLoop = into.alternateLoop || from.alternateLoop;
    into.flipLoop = into.flipLoop || from.flipLoop;
    into.maxPitch = std::max(into.maxPitch, from.maxPitch);
}

// Bytes of the used span: a first frame of 100 and a last of 199 in 16 bits give (199 - 100 + 1) *
// 2 = 200. 64-bit arithmetic keeps large spans from overflowing int.
std::int64_t channelBytes(const ChannelUsage& usage) {
    if (usage.firstUsedSample < 0 || usage.lastUsedSample < 0)
        return 0;
    return (std::int64_t{usage.lastUsedSample} - usage.firstUsedSample + 1) * (usage.usedIn16bits ? 2 : 1);
}

} // namespace

// A null usage pointer means there is no usage to merge or store.
bool SamplePool::addSample(const std::string& path) { return addSample(path, nullptr); }

bool SamplePool::addSample(const std::string& path, const UsageStats& usage) { return addSample(path, &usage); }

bool SamplePool::addSample(const std::string& path, const UsageStats* usage) {
    const int found = findSample(path);
    if (found >= 0) {
        // The merge flags are dropped here; only recomputeInstrumentUsage passes them on.
        if (usage != nullptr)
            (void)mergeUsage(found, *usage);
        return true;
    }
    const std::string hostPath = path.empty() ? std::string() : hostSamplePath(path);
    // An empty path, or one that names no file on this host, gets a placeholder, and any usage is
    // dropped with it.
    if (path.empty() || pathKind(hostPath) != PathKind::File) {
        indexByPath_.try_emplace(foldedPath(path), static_cast<int>(records_.size()));
        records_.push_back(std::make_unique<SampleRecord>(placeholderRecord(path)));
        return true;
    }
    // Properties are read from the host path, while the record keeps the document's path so that
    // lookups and texts use it.
    std::optional<SampleProperties> properties = readSampleProperties(hostPath, playBothLoopPoints);
    if (!properties)
        return false;
    auto record = std::make_unique<SampleRecord>();
    record->properties = std::move(*properties);
    record->properties.path = path;
    if (usage != nullptr) {
        record->usage = *usage;
        // A mono file named as a right channel: its only channel is the left one.
        if (!record->properties.stereo && record->usage.left == ChannelUsage{} &&
            record->usage.right != ChannelUsage{}) {
            record->usage.left = record->usage.right;
            record->usage.right = ChannelUsage{};
        }
    }
    // The map entry is added before the push, so its index is the one this record gets.
    indexByPath_.try_emplace(foldedPath(record->properties.path), static_cast<int>(records_.size()));
    records_.push_back(std::move(record));
    return true;
}

// Folds the same way as indexing does, so "A\b.wav" finds a record stored as "a/B.WAV".
int SamplePool::findSample(std::string_view path) const {
    const auto found = indexByPath_.find(foldedPath(path));
    return found == indexByPath_.end() ? -1 : found->second;
}

void SamplePool::clear() {
    records_.clear();
    indexByPath_.clear();
    // Bumped so that an index kept from before the clear can be recognised as stale.
    ++generation_;
}

void SamplePool::resetUsage() {
    for (auto& record : records_)
        for (ChannelUsage* usage : {&record->usage.left, &record->usage.right}) {
            // The loop points survive: they remember what earlier instruments asked for.
            const int firstLooped = usage->firstLoopedSample;
            const int lastLooped = usage->lastLoopedSample;
            *usage = ChannelUsage{};
            usage->firstLoopedSample = firstLooped;
            usage->lastLoopedSample = lastLooped;
        }
}

int SamplePool::mergeUsage(int index, const UsageStats& usage) {
    if (index < 0 || index >= size())
        return 0;
    // Merges accumulate across calls until resetUsage clears the record.
    UsageStats& merged = records_[static_cast<std::size_t>(index)]->usage;
    mergeChannel(merged.left, usage.left);
    mergeChannel(merged.right, usage.right);
    int result = 0;
    // Tested on the merged totals: once a channel has been used both as 8-bit and as 16-bit, every
    // later merge into that record reports it too.
    if ((merged.left.usedIn8bits && merged.left.usedIn16bits) ||
        (merged.right.usedIn8bits && merged.right.usedIn16bits))
        result |= usageUsedInBothWidths;
    if (!merged.left.consistentStartEnd || !merged.right.consistentStartEnd)
        result |= usageInconsistentLoop;
    return result;
}

UsageStats SamplePool::splitUsage(const InstrumentSampleView& instrument, int layer, int split) {
    // The split's settings arrive as texts: sample start and loop end are read as integers, and
    // loop start as a decimal rounded half up.
    const std::string channel = instrument.waveValue(layer, split, "Channel");
    const int sampleStart = readInteger(instrument.waveValue(layer, split, "SampleStart"));
    const int loopStart = roundHalfUp(readDouble(instrument.waveValue(layer, split, "LoopStart")));
    const int loopEnd = readInteger(instrument.waveValue(layer, split, "LoopEnd"));
    const int bits = readInteger(instrument.waveValue(layer, split, "Bits"));
    const std::string loopType = instrument.waveValue(layer, split, "LoopType");

    ChannelUsage used;
    // The used span starts at whichever comes first, sample start or loop start, and ends at the
    // loop end, so frames after the loop end are not counted.
    used.firstUsedSample = std::min(sampleStart, loopStart);
    used.firstLoopedSample = loopStart;
    used.lastLoopedSample = loopEnd;
    used.lastUsedSample = loopEnd;
    used.usedIn8bits = bits == 8;
    // Any width above 15 bits counts as 16-bit use: 12 bits sets neither flag, and 8 bits sets
    // only the 8-bit one.
    used.usedIn16bits = bits > 15;
    // Loop types are compared ignoring case, while the Channel text below is compared exactly.
    used.forwardLoop = equalsIgnoringCase(loopType, "Forward");
    used.alternateLoop = equalsIgnoringCase(loopType, "Alternate");
    used.flipLoop = equalsIgnoringCase(loopType, "Flip");
    used.maxPitch = instrument.highestPitchShift(layer, split);

    UsageStats usage;
    // Stereo fills both channels; anything other than Stereo or Right, such as Left or an empty
    // text, goes to the left channel.
    if (channel == "Stereo") {
        usage.left = used;
        usage.right = used;
    } else if (channel == "Right") {
        usage.right = used;
    } else {
        usage.left = used;
    }
    return usage;
}

int SamplePool::recomputeInstrumentUsage(const InstrumentSampleView& instrument) {
    // The reset comes first, so the result reflects only this instrument, apart from loop points
    // kept from earlier ones.
    resetUsage();
    int result = 0;
    for (int layer = 0; layer < instrument.layerCount(); ++layer)
        for (int split = 0; split < instrument.splitCount(layer); ++split) {
            // Only splits played from a sample count; a sample path missing from the pool is
            // skipped.
            if (instrument.splitAlgorithm(layer, split) != "Sample")
                continue;
            const int index = findSample(instrument.samplePath(layer, split));
            if (index >= 0)
                result |= mergeUsage(index, splitUsage(instrument, layer, split));
        }
    return result;
}

std::int64_t SamplePool::instrumentSampleBytes(const InstrumentSampleView& instrument) {
    (void)recomputeInstrumentUsage(instrument);
    // Because usage was just recomputed, the sum covers only this instrument's splits; every
    // record is summed, and unused ones add 0.
    std::int64_t bytes = 0;
    for (const auto& record : records_)
        bytes += channelBytes(record->usage.left) + channelBytes(record->usage.right);
    return bytes;
}

int SamplePool::getSampleValue(int index, std::string_view key) const {
    if (index < 0 || index >= size())
        return 0;
    const SampleRecord& record = *records_[static_cast<std::size_t>(index)];
    // Plain keys are answered first, then the single named keys, then per-channel keys by their
    // suffix.
    if (const auto value = plainValue(record.properties, key))
        return *value;
    // The stored loop start is a decimal; as an integer it is rounded half up.
    if (key == "LoopStart")
        return roundHalfUp(record.properties.loopStart);
    if (key == "Mapped")
        return record.mapping.mapped;
    if (key == "mapping.BitScaling")
        return record.mapping.bitScaling;
    if (key == "usageStats.Used") {
        const UsageStats& u = record.usage;
        // True when either channel was used at any width.
        return u.left.usedIn8bits || u.right.usedIn8bits || u.left.usedIn16bits || u.right.usedIn16bits;
    }
    const auto [base, channel] = splitChannelSuffix(key);
    if (channel == Channel::None)
        return 0;
    // Unknown mapping names give 0, and a right key of a mono sample gives its left field.
    if (base.starts_with(mappingPrefix))
        return mappingValue(record, base.substr(mappingPrefix.size()), channel == Channel::Right).value_or(0);
    if (base.starts_with(usagePrefix)) {
        const ChannelUsage& usage = channel == Channel::Right ? record.usage.right : record.usage.left;
        return usageValue(usage, base.substr(usagePrefix.size())).value_or(0);
    }
    return 0;
}

std::string SamplePool::getSampleText(int index, std::string_view key) const {
    if (index < 0 || index >= size())
        return {};
    const SampleRecord& record = *records_[static_cast<std::size_t>(index)];
    const SampleProperties& properties = record.properties;
    if (const auto value = plainValue(properties, key))
        return std::to_string(*value);
    if (key == "LoopStart") {
        char text[64];
        // Three decimals: a loop start of 1234.5 reads "1234.500".
        std::snprintf(text, sizeof text, "%.3f", properties.loopStart);
        return text;
    }
    if (key == "Mapped")
        return std::to_string(static_cast<int>(record.mapping.mapped));
    // Name and Path split the stored document path into its file name and its parent directory.
    if (key == "Name")
        return fileName(properties.path);
    if (key == "Path")
        return parentDirectory(properties.path);
    if (key == "FullPathName")
        return properties.path;
    if (key == "FileDate")
        return timeText(properties.fileDate);
    if (key == "LoopType")
        return properties.loopType;
    if (key == "mapping.BitScaling")
        return std::to_string(record.mapping.bitScaling);
    const auto [base, channel] = splitChannelSuffix(key);
    if (channel == Channel::None)
        return {};
    if (base.starts_with(mappingPrefix)) {
        const std::string_view name = base.substr(mappingPrefix.size());
        // Unsigned has no text form; only the number getter answers it.
        if (name == "Unsigned")
            return {};
        const auto value = mappingValue(record, name, channel == Channel::Right);
        return value ? std::to_string(*value) : std::string();
    }
    if (base.starts_with(usagePrefix)) {
        const std::string_view name = base.substr(usagePrefix.size());
        // Only frame positions have texts; flags and widths give an empty text.
        if (!isFrameUsageKey(name))
            return {};
        // A mono sample answers for its right channel with its only one.
        const bool right = channel == Channel::Right && properties.stereo;
        const ChannelUsage& usage = right ? record.usage.right : record.usage.left;
        // The dereference holds because isFrameUsageKey has already accepted the name.
        return std::to_string(*usageValue(usage, name));
    }
    return {};
}

} // namespace vtb

/*
 * Builds the compilation record. addInstrument copies an entry once per source and reads the
 * current document's layers into split records. Each sample split is linked as a user to a
 * RecordedSample found or created by name, directory index and channel; a stereo split yields a
 * left record plus a right copy. Instruments using samples are then measured by the largest byte
 * span of each sample and inserted into the size and program orderings. setPlaced later matches
 * placed sample entries back to these records by name, directory and channel bits, and samples()
 * sorts the list lazily after additions.
 */
#include "compiler/record/CompilationRecord.h"

#include "bank/RegistryEntry.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <algorithm>

namespace vtb {
namespace {

// Sample names are ordered byte by byte with the bytes taken as signed characters, so names with
// non-ASCII bytes sort before plain ones.
[[nodiscard]] int compareSigned(const std::string& a, const std::string& b) {
    // Example: a name starting with byte 0xC3 reads as a negative char and sorts before "a" (97).
    // With an equal common part the shorter name comes first, so "kick" precedes "kick2".
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t index = 0; index < common; ++index) {
        const auto left = static_cast<signed char>(a[index]);
        const auto right = static_cast<signed char>(b[index]);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

[[nodiscard]] bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The directory of a sample as the record keeps it: the text before a sound-package "|", without
// trailing separators.
[[nodiscard]] std::string sampleDirectoryText(const std::string& samplePath) {
    // Without "|" the whole path is kept; "C:\Samples\|pack" becomes "C:\Samples" once the
    // trailing separator is dropped.
    std::string directory = samplePath.substr(0, samplePath.find('|'));
    while (!directory.empty() && isSeparator(directory.back())) {
        directory.pop_back();
    }
    return directory;
}

// Directory texts compared ignoring case, with "\" and "/" alike and trailing separators ignored, so a
// directory written in the document's form matches the same directory in the host's form.
[[nodiscard]] bool sameDirectory(const std::string& a, const std::string& b) {
    return equalsIgnoringCase(toHostSeparators(sampleDirectoryText(a)),
                              toHostSeparators(sampleDirectoryText(b)));
}

// Channel bits of a sample record in the terms of the sample format code: 4 for a stereo source,
// 8 in addition for its right channel.
[[nodiscard]] int channelCode(const std::string& channel) {
    // "Right" gives 12, the stereo bit 4 plus the right bit 8; "Left" gives 4; any other text
    // gives 0.
    if (equalsIgnoringCase(channel, "Right")) {
        return 12;
    }
    if (equalsIgnoringCase(channel, "Left")) {
        return 4;
    }
    return 0;
}

constexpr int stereoSourceBit = 4;
constexpr int channelBits = 12;

} // namespace

RecordedEntry makeRecordedEntry(const RegistryEntry& entry) {
    RecordedEntry recorded;
    recorded.source = &entry;
    recorded.displayName = entry.displayName;
    // secondName stays empty when the two names differ only in case.
    if (!equalsIgnoringCase(entry.displayName, entry.name)) {
        recorded.secondName = entry.name;
    }
    recorded.directoryIndex = entry.directoryIndex;
    // An entry with a first key index of 0 or more is a drum with that key; every other entry
    // records key 0.
    recorded.drum = entry.firstKeyIndex >= 0;
    recorded.program = entry.firstProgram;
    recorded.variation = entry.firstVariation;
    recorded.key = recorded.drum ? entry.firstKeyIndex : 0;
    return recorded;
}

int CompilationRecord::addInstrument(const RecordedEntry* entry, bool isPackage) {
    if (entry == nullptr) {
        return -1;
    }
    // Entries without a source are never deduplicated; a repeated source returns 1 before any
    // counter or list changes.
    if (entry->source != nullptr && !recordedSources_.insert(entry->source).second) {
        return 1;
    }

    auto record = std::make_unique<RecordedInstrument>();
    record->entry = *entry;
    record->program = entry->program;
    record->variation = entry->variation;
    record->key = entry->drum ? entry->key : 0;
    // A drum recorded at key 0 is counted in instrumentCount_, not drumCount_.
    if (record->key == 0) {
        ++instrumentCount_;
    } else {
        ++drumCount_;
    }
    // The reference stays valid after the move because the record lives on the heap.
    RecordedInstrument& instrument = *record;
    instruments_.push_back(std::move(record));

    // A sound package is not read: whatever the document holds belongs to an earlier instrument.
    if (!isPackage && document_ != nullptr) {
        readLayers(instrument, *document_);
    }

    // Only instruments with at least one sample split are measured and ordered; the rest keep size
    // 0 and are missing from bySize_ and byProgram_.
    const bool usesSamples =
        std::any_of(instrument.layers.begin(), instrument.layers.end(), [](const RecordedLayer& layer) {
            return std::any_of(layer.splits.begin(), layer.splits.end(),
                               [](const std::unique_ptr<RecordedSplit>& split) { return split->isSample(); });
        });
    if (usesSamples) {
        measureSamples(instrument);
        insertOrdered(instrument);
    }
    return 0;
}

void CompilationRecord::readLayers(RecordedInstrument& instrument, const InstrumentSummary& document) {
    // Headroom is the negated loudest mixer volume over all splits: a loudest -6 gives 6, and no
    // splits at all gives 96.
    double loudest = -96.0;
    instrument.layerCount = static_cast<int>(document.layers.size());
    for (const auto& documentLayer : document.layers) {
        RecordedLayer layer;
        layer.splitCount = static_cast<int>(documentLayer.size());
        for (const InstrumentSummarySplit& source : documentLayer) {
            loudest = std::max(loudest, readDouble(source.mixerVolume));

            auto split = std::make_unique<RecordedSplit>();
            split->startNote = source.startNote;
            split->endNote = source.endNote;
            split->minVel = source.minVel;
            split->maxVel = source.maxVel;
            split->algorithm = source.algorithm;
            // A non-sample split keeps only notes, velocities and algorithm, and its null sample
            // pointer makes isSample false.
            if (source.algorithm != "Sample") {
                layer.splits.push_back(std::move(split));
                continue;
            }

            const int dirIndex = sampleDirectories_.add(sampleDirectoryText(source.samplePath));
            split->channel = source.channel;
            // A stereo split is recorded as Left here and copied as Right below, both flagged
            // stereo.
            if (split->channel == "Stereo") {
                split->channel = "Left";
                split->stereo = true;
            }
            split->bits = source.bits;
            split->loopType = source.loopType;
            split->sampleStart = source.sampleStart;
            split->loopStart = source.loopStart;
            split->loopEnd = source.loopEnd;
            split->sample = &addSampleUse(source.sampleName, dirIndex, instrument, *split);

            std::unique_ptr<RecordedSplit> right;
            if (split->stereo) {
                // The copy's sample pointer is cleared and then looked up again, so the right half
                // gets its own record under the same name and directory with channel "Right".
                right = std::make_unique<RecordedSplit>(*split);
                right->channel = "Right";
                right->sample = nullptr;
                right->sample = &addSampleUse(source.sampleName, dirIndex, instrument, *right);
            }
            layer.splits.push_back(std::move(split));
            if (right) {
                layer.splits.push_back(std::move(right));
            }
        }
        instrument.layers.push_back(std::move(layer));
    }
    instrument.volumeHeadroom = -loudest;
}

RecordedSample& CompilationRecord::addSampleUse(const std::string& name, int dirIndex,
                                                const RecordedInstrument& instrument,
                                                const RecordedSplit& split) {
    // A new folded name creates an empty bucket. A match needs the exact name, directory index and
    // channel, so names differing only in case share a bucket but not a record.
    std::vector<RecordedSample*>& sameName = samplesByFoldedName_[foldedCase(name)];
    RecordedSample* match = nullptr;
    for (RecordedSample* candidate : sameName) {
        if (candidate->name == name && candidate->dirIndex == dirIndex && candidate->channel == split.channel) {
            match = candidate;
            break;
        }
    }

    if (match != nullptr) {
        // Once any stereo split uses a record, it stays stereo.
        match->stereo = match->stereo || split.stereo;
    } else {
        auto record = std::make_unique<RecordedSample>();
        record->name = name;
        record->channel = split.channel;
        record->dirIndex = dirIndex;
        record->stereo = split.stereo;
        match = record.get();
        sameName.push_back(match);
        samples_.push_back(std::move(record));
        // Any new record invalidates the order that samples() returns.
        samplesSorted_ = false;
        // Right halves of stereo splits are not counted, so a stereo sample counts once, through
        // its left record.
        if (!(split.channel == "Right" && split.stereo)) {
            ++sampleCount_;
        }
    }
    ++match->useCount;
    // Users point into the instrument's heap records, which stay put while the instrument remains
    // in instruments_.
    match->users.push_back(RecordedSampleUser{&instrument, &split});
    return *match;
}

void CompilationRecord::measureSamples(RecordedInstrument& instrument) const {
    // The largest use of each sample by the instrument's own splits.
    std::unordered_map<const RecordedSample*, std::int64_t> largest;
    for (const RecordedLayer& layer : instrument.layers) {
        for (const std::unique_ptr<RecordedSplit>& split : layer.splits) {
            // Right halves are skipped because the left half's byte count is already doubled for
            // stereo.
            if (!split->isSample() || split->isStereoRight()) {
                continue;
            }
            // The span runs from the earlier of loop start and sample start to loop end. Example:
            // sample start 0, loop start 100, loop end 999 at 16 bits gives 2 * 999 + 2 = 2000
            // bytes, or 4000 bytes for stereo.
            const std::int64_t start = std::min(readInteger(split->loopStart), readInteger(split->sampleStart));
            const std::int64_t extent = readInteger(split->loopEnd) - start;
            std::int64_t bytes = split->bits != "16" ? extent + 1 : 2 * extent + 2;
            if (split->stereo) {
                bytes *= 2;
            }
            // Several splits of one sample count only its largest span, not the sum.
            std::int64_t& sampleLargest = largest[split->sample];
            sampleLargest = std::max(sampleLargest, bytes);
        }
    }
    std::int64_t size = 0;
    int samplesUsed = 0;
    for (const auto& [sample, bytes] : largest) {
        size += bytes;
        // A sample with a zero span adds nothing and is not counted as used.
        if (bytes > 0) {
            ++samplesUsed;
        }
    }
    instrument.size = size;
    instrument.samplesUsed = samplesUsed;
}

const std::vector<std::unique_ptr<RecordedSample>>& CompilationRecord::samples() const {
    if (!samplesSorted_) {
        // The stable sort keeps equal names in the order they were added; the mutable members let
        // a const reader sort in place.
        std::stable_sort(samples_.begin(), samples_.end(),
                         [](const std::unique_ptr<RecordedSample>& a, const std::unique_ptr<RecordedSample>& b) {
                             return compareSigned(a->name, b->name) < 0;
                         });
        samplesSorted_ = true;
    }
    return samples_;
}

std::vector<RecordedSample*> CompilationRecord::samplesNamed(const std::string& name) const {
    const auto found = samplesByFoldedName_.find(foldedCase(name));
    if (found == samplesByFoldedName_.end()) {
        return {};
    }
    // Sorting a copy leaves the bucket in the order added while giving the same relative order as
    // samples().
    std::vector<RecordedSample*> named = found->second;
    std::stable_sort(named.begin(), named.end(), [](const RecordedSample* a, const RecordedSample* b) {
        return compareSigned(a->name, b->name) < 0;
    });
    return named;
}

void CompilationRecord::insertOrdered(const RecordedInstrument& instrument) {
    // bySize_ gets the new instrument before the first smaller one, so equal sizes keep the order
    // added.
    const auto sizePosition =
        std::find_if(bySize_.begin(), bySize_.end(),
                     [&](const RecordedInstrument* other) { return other->size < instrument.size; });
    bySize_.insert(sizePosition, &instrument);
    const auto programPosition =
        std::find_if(byProgram_.begin(), byProgram_.end(), [&](const RecordedInstrument* other) {
            // Inserted before the first key that is equal or larger, so a new instrument goes
            // ahead of one with the same key. Example key: program 1, variation 2, key 36 gives
            // 16384 + 256 + 36 = 16676.
            return other->programKey() >= instrument.programKey();
        });
    byProgram_.insert(programPosition, &instrument);
}

void CompilationRecord::setPlaced(const std::string& dir, const std::string& name, int code,
                                  std::int64_t address, std::int64_t first) {
    if (name.empty()) {
        return;
    }
    bool exact = false;
    std::vector<RecordedSample*> others;
    for (RecordedSample* sample : samplesNamed(name)) {
        // Only records in the same directory are considered, ignoring case, separator style and
        // trailing separators.
        if (!sameDirectory(sampleDirectories_.text(sample->dirIndex), dir)) {
            continue;
        }
        const int sampleCode = channelCode(sample->channel);
        // Comparing the channel bits of code with the record's channel code: 12 matches a Right
        // record, 4 a Left one, 0 a mono one.
        if (sampleCode == (code & channelBits)) {
            sample->address = address;
            sample->first = first;
            exact = true;
            continue;
        }
        // A mono file used by a stereo split, or the left channel of a stereo file used by a mono split.
        const bool monoFileForStereoSplit =
            (code & stereoSourceBit) == 0 && (sampleCode & stereoSourceBit) != 0;
        // Example: a placed entry with code 4 and a mono record (code 0) counts as the left
        // channel used by a mono split.
        const bool leftChannelForMonoSplit =
            (code & channelBits) == stereoSourceBit && (sampleCode & stereoSourceBit) == 0;
        if (monoFileForStereoSplit || leftChannelForMonoSplit) {
            sample->address = address;
            sample->first = first;
            others.push_back(sample);
        }
    }
    // When no exact match exists, the first inexact record takes the placement as it is, and a
    // Left record there loses its stereo flag; every other inexact record is marked as a mismatch.
    for (std::size_t index = 0; index < others.size(); ++index) {
        if (index == 0 && !exact) {
            if (others[index]->channel == "Left") {
                others[index]->stereo = false;
            }
        } else {
            others[index]->mismatch = true;
        }
    }
}

std::int64_t CompilationRecord::findSize(int program, int variation) const {
    // bySize_ is in decreasing size, so the first match is the largest; instruments without
    // samples are absent, giving 0.
    for (const RecordedInstrument* instrument : bySize_) {
        if (instrument->program == program && instrument->variation == variation) {
            return instrument->size;
        }
    }
    return 0;
}

void CompilationRecord::clear() {
    instrumentCount_ = 0;
    sampleCount_ = 0;
    drumCount_ = 0;
    bySize_.clear();
    byProgram_.clear();
    samples_.clear();
    // An empty list counts as sorted.
    samplesSorted_ = true;
    samplesByFoldedName_.clear();
    instruments_.clear();
    recordedSources_.clear();
    sampleDirectories_.clear();
}

} // namespace vtb

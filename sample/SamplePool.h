#pragma once
// The distinct sample files of a compilation: their file properties, how the instruments use them
// ("usageStats." properties) and where the sample part placed them ("mapping." properties).
// Editors' views of the pool (a filtered row list, board contents) are not part of this class.

#include "sample/SampleProperties.h"
#include "sample/UsageStats.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vtb {

class InstrumentSampleView;
class SampleEntrySink;

// Where the sample part placed a sample's data; written by the sample part and the map reader.
struct SampleMapping {
    bool mapped = false;
    int page = 0;
    int pageRight = 0;
    int address = 0; // word address of the first stored sample
    int addressRight = 0;
    bool highByte = false; // 8-bit data read from the high bytes of 16-bit words
    bool highByteRight = false;
    bool isUnsigned = false; // data stored as unsigned 8-bit
    bool isUnsignedRight = false;
    int bitScaling = 0; // left shift applied by peak normalisation
};

struct SampleRecord {
    SampleProperties properties;
    SampleMapping mapping;
    UsageStats usage;
};

class SamplePool {
public:
    SamplePool() = default;
    SamplePool(const SamplePool&) = delete;
    SamplePool& operator=(const SamplePool&) = delete;

    // The loop-end setting: when on, a loop plays both of its loop points (see readSampleProperties).
    // Off unless a host turns it on.
    bool playBothLoopPoints = false;

    // Enters a sample file. A path already in the pool (ignoring case) gets `usage` merged into its
    // record. A path that is empty, names a directory or does not exist gets a placeholder record that
    // the consistency check reports as not found (the usage is not applied). Otherwise the file's
    // properties are read; false when no reader accepts the file (nothing is added).
    bool addSample(const std::string& path);
    bool addSample(const std::string& path, const UsageStats& usage);

    // Index of the first record whose path equals `path` ignoring case (either separator), or -1.
    [[nodiscard]] int findSample(std::string_view path) const;
    [[nodiscard]] int size() const { return static_cast<int>(records_.size()); }
    // Changes whenever clear() forgets the records, so that an index remembered earlier is known to be
    // stale; records are otherwise only ever appended.
    [[nodiscard]] std::uint64_t generation() const { return generation_; }
    // The record at `index`; the index must be valid.
    [[nodiscard]] const SampleRecord& record(int index) const { return *records_.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] SampleRecord& record(int index) { return *records_.at(static_cast<std::size_t>(index)); }

    void clear();
    // Forgets every record's usage except its loop points.
    void resetUsage();
    // Merges a split's usage into the record at `index`; returns usageUsedInBothWidths and
    // usageInconsistentLoop bits (0 for an index outside the pool).
    int mergeUsage(int index, const UsageStats& usage);

    // The usage of one split of an instrument.
    [[nodiscard]] static UsageStats splitUsage(const InstrumentSampleView& instrument, int layer, int split);
    // Recomputes the usage of every record from the sample splits of one instrument; returns the OR of
    // all merge results.
    int recomputeInstrumentUsage(const InstrumentSampleView& instrument);
    // The bytes of sample data that the instrument uses (16-bit use counts twice).
    [[nodiscard]] std::int64_t instrumentSampleBytes(const InstrumentSampleView& instrument);

    // Properties by key; an index outside the pool or an unknown key gives 0 or "".
    [[nodiscard]] int getSampleValue(int index, std::string_view key) const;
    [[nodiscard]] std::string getSampleText(int index, std::string_view key) const;

    // Turns every channel that the instruments use into a sample-part entry and reports missing
    // samples and inconsistent uses. `warnBothWidths` asks for a remark on channels played both as 8-bit
    // and as 16-bit; `sndfTarget` makes channels used with no known width 16-bit.
    void checkSampleConsistency(SampleEntrySink& part, bool warnBothWidths, bool sndfTarget) const;

private:
    bool addSample(const std::string& path, const UsageStats* usage);

    std::vector<std::unique_ptr<SampleRecord>> records_;
    // Index of the first record of each path, folded as findSample compares paths.
    std::unordered_map<std::string, int> indexByPath_;
    std::uint64_t generation_ = 0;
};

} // namespace vtb

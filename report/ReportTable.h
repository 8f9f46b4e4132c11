#pragma once
// The record of one compilation: every instrument that was loaded with its layers and splits as texts,
// and every distinct sample those splits use with the splits that use it. The instrument report, the
// sample and size reports, the NAND playback check and the size update of the bank document read it.

#include "bank/DirectoryList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

struct RegistryEntry;

// The registry entry of an instrument as the table records it. `source` identifies the entry: one
// record is kept per source.
struct ReportEntry {
    const void* source = nullptr;
    std::string displayName;
    // Printed in brackets after the assignment when not empty.
    std::string secondName;
    // Index in the compilation's instrument DirectoryList (counted from 0).
    int directoryIndex = 0;
    bool drum = false;
    int program = 0;
    int variation = 0;
    // Key of a drum instrument.
    int key = 0;
};

// The report view of an instrument entry of the registry: its first assignment (the drumset's program
// and variation and the key for a drum instrument) and, as second name, the instrument file name when the
// display name shows something else.
[[nodiscard]] ReportEntry makeReportEntry(const RegistryEntry& entry);

// The texts of one split of the loaded instrument document that the table reads.
struct InstrumentSummarySplit {
    std::string startNote, endNote, minVel, maxVel;
    std::string algorithm;
    // "Wave" values; only read when the algorithm is "Sample".
    std::string samplePath, sampleName, channel, bits, loopType, sampleStart, loopStart, loopEnd;
    // "Volume" of the split's "Mixer" element (empty when absent, which reads as 0).
    std::string mixerVolume;
};

// The layers of the loaded instrument document, each with its splits in document order.
struct InstrumentSummary {
    std::vector<std::vector<InstrumentSummarySplit>> layers;
};

struct ReportSample;

struct ReportSplit {
    std::string startNote, endNote, minVel, maxVel;
    std::string algorithm;
    // Empty unless the algorithm is "Sample".
    std::string loopType, bits, channel, sampleStart, loopEnd, loopStart;
    // Set on both records made from a stereo split.
    bool stereo = false;
    ReportSample* sample = nullptr;

    [[nodiscard]] bool isSample() const { return sample != nullptr; }
    // The record added for the right half of a stereo split.
    [[nodiscard]] bool isStereoRight() const { return stereo && channel == "Right"; }
};

struct ReportLayer {
    // Splits of the document, without the added right-half records.
    int splitCount = 0;
    std::vector<std::unique_ptr<ReportSplit>> splits;
};

struct ReportInstrument {
    ReportEntry entry;
    int program = 0;
    int variation = 0;
    // The drum key of a drum instrument, else 0.
    int key = 0;
    // Bytes of sample data the instrument uses.
    std::int64_t size = 0;
    int samplesUsed = 0;
    double volumeHeadroom = 96.0;
    int layerCount = 0;
    std::vector<ReportLayer> layers;

    [[nodiscard]] std::int64_t programKey() const {
        return static_cast<std::int64_t>(program) * 16384 + static_cast<std::int64_t>(variation) * 128 + key;
    }
};

struct ReportSampleUser {
    const ReportInstrument* instrument = nullptr;
    const ReportSplit* split = nullptr;
};

struct ReportSample {
    std::string name;
    // "Left" and "Right" for the halves of a stereo split, else the split's channel text.
    std::string channel;
    int dirIndex = 0;
    int useCount = 0;
    // Word address of the first stored frame and the number of that frame; -1 until placed.
    std::int64_t address = -1;
    std::int64_t first = -1;
    bool stereo = false;
    // Set when the record took the address of a channel it does not name.
    bool mismatch = false;
    std::vector<ReportSampleUser> users;
};

class ReportTable {
  public:
    ReportTable() = default;
    ReportTable(const ReportTable&) = delete;
    ReportTable& operator=(const ReportTable&) = delete;

    // The document that the next addInstrument reads (may be null: no layers).
    void setDocument(const InstrumentSummary* document) { document_ = document; }

    // -1 without an entry, 1 when the entry is already recorded (nothing changes), 0 when added. The layers
    // of a sound-package entry are not read.
    int addInstrument(const ReportEntry* entry, bool isPackage);

    ReportSample& addSampleUse(const std::string& name, int dirIndex, const ReportInstrument& instrument,
                               const ReportSplit& split);

    // Records where a sample entry of the sample part was placed; `code` is its sample format code.
    void setPlaced(const std::string& dir, const std::string& name, int code, std::int64_t address,
                   std::int64_t first);

    // Sample bytes of the largest instrument with that program and variation; 0 when none uses samples.
    [[nodiscard]] std::int64_t findSize(int program, int variation) const;

    // Writes base + "_ins.txt". `instrumentDirectories` is the DirectoryList of the instrument entries.
    // False when a report could not be written.
    bool writeReports(const std::string& base, const DirectoryList& instrumentDirectories) const;

    void clear();

    [[nodiscard]] int instrumentCount() const { return instrumentCount_; }
    [[nodiscard]] int sampleCount() const { return sampleCount_; }
    [[nodiscard]] int drumCount() const { return drumCount_; }
    [[nodiscard]] const std::vector<std::unique_ptr<ReportInstrument>>& instruments() const {
        return instruments_;
    }
    // Ordered by name (signed byte order); records of equal name keep the order they were added in.
    [[nodiscard]] const std::vector<std::unique_ptr<ReportSample>>& samples() const { return samples_; }
    // Instruments that use samples, by decreasing sample size and by increasing program key.
    [[nodiscard]] const std::vector<const ReportInstrument*>& bySize() const { return bySize_; }
    [[nodiscard]] const std::vector<const ReportInstrument*>& byProgram() const { return byProgram_; }
    [[nodiscard]] const DirectoryList& sampleDirectories() const { return sampleDirectories_; }

  private:
    void readLayers(ReportInstrument& instrument, const InstrumentSummary& document);
    // Sets the instrument's size and samplesUsed from the sample records it uses.
    void measureSamples(ReportInstrument& instrument) const;
    void insertOrdered(const ReportInstrument& instrument);

    const InstrumentSummary* document_ = nullptr;
    int instrumentCount_ = 0;
    int sampleCount_ = 0;
    int drumCount_ = 0;
    std::vector<std::unique_ptr<ReportInstrument>> instruments_;
    std::vector<std::unique_ptr<ReportSample>> samples_;
    std::vector<const ReportInstrument*> bySize_;
    std::vector<const ReportInstrument*> byProgram_;
    DirectoryList sampleDirectories_;
};

} // namespace vtb

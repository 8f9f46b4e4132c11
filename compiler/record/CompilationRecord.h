#pragma once
// The record of one compilation: every instrument that was loaded with its layers and splits as texts,
// and every distinct sample those splits use with the splits that use it. The loading fills it and the
// sample placement marks where each sample went; the instrument report, the sample and size reports, the
// NAND playback check and the size update of the bank document read it through a const reference.

#include "bank/DirectoryList.h"
#include "compiler/record/InstrumentSummary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vtb {

struct RegistryEntry;

// The registry entry of an instrument as the compilation records it. `source` identifies the entry: one
// record is kept per source.
struct RecordedEntry {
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

// The record of an instrument entry of the registry: its first assignment (the drumset's program
// and variation and the key for a drum instrument) and, as second name, the instrument file name when the
// display name shows something else.
[[nodiscard]] RecordedEntry makeRecordedEntry(const RegistryEntry& entry);

struct RecordedSample;

struct RecordedSplit {
    std::string startNote, endNote, minVel, maxVel;
    std::string algorithm;
    // Empty unless the algorithm is "Sample".
    std::string loopType, bits, channel, sampleStart, loopEnd, loopStart;
    // Set on both records made from a stereo split.
    bool stereo = false;
    RecordedSample* sample = nullptr;

    [[nodiscard]] bool isSample() const { return sample != nullptr; }
    // The record added for the right half of a stereo split.
    [[nodiscard]] bool isStereoRight() const { return stereo && channel == "Right"; }
};

struct RecordedLayer {
    // Splits of the document, without the added right-half records.
    int splitCount = 0;
    std::vector<std::unique_ptr<RecordedSplit>> splits;
};

struct RecordedInstrument {
    RecordedEntry entry;
    int program = 0;
    int variation = 0;
    // The drum key of a drum instrument, else 0.
    int key = 0;
    // Bytes of sample data the instrument uses.
    std::int64_t size = 0;
    int samplesUsed = 0;
    double volumeHeadroom = 96.0;
    int layerCount = 0;
    std::vector<RecordedLayer> layers;

    [[nodiscard]] std::int64_t programKey() const {
        return static_cast<std::int64_t>(program) * 16384 + static_cast<std::int64_t>(variation) * 128 + key;
    }
};

struct RecordedSampleUser {
    const RecordedInstrument* instrument = nullptr;
    const RecordedSplit* split = nullptr;
};

struct RecordedSample {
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
    std::vector<RecordedSampleUser> users;
};

class CompilationRecord {
  public:
    CompilationRecord() = default;
    CompilationRecord(const CompilationRecord&) = delete;
    CompilationRecord& operator=(const CompilationRecord&) = delete;

    // The document that the next addInstrument reads (may be null: no layers).
    void setDocument(const InstrumentSummary* document) { document_ = document; }

    // -1 without an entry, 1 when the entry is already recorded (nothing changes), 0 when added. The layers
    // of a sound-package entry are not read.
    int addInstrument(const RecordedEntry* entry, bool isPackage);

    RecordedSample& addSampleUse(const std::string& name, int dirIndex, const RecordedInstrument& instrument,
                                 const RecordedSplit& split);

    // Records where a sample entry of the sample part was placed; `code` is its sample format code.
    void setPlaced(const std::string& dir, const std::string& name, int code, std::int64_t address,
                   std::int64_t first);

    // Sample bytes of the largest instrument with that program and variation; 0 when none uses samples.
    [[nodiscard]] std::int64_t findSize(int program, int variation) const;

    void clear();

    [[nodiscard]] int instrumentCount() const { return instrumentCount_; }
    [[nodiscard]] int sampleCount() const { return sampleCount_; }
    [[nodiscard]] int drumCount() const { return drumCount_; }
    [[nodiscard]] const std::vector<std::unique_ptr<RecordedInstrument>>& instruments() const {
        return instruments_;
    }
    // Ordered by name (signed byte order); records of equal name keep the order they were added in.
    [[nodiscard]] const std::vector<std::unique_ptr<RecordedSample>>& samples() const;
    // Instruments that use samples, by decreasing sample size and by increasing program key.
    [[nodiscard]] const std::vector<const RecordedInstrument*>& bySize() const { return bySize_; }
    [[nodiscard]] const std::vector<const RecordedInstrument*>& byProgram() const { return byProgram_; }
    [[nodiscard]] const DirectoryList& sampleDirectories() const { return sampleDirectories_; }

  private:
    void readLayers(RecordedInstrument& instrument, const InstrumentSummary& document);
    // Sets the instrument's size and samplesUsed from the sample records it uses.
    void measureSamples(RecordedInstrument& instrument) const;
    void insertOrdered(const RecordedInstrument& instrument);
    // The records whose name equals `name` ignoring case, in the order of samples().
    [[nodiscard]] std::vector<RecordedSample*> samplesNamed(const std::string& name) const;

    const InstrumentSummary* document_ = nullptr;
    int instrumentCount_ = 0;
    int sampleCount_ = 0;
    int drumCount_ = 0;
    std::vector<std::unique_ptr<RecordedInstrument>> instruments_;
    // The sources of the recorded instruments.
    std::unordered_set<const void*> recordedSources_;
    // In the order added; sorted by name when samples() is next asked for.
    mutable std::vector<std::unique_ptr<RecordedSample>> samples_;
    mutable bool samplesSorted_ = true;
    // The records by their name folded to lower case, in the order added.
    std::unordered_map<std::string, std::vector<RecordedSample*>> samplesByFoldedName_;
    std::vector<const RecordedInstrument*> bySize_;
    std::vector<const RecordedInstrument*> byProgram_;
    DirectoryList sampleDirectories_;
};

} // namespace vtb

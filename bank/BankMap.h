#pragma once
// Program and variation assignments of one compilation, and its drumsets with their drum instruments and
// exclusion groups. The MIDI mapping table the image is given is laid out from them by the image.

#include "bank/Diagnostics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

struct RegistryEntry;

inline constexpr int midiProgramCount = 128;
inline constexpr int exclusionGroupCount = 128;
inline constexpr int exclusionGroupMemberLimit = 128;

struct ProgramAssignment {
    int variation = 0;
    RegistryEntry* entry = nullptr;
};

struct DrumInstrument {
    RegistryEntry* entry = nullptr;
    // MIDI key; -1 when it could not be given one (a drumset without a start key).
    int key = -1;
    // Exclusion group number, -1 for none.
    int group = -1;
};

struct DrumsetRecord {
    int program = 0;
    int variation = 0;
    // First and last key; a drumset assigned without a range starts with 127 and 0 and widens to the
    // keys of its instruments.
    int startKey = 127;
    int endKey = 0;
    // False when the drumset was assigned with a start key of its own (the range is then fixed).
    bool rangeFromInstruments = true;
    std::string name;
    // Ordered by key; instruments without a key at the end in the order they came.
    std::vector<DrumInstrument> instruments;
    int instrumentCount = 0;
    // Key of the instrument added last, -1 before the first; an instrument without a key follows it.
    int lastAddedKey = -1;
    // The drumset's own registry entry, attached after its instruments were registered.
    RegistryEntry* entry = nullptr;
    // Exclusion-group table of the definition (even length), built when the drumset is closed.
    std::vector<std::uint8_t> groupTable;
    bool hasGroupTable = false;
    bool closed = false;
};

struct ExclusionGroupMember {
    RegistryEntry* entry = nullptr;
    int key = -1;
};

struct ExclusionGroup {
    int memberCount = 0;
    std::vector<ExclusionGroupMember> members;
};

class BankMap {
  public:
    // Refused assignments are recorded in the issues of `diagnostics`.
    explicit BankMap(Diagnostics& diagnostics);
    ~BankMap();
    BankMap(const BankMap&) = delete;
    BankMap& operator=(const BankMap&) = delete;

    // Assignment of an instrument entry; false (with an issue recorded) when refused.
    bool assignInstrument(int program, int variation, RegistryEntry& entry);
    // Makes a new current drumset; false (with an issue recorded) when refused. -1 for a key means
    // "not given". A refused drumset still becomes the current one so that its instruments are checked,
    // but it takes no part in the mapping table.
    bool assignDrumset(const std::string& name, int program, int variation, int startKey, int endKey);
    // Adds a drum instrument to the current drumset; false (with an issue recorded) when refused.
    bool addDrumInstrument(RegistryEntry& entry, int key, int group);
    // Ends the current drumset definition: range checks and its exclusion-group table.
    void closeDrumset();
    // Gives the current drumset its own registry entry.
    void attachDrumsetEntry(RegistryEntry& entry);

    [[nodiscard]] const std::array<std::vector<ProgramAssignment>, midiProgramCount>& programs() const {
        return programs_;
    }
    // The drumsets taking part in the mapping table, in definition order.
    [[nodiscard]] std::vector<const DrumsetRecord*> drumsets() const;
    [[nodiscard]] DrumsetRecord* currentDrumset() const { return current_; }
    [[nodiscard]] const std::array<ExclusionGroup, exclusionGroupCount>& exclusionGroups() const {
        return groups_;
    }

    // Accepted assignments: instruments under variation 0 ("program changes"), instruments under
    // another variation, and drumsets.
    [[nodiscard]] int programChangeCount() const { return programChangeCount_; }
    [[nodiscard]] int variationCount() const { return variationCount_; }
    [[nodiscard]] int drumsetCount() const { return drumsetCount_; }

  private:
    void buildGroupTable(DrumsetRecord& drumset);
    void addIssue(std::string text) { diagnostics_.issues.add(std::move(text)); }

    Diagnostics& diagnostics_;
    std::array<std::vector<ProgramAssignment>, midiProgramCount> programs_;
    std::vector<std::unique_ptr<DrumsetRecord>> drumsetRecords_;
    // Records refused by assignDrumset: kept alive for their instruments, never put in the table.
    std::vector<bool> drumsetAccepted_;
    DrumsetRecord* current_ = nullptr;
    std::array<ExclusionGroup, exclusionGroupCount> groups_;
    int programChangeCount_ = 0;
    int variationCount_ = 0;
    int drumsetCount_ = 0;
};

} // namespace vtb

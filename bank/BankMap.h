#pragma once
// Program and variation assignments of one compilation, its drumsets with their drum instruments and
// exclusion groups, the MIDI mapping table built from them, and the issue and information lists that
// the compilation collects.

#include "kernel/TargetFormat.h"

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
    BankMap();
    ~BankMap();
    BankMap(const BankMap&) = delete;
    BankMap& operator=(const BankMap&) = delete;

    // The target decides the page-table size of the MIDI mapping table; with a 32-bit key the table
    // keeps one free word in front of the variation lists (counted in its length).
    void configure(int targetId, bool key32InUse);
    [[nodiscard]] int targetId() const { return targetId_; }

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

    // Number of entries in the page table of the mapping table: 16 for SNDA, SNDB, SNDE, else 64.
    [[nodiscard]] int pageTableSize() const;
    // Length in words of the MIDI mapping table, with or without the variation lists.
    [[nodiscard]] int tableLength(bool withVariationLists = true) const;
    // Builds the MIDI mapping table placed at word address `firstWordAddress`; `pageTable` holds the
    // pages used by the instrument part in order. Definition addresses and page indexes come from the
    // registry entries. Records an issue when the words written do not match tableLength().
    const std::vector<std::uint16_t>& buildTable(const std::vector<std::uint32_t>& pageTable,
                                                 std::uint32_t firstWordAddress);
    [[nodiscard]] const std::vector<std::uint16_t>& mappingTable() const { return mappingTable_; }

    // Message lists of the compilation.
    void addIssue(std::string text) { issues.push_back(std::move(text)); }
    void addInformation(std::string text) { informationLines.push_back(std::move(text)); }
    void addNandLine(std::string text) { nandLines.push_back(std::move(text)); }
    [[nodiscard]] int issueCount() const { return static_cast<int>(issues.size()); }
    [[nodiscard]] int informationCount() const { return static_cast<int>(informationLines.size()); }
    [[nodiscard]] int nandLineCount() const { return static_cast<int>(nandLines.size()); }

    std::vector<std::string> issues;
    std::vector<std::string> informationLines;
    std::vector<std::string> nandLines;

    // Notes of the adaptation to the target: notes that only inform, and notes that ask the designer to
    // work on an instrument.
    int informativeNoteCount = 0;
    int workNoteCount = 0;
    // Texts of the adaptation that the log prints.
    std::vector<std::string> nonCompatibilityReports;
    std::vector<std::string> formatCompatibilityIssues;
    int formatCompatibilityInstrumentCount = 0;
    std::vector<std::string> conversionDetails;
    int conversionDetailsInstrumentCount = 0;

  private:
    void buildGroupTable(DrumsetRecord& drumset);

    int targetId_ = targetSNDD;
    bool key32InUse_ = false;
    std::array<std::vector<ProgramAssignment>, midiProgramCount> programs_;
    std::vector<std::unique_ptr<DrumsetRecord>> drumsetRecords_;
    // Records refused by assignDrumset: kept alive for their instruments, never put in the table.
    std::vector<bool> drumsetAccepted_;
    DrumsetRecord* current_ = nullptr;
    std::array<ExclusionGroup, exclusionGroupCount> groups_;
    std::vector<std::uint16_t> mappingTable_;
};

} // namespace vtb

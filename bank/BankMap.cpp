#include "bank/BankMap.h"

#include "bank/MessageFormat.h"
#include "bank/RegistryEntry.h"

#include <algorithm>

namespace vtb {
namespace {

[[nodiscard]] bool isMidiNumber(int value) {
    return static_cast<unsigned>(value) < 128U;
}

[[nodiscard]] std::string entryName(const RegistryEntry* entry) {
    return entry != nullptr ? entry->displayName : std::string();
}

} // namespace

BankMap::BankMap() = default;
BankMap::~BankMap() = default;

void BankMap::configure(int targetId, bool key32InUse) {
    targetId_ = targetId;
    key32InUse_ = key32InUse;
}

bool BankMap::assignInstrument(int program, int variation, RegistryEntry& entry) {
    if (!isMidiNumber(program) || !isMidiNumber(variation)) {
        addIssue(formatMessage("Prog %d Var %d is not allowed.", program, variation));
        return false;
    }
    auto& assignments = programs_[static_cast<std::size_t>(program)];
    for (const ProgramAssignment& existing : assignments) {
        if (existing.variation == variation) {
            addIssue("[" + entry.displayName +
                     formatMessage("] Prog %d Var %d already assigned to ", program, variation) +
                     entryName(existing.entry) + ".");
            return false;
        }
    }
    const auto place =
        std::find_if(assignments.begin(), assignments.end(),
                     [variation](const ProgramAssignment& a) { return a.variation > variation; });
    assignments.insert(place, ProgramAssignment{variation, &entry});
    if (entry.firstProgram < 0) {
        entry.firstProgram = program;
        entry.firstVariation = variation;
    }
    return true;
}

bool BankMap::assignDrumset(const std::string& name, int program, int variation, int startKey, int endKey) {
    bool accepted = true;
    if (!isMidiNumber(program) || !isMidiNumber(variation)) {
        addIssue(formatMessage("Prog %d Var %d is not allowed on (", program, variation) + name +
                 ") drumset definition!");
        accepted = false;
    } else if (startKey != -1 && endKey < startKey) {
        addIssue(
            "(" + name +
            formatMessage(") is an invalid drumset definition (key range: %d > %d ?!?)", startKey, endKey));
        accepted = false;
    } else {
        for (std::size_t index = 0; index < drumsetRecords_.size(); ++index) {
            const DrumsetRecord& other = *drumsetRecords_[index];
            if (drumsetAccepted_[index] && other.program == program && other.variation == variation) {
                const std::string prefix =
                    "(" + name +
                    formatMessage(") with Prog: %d Var: %d already assigned to ", program, variation);
                addIssue(other.name.empty() ? prefix + "unknown instrument."
                                            : prefix + "(" + other.name + ").");
                accepted = false;
                break;
            }
        }
    }

    // A refused drumset still becomes the current one: its instruments are checked against it rather
    // than landing in the drumset before it.
    auto record = std::make_unique<DrumsetRecord>();
    record->name = name;
    record->program = program;
    record->variation = variation;
    record->rangeFromInstruments = startKey == -1;
    record->startKey = startKey == -1 ? 127 : startKey;
    record->endKey = endKey == -1 ? 0 : endKey;
    current_ = record.get();
    drumsetRecords_.push_back(std::move(record));
    drumsetAccepted_.push_back(accepted);
    // Exclusion groups are numbered per drumset (by its "Order" list), so each drumset starts afresh.
    groups_ = {};
    return accepted;
}

bool BankMap::addDrumInstrument(RegistryEntry& entry, int key, int group) {
    DrumsetRecord* drumset = current_;
    if (drumset == nullptr) {
        addIssue("Must define a Drumset before adding drum instrument.");
        return false;
    }
    const bool withoutKey = key == -1;
    bool accepted = true;
    if (group >= exclusionGroupCount) {
        addIssue(formatMessage(withoutKey ? "Exceeding exclusion group number (%d)."
                                          : "Exceeding exclusif group number (%d).",
                               exclusionGroupCount));
        group = -1;
        accepted = false;
    }
    if (group < -1) {
        group = -1;
    }

    if (withoutKey) {
        if (!drumset->rangeFromInstruments) {
            key = drumset->startKey + drumset->instrumentCount;
        } else {
            // No start key: the instrument takes the key after the previous instrument's.
            if (drumset->lastAddedKey >= 0) {
                key = drumset->lastAddedKey + 1;
            }
        }
    }
    const bool keyInRange = drumset->rangeFromInstruments
                                ? isMidiNumber(key)
                                : key >= drumset->startKey && key <= drumset->endKey;
    if (!keyInRange) {
        addIssue("Instrument '" + entry.displayName +
                 formatMessage("' has no valid KeyNote (%d) in drumset '", key) + drumset->name + "'");
        return false;
    }

    auto place = drumset->instruments.begin();
    for (; place != drumset->instruments.end(); ++place) {
        if (place->key == key) {
            addIssue("Instrument '" + entry.displayName + formatMessage("' has same KeyNote (%d) as '", key) +
                     entryName(place->entry) + "' in drumset '" + drumset->name + "'");
            return false;
        }
        if (place->key > key) {
            break;
        }
    }
    drumset->instruments.insert(place, DrumInstrument{&entry, key, group});
    ++drumset->instrumentCount;
    drumset->lastAddedKey = key;
    if (drumset->rangeFromInstruments) {
        drumset->startKey = std::min(drumset->startKey, key);
        drumset->endKey = std::max(drumset->endKey, key);
    }
    if (entry.firstProgram < 0) {
        entry.firstProgram = drumset->program;
        entry.firstVariation = drumset->variation;
        entry.firstKeyIndex = key;
    }

    if (group >= 0) {
        ExclusionGroup& exclusionGroup = groups_[static_cast<std::size_t>(group)];
        ++exclusionGroup.memberCount;
        if (exclusionGroup.memberCount > exclusionGroupMemberLimit) {
            addIssue(formatMessage(withoutKey ? "Exceeding number of instrument in one exclusion group (%d)."
                                              : "Exceeding number of instrument in one exclusif group (%d).",
                                   exclusionGroupMemberLimit));
            accepted = false;
        } else {
            exclusionGroup.members.push_back(ExclusionGroupMember{&entry, key});
        }
    }
    return accepted;
}

void BankMap::closeDrumset() {
    DrumsetRecord* drumset = current_;
    if (drumset == nullptr || drumset->closed) {
        return;
    }
    drumset->closed = true;
    const int keyCount = drumset->endKey - drumset->startKey + 1;
    if (drumset->instrumentCount == 0) {
        addIssue("(" + drumset->name + ") no instrument for drumset definition. Check it!");
        if (drumset->endKey < drumset->startKey) {
            drumset->startKey = 64;
            drumset->endKey = 64;
        }
    } else if (drumset->instrumentCount > keyCount) {
        addIssue("(" + drumset->name +
                 formatMessage(") too much %d instrument(s) for drumset definition.",
                               drumset->instrumentCount - keyCount));
    } else {
        buildGroupTable(*drumset);
    }
}

void BankMap::buildGroupTable(DrumsetRecord& drumset) {
    std::vector<std::uint8_t> table;
    for (const ExclusionGroup& group : groups_) {
        if (group.members.size() < 2) {
            continue;
        }
        std::vector<int> keys;
        for (const ExclusionGroupMember& member : group.members) {
            keys.push_back(member.key);
        }
        std::sort(keys.begin(), keys.end());
        table.push_back(static_cast<std::uint8_t>(keys.size()));
        for (int key : keys) {
            table.push_back(static_cast<std::uint8_t>(key));
        }
    }
    const bool evenBeforeEnd = table.size() % 2 == 0;
    table.push_back(0xFF);
    if (evenBeforeEnd) {
        table.push_back(0xFF);
    }
    drumset.groupTable = std::move(table);
    drumset.hasGroupTable = true;
}

void BankMap::attachDrumsetEntry(RegistryEntry& entry) {
    if (current_ != nullptr) {
        current_->entry = &entry;
    }
}

std::vector<const DrumsetRecord*> BankMap::drumsets() const {
    std::vector<const DrumsetRecord*> accepted;
    for (std::size_t index = 0; index < drumsetRecords_.size(); ++index) {
        if (drumsetAccepted_[index]) {
            accepted.push_back(drumsetRecords_[index].get());
        }
    }
    return accepted;
}

int BankMap::pageTableSize() const {
    return targetOfId(targetId_).pageTableSize;
}

int BankMap::tableLength(bool withVariationLists) const {
    const int drumsetCount = static_cast<int>(drumsets().size());
    int length = pageTableSize() + midiProgramCount + 1 + 3 * drumsetCount + 3 + (key32InUse_ ? 1 : 0);
    if (withVariationLists) {
        for (const auto& assignments : programs_) {
            if (!assignments.empty()) {
                length += 2 * static_cast<int>(assignments.size()) + 2;
            }
        }
    }
    return length;
}

const std::vector<std::uint16_t>& BankMap::buildTable(const std::vector<std::uint32_t>& pageTable,
                                                      std::uint32_t firstWordAddress) {
    const int length = tableLength(true);
    const int pages = pageTableSize();
    const std::vector<const DrumsetRecord*> drumsetList = drumsets();
    const int drumsetListStart = pages + midiProgramCount + 1;
    // The two last of the three words ending the drumset list double as an empty variation list.
    const int emptyVariationList = drumsetListStart + 3 * static_cast<int>(drumsetList.size()) + 1;
    const int firstVariationList = emptyVariationList + 2 + (key32InUse_ ? 1 : 0);

    std::vector<std::uint16_t> table;
    table.reserve(static_cast<std::size_t>(length));
    table.push_back(static_cast<std::uint16_t>(firstVariationList));
    for (int page = 0; page < pages; ++page) {
        table.push_back(static_cast<std::size_t>(page) < pageTable.size()
                            ? static_cast<std::uint16_t>(pageTable[static_cast<std::size_t>(page)])
                            : std::uint16_t{0});
    }
    int listPosition = firstVariationList;
    for (const auto& assignments : programs_) {
        const int listIndex = assignments.empty() ? emptyVariationList : listPosition;
        table.push_back(static_cast<std::uint16_t>(firstWordAddress + static_cast<std::uint32_t>(listIndex)));
        if (!assignments.empty()) {
            listPosition += 2 * static_cast<int>(assignments.size()) + 2;
        }
    }
    const auto pageAndVariation = [](const RegistryEntry* entry, int variation) {
        const int pageIndex = entry != nullptr ? entry->pageIndex : 0;
        return static_cast<std::uint16_t>(256 * pageIndex + variation);
    };
    const auto addressLow = [](const RegistryEntry* entry) {
        return static_cast<std::uint16_t>(entry != nullptr ? entry->definitionAddress : 0);
    };
    for (const DrumsetRecord* drumset : drumsetList) {
        table.push_back(static_cast<std::uint16_t>(drumset->program));
        table.push_back(pageAndVariation(drumset->entry, drumset->variation));
        table.push_back(addressLow(drumset->entry));
    }
    table.insert(table.end(), 3, 0xFFFF);
    if (key32InUse_) {
        table.push_back(0);
    }
    for (const auto& assignments : programs_) {
        if (assignments.empty()) {
            continue;
        }
        for (const ProgramAssignment& assignment : assignments) {
            table.push_back(pageAndVariation(assignment.entry, assignment.variation));
            table.push_back(addressLow(assignment.entry));
        }
        table.insert(table.end(), 2, 0xFFFF);
    }
    if (static_cast<int>(table.size()) != length) {
        addIssue(formatMessage("Error in Midi Mapping Table: overwrite at 0x%x, after size 0x%x",
                               static_cast<unsigned>(table.size()), static_cast<unsigned>(length)));
    }
    mappingTable_ = std::move(table);
    return mappingTable_;
}

} // namespace vtb

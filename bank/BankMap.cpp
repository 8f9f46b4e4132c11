/*
 * Checks and records the MIDI assignments of one compilation and reports every refusal as an issue
 * in the shared diagnostics. Instruments go into per-program lists kept sorted by variation.
 * Drumsets follow a fixed order: assignDrumset makes one current, addDrumInstrument fills it and
 * closeDrumset finishes it. The order matters because the exclusion groups are shared state,
 * cleared at each new drumset and read when it closes. Refused drumsets stay owned and current,
 * marked in a parallel flag list that drumsets() uses to leave them out.
 */
#include "bank/BankMap.h"

#include "bank/RegistryEntry.h"

#include <fmt/format.h>

#include <algorithm>

namespace vtb {
namespace {

// The cast makes negative values wrap to huge unsigned ones, so one comparison accepts exactly 0
// to 127; -1 becomes the largest unsigned value and is refused.
[[nodiscard]] bool isMidiNumber(int value) {
    return static_cast<unsigned>(value) < 128U;
}

[[nodiscard]] std::string entryName(const RegistryEntry* entry) {
    return entry != nullptr ? entry->displayName : std::string();
}

} // namespace

BankMap::BankMap(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}
BankMap::~BankMap() = default;

bool BankMap::assignInstrument(int program, int variation, RegistryEntry& entry) {
    if (!isMidiNumber(program) || !isMidiNumber(variation)) {
        addIssue(fmt::format("Prog {} Var {} is not allowed.", program, variation));
        return false;
    }
    auto& assignments = programs_[static_cast<std::size_t>(program)];
    for (const ProgramAssignment& existing : assignments) {
        if (existing.variation == variation) {
            addIssue("[" + entry.displayName +
                     fmt::format("] Prog {} Var {} already assigned to ", program, variation) +
                     entryName(existing.entry) + ".");
            return false;
        }
    }
    // Inserting before the first larger variation keeps each list sorted: with variations 0, 8 and
    // 16 present, variation 10 goes between 8 and 16.
    const auto place =
        std::find_if(assignments.begin(), assignments.end(),
                     [variation](const ProgramAssignment& a) { return a.variation > variation; });
    assignments.insert(place, ProgramAssignment{variation, &entry});
    // Variation 0 is counted as a plain program change; every other variation is counted
    // separately.
    ++(variation == 0 ? programChangeCount_ : variationCount_);
    // An entry assigned to several programs remembers only the first one, with firstProgram below
    // zero meaning none yet.
    if (entry.firstProgram < 0) {
        entry.firstProgram = program;
        entry.firstVariation = variation;
    }
    return true;
}

bool BankMap::assignDrumset(const std::string& name, int program, int variation, int startKey, int endKey) {
    bool accepted = true;
    if (!isMidiNumber(program) || !isMidiNumber(variation)) {
        addIssue(fmt::format("Prog {} Var {} is not allowed on (", program, variation) + name +
                 ") drumset definition!");
        accepted = false;
    } else if ((startKey != -1 && !isMidiNumber(startKey)) || (endKey != -1 && !isMidiNumber(endKey))) {
        // The definition holds a slot for every key of the range: only MIDI keys bound its size.
        addIssue("(" + name +
                 fmt::format(") is an invalid drumset definition (key range: {} to {} is not within 0 to 127)",
                             startKey, endKey));
        accepted = false;
    } else if (startKey != -1 && endKey < startKey) {
        addIssue(
            "(" + name +
            fmt::format(") is an invalid drumset definition (key range: {} > {} ?!?)", startKey, endKey));
        accepted = false;
    } else {
        // Only accepted drumsets count as taken, so a refused one with the same program and
        // variation does not block this one.
        for (std::size_t index = 0; index < drumsetRecords_.size(); ++index) {
            const DrumsetRecord& other = *drumsetRecords_[index];
            if (drumsetAccepted_[index] && other.program == program && other.variation == variation) {
                const std::string prefix =
                    "(" + name +
                    fmt::format(") with Prog: {} Var: {} already assigned to ", program, variation);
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
    // Without a start key the range starts inverted, 127 to 0, so the first instrument's key
    // becomes both ends through min and max.
    record->rangeFromInstruments = startKey == -1;
    record->startKey = startKey == -1 ? 127 : startKey;
    record->endKey = endKey == -1 ? 0 : endKey;
    current_ = record.get();
    drumsetRecords_.push_back(std::move(record));
    drumsetAccepted_.push_back(accepted);
    if (accepted) {
        ++drumsetCount_;
    }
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
    // An out-of-range group is reported and dropped, but the instrument is still placed on its
    // key, and only the result tells of the refusal.
    if (group >= exclusionGroupCount) {
        addIssue(fmt::format("Exceeding {} group number ({}).", withoutKey ? "exclusion" : "exclusif",
                             exclusionGroupCount));
        group = -1;
        accepted = false;
    }
    if (group < -1) {
        group = -1;
    }

    // A keyless instrument in a fixed range takes the next slot by count: with a start key of 35
    // and three instruments already added, it gets 38. Otherwise it follows the last added key,
    // and before any instrument it stays -1 and fails the range check.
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
                 fmt::format("' has no valid KeyNote ({}) in drumset '", key) + drumset->name + "'");
        return false;
    }

    // Walking the key-ordered list finds both a duplicate key and the insertion point, stopping at
    // the first larger key.
    auto place = drumset->instruments.begin();
    for (; place != drumset->instruments.end(); ++place) {
        if (place->key == key) {
            addIssue("Instrument '" + entry.displayName + fmt::format("' has same KeyNote ({}) as '", key) +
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
    // A drum instrument used in several drumsets keeps the program, variation and key of the first
    // one that took it.
    if (entry.firstProgram < 0) {
        entry.firstProgram = drumset->program;
        entry.firstVariation = drumset->variation;
        entry.firstKeyIndex = key;
    }

    if (group >= 0) {
        ExclusionGroup& exclusionGroup = groups_[static_cast<std::size_t>(group)];
        ++exclusionGroup.memberCount;
        // memberCount grows even for a refused member, so every later member of a full group is
        // refused too, while members never holds more than the limit.
        if (exclusionGroup.memberCount > exclusionGroupMemberLimit) {
            addIssue(fmt::format("Exceeding number of instrument in one {} group ({}).",
                                 withoutKey ? "exclusion" : "exclusif", exclusionGroupMemberLimit));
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
    // A fixed range of 35 to 81 gives 47 slots; more instruments than slots is reported, and the
    // drumset then gets no group table.
    const int keyCount = drumset->endKey - drumset->startKey + 1;
    if (drumset->instrumentCount == 0) {
        addIssue("(" + drumset->name + ") no instrument for drumset definition. Check it!");
        // An empty drumset without a range still holds 127 to 0, so it is given the single key 64
        // to keep its range from being inverted.
        if (drumset->endKey < drumset->startKey) {
            drumset->startKey = 64;
            drumset->endKey = 64;
        }
    } else if (drumset->instrumentCount > keyCount) {
        addIssue("(" + drumset->name +
                 fmt::format(") too much {} instrument(s) for drumset definition.",
                             drumset->instrumentCount - keyCount));
    } else {
        buildGroupTable(*drumset);
    }
}

// Each exclusion group with at least two members is written as its member count followed by its
// keys in ascending order; single members exclude nothing and are left out. A 0xFF ends the table
// and is doubled when needed to make the length even: keys {42,44} give 2,42,44,0xFF, and no
// groups give 0xFF,0xFF.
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

// drumsetAccepted_ holds one flag per record, in the same order as drumsetRecords_, so a single
// index selects both.
std::vector<const DrumsetRecord*> BankMap::drumsets() const {
    std::vector<const DrumsetRecord*> accepted;
    for (std::size_t index = 0; index < drumsetRecords_.size(); ++index) {
        if (drumsetAccepted_[index]) {
            accepted.push_back(drumsetRecords_[index].get());
        }
    }
    return accepted;
}

} // namespace vtb

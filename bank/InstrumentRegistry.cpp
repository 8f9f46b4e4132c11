/*
 * Builds the registry's entries. Instruments are deduplicated through a hash index keyed on the
 * case-folded name, directory index and tuning index. Drumsets are always appended and linked to
 * the bank map's current drumset record. Each entry lives in its own unique_ptr, so returned
 * references and index pointers stay valid as the vector grows.
 */
#include "bank/InstrumentRegistry.h"

#include "bank/BankMap.h"
#include "platform/Paths.h"

namespace vtb {

RegistryEntry& InstrumentRegistry::registerInstrument(const std::string& name, const std::string& displayName,
                                                      int directoryIndex, int tuningIndex) {
    // Names that differ only in case give the same key, so a later registration returns the first
    // entry and leaves its displayName unchanged.
    const InstrumentKey key{foldedCase(name), directoryIndex, tuningIndex};
    if (const auto found = instrumentIndex_.find(key); found != instrumentIndex_.end())
        return *found->second;
    auto entry = std::make_unique<RegistryEntry>();
    entry->name = name;
    entry->displayName = displayName;
    entry->directoryIndex = directoryIndex;
    entry->tuningIndex = tuningIndex;
    entries_.push_back(std::move(entry));
    instrumentIndex_.emplace(key, entries_.back().get());
    return *entries_.back();
}

RegistryEntry& InstrumentRegistry::registerDrumset(BankMap& bankMap, const std::string& displayName,
                                                   int directoryIndex) {
    auto entry = std::make_unique<RegistryEntry>();
    DrumsetRecord* drumset = bankMap.currentDrumset();
    entry->name = drumset != nullptr ? drumset->name : displayName;
    entry->displayName = displayName;
    entry->directoryIndex = directoryIndex;
    entry->drumset = drumset;
    entries_.push_back(std::move(entry));
    RegistryEntry& added = *entries_.back();
    if (drumset != nullptr) {
        added.firstProgram = drumset->program;
        added.firstVariation = drumset->variation;
        bankMap.attachDrumsetEntry(added);
    }
    return added;
}

} // namespace vtb

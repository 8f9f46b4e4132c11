#pragma once
// Everything one compilation compiles: one entry per instrument file and one per drumset.

#include "bank/RegistryEntry.h"
#include "kernel/TargetFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtb {

class BankMap;
struct DrumsetRecord;

class InstrumentRegistry {
  public:
    InstrumentRegistry() = default;
    InstrumentRegistry(const InstrumentRegistry&) = delete;
    InstrumentRegistry& operator=(const InstrumentRegistry&) = delete;

    // Adds an instrument entry, or returns the existing one with the same name (ignoring case),
    // directory index and tuning index.
    RegistryEntry& registerInstrument(const std::string& name, const std::string& displayName,
                                      int directoryIndex, int tuningIndex);
    // Adds the entry of the current drumset of `bankMap` and attaches it to that drumset record.
    RegistryEntry& registerDrumset(BankMap& bankMap, const std::string& displayName, int directoryIndex);

    [[nodiscard]] int count() const { return static_cast<int>(entries_.size()); }
    [[nodiscard]] RegistryEntry& entry(int index) { return *entries_[static_cast<std::size_t>(index)]; }
    [[nodiscard]] const RegistryEntry& entry(int index) const {
        return *entries_[static_cast<std::size_t>(index)];
    }

    int targetId = targetSNDD;
    // Flags word carried into the instrument part; value 32 means instrument names are stored.
    std::uint16_t flags = 0;
    // Running lengths of the instrument part in words, without and with instrument names.
    std::uint32_t partLength = 0;
    std::uint32_t namedPartLength = 0;
    // Error texts of instrument loading.
    std::vector<std::string> loadErrors;
    [[nodiscard]] int loadErrorCount() const { return static_cast<int>(loadErrors.size()); }

  private:
    std::vector<std::unique_ptr<RegistryEntry>> entries_;
};

} // namespace vtb

#pragma once
// Everything one compilation compiles: one entry per instrument file and one per drumset.

#include "bank/RegistryEntry.h"
#include "kernel/TargetFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
    // What makes two instrument entries the same: the name ignoring case, the directory and the tuning.
    struct InstrumentKey {
        std::string foldedName;
        int directoryIndex = -1;
        int tuningIndex = -1;
        friend bool operator==(const InstrumentKey&, const InstrumentKey&) = default;
    };
    struct InstrumentKeyHash {
        std::size_t operator()(const InstrumentKey& key) const noexcept {
            const std::uint64_t indexes = std::uint64_t{static_cast<std::uint32_t>(key.directoryIndex)} << 32 |
                                          static_cast<std::uint32_t>(key.tuningIndex);
            return std::hash<std::string>{}(key.foldedName) ^
                   static_cast<std::size_t>(indexes * 0x9E3779B97F4A7C15ull);
        }
    };

    std::vector<std::unique_ptr<RegistryEntry>> entries_;
    std::unordered_map<InstrumentKey, RegistryEntry*, InstrumentKeyHash> instrumentIndex_;
};

} // namespace vtb

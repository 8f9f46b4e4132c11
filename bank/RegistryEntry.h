#pragma once
// One instrument file or drumset that a compilation compiles, as the instrument registry keeps it.

#include <cstdint>
#include <string>

namespace vtb {

struct DrumsetRecord;

struct RegistryEntry {
    // Instrument file name without extension, or the drumset's name.
    std::string name;
    // Name shown in reports and stored in the name area.
    std::string displayName;
    // Index in the compilation's DirectoryList.
    int directoryIndex = 0;
    // Index in the compilation's TuningList.
    int tuningIndex = 0;
    // Assignment that used the entry first; -1 until then.
    int firstProgram = -1;
    int firstVariation = -1;
    // Key index under which a drum instrument was first used; -1 until then.
    int firstKeyIndex = -1;
    // Definition size in words; 0 until the instruments are loaded.
    int size = 0;
    // 64K-word page of the definition as estimated when loading, without and with instrument names.
    int pageEstimate = 0;
    int namedPageEstimate = 0;
    // The drumset record of a drumset entry (owned by the BankMap); null for an instrument.
    DrumsetRecord* drumset = nullptr;
    // Set when the instrument part is built.
    std::uint32_t definitionAddress = 0;
    int pageIndex = 0;
    // Set once the instrument was loaded successfully.
    bool loaded = false;

    [[nodiscard]] bool isDrumset() const { return drumset != nullptr; }
};

} // namespace vtb

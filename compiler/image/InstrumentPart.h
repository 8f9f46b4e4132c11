#pragma once
// The instrument part of the image: every registered instrument and drumset placed as a definition,
// one after another, each inside one 64K-word page, with the page table that the MIDI mapping table
// carries.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtb {

class InstrumentRegistry;
class MemoryImage;
struct RegistryEntry;

inline constexpr int instrumentsNotMapped = 0xBAD2;
inline constexpr int tooManyParameterPages = 0xBAD3;
inline constexpr int notEnoughInstrumentMemory = 0xFA1D;
// A staging file of the image could not be written.
inline constexpr int instrumentPartAccessIssue = 17;

inline constexpr std::uint64_t parameterPageWords = 0x10000;
// Largest page table the instrument part may fill, and the table's size per target family.
inline constexpr std::size_t pageListLimit = 128;

enum class DefinitionOutcome {
    compiled,
    // The instrument cannot be loaded.
    notLoaded,
    // The abort poll cut the compilation short: the build stops as it does between entries.
    stopped,
};

// What the instrument part needs from the instrument compiler: the words of one instrument's
// definition.
class DefinitionCompiler {
  public:
    virtual ~DefinitionCompiler() = default;
    // Reads the entry's instrument again, applies its tuning record and compiles it as a definition that
    // starts at `definitionAddress`; `words` receives the definition (empty for an instrument that
    // compiles to nothing).
    [[nodiscard]] virtual DefinitionOutcome compileDefinition(const RegistryEntry& entry,
                                                              std::uint32_t definitionAddress,
                                                              std::vector<std::uint16_t>& words) = 0;
};

struct InstrumentPartRequest {
    // First word after the MIDI mapping table.
    std::uint64_t firstAddress = 0;
    // Polled before each entry; true stops the build with -1. The definition compiler polls it inside an
    // entry, to the same end.
    std::function<bool()> abortRequested;
    // Called after each entry with the job's progress value (band 4 of 5).
    std::function<void(double)> progress;
};

struct InstrumentPartResult {
    // 0 success, -1 aborted, else 0xBAD2, 0xBAD3, 0xFA1D or 17 with messages in the registry's loadErrors.
    int code = 0;
    // Pages that received a definition, in the order they were first used (12 bits except for SNDF).
    std::vector<std::uint32_t> pages;
};

// Places every entry of the registry in registry order; drum instruments come before their drumset.
// Sets each entry's definition address and page index.
[[nodiscard]] InstrumentPartResult buildInstrumentPart(MemoryImage& image, InstrumentRegistry& registry,
                                                       DefinitionCompiler& compiler,
                                                       const InstrumentPartRequest& request);

// The number of page table entries of a target: 16 for SNDA, SNDB and SNDE, else 64.
[[nodiscard]] std::size_t parameterPageLimit(int targetId);

} // namespace vtb

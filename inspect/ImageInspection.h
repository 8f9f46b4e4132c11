#pragma once
// A readable account of a compiled soundbank image, decoded from its bytes alone (and the text of the
// sample map beside it, when there is one). The image is untrusted input: every length, count and pointer
// is checked against the bytes present before it is followed, and where the image stops making sense the
// account says so, with the byte offset, and keeps what it could read.

#include "kernel/TargetFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

struct InspectionProblem {
    // Byte offset in the image file where the account stops making sense.
    std::uint64_t offset = 0;
    std::string message;
};

struct InspectedHeader {
    std::uint32_t startAddress = 0;
    // The word after the used image.
    std::uint32_t usedEnd = 0;
    std::uint32_t blockSize = 0;
    std::string bankPath;
    std::string bankVersion;
    int formatMajor = 0;
    int formatMinor = 0;
    std::uint16_t flags = 0;
    // The four characters of the target id, and the target they name (none for an unknown id).
    std::string targetDigits;
    std::optional<TargetFormat> target;
    // The image holds the sample part ('S' in the header).
    bool samplesCompiled = false;
    int compilerMajor = 0;
    int compilerMinor = 0;
    // Empty when the header carries no copyright text.
    std::string copyright;
};

// The header of an image that holds only the sample part.
struct InspectedSampleHeader {
    std::uint32_t sampleStartAddress = 0;
    std::uint32_t usedEnd = 0;
    std::uint32_t blockSize = 0;
};

// A used entry of the memory table: type 1 a free region, type 2 data of an existing file.
struct MemoryTableRow {
    int type = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// One program/variation (or drumset) entry of the MIDI mapping table.
struct MappingRow {
    int program = 0;
    int variation = 0;
    bool drumset = false;
    int pageIndex = 0;
    std::uint16_t addressLow = 0;
    // The definition's word address, when its page index lies inside the page table.
    std::optional<std::uint32_t> address;
};

struct DrumKeySlot {
    int key = 0;
    std::uint32_t address = 0;
    // The key plays the drumset's empty-key entry.
    bool empty = false;
};

struct InspectedDrumset {
    std::uint32_t address = 0;
    int program = 0;
    int variation = 0;
    int firstKey = 0;
    int lastKey = 0;
    bool longForm = false;
    std::vector<DrumKeySlot> slots;
    // The keys of each exclusion group with more than one member, in table order.
    std::vector<std::vector<int>> exclusionGroups;
    // Length of the definition in words.
    std::size_t words = 0;
};

enum class DefinitionKind { Instrument, Drumset, DrumInstrument };

// Where the measured size of a definition ends.
enum class DefinitionEnd {
    // Its own layout gives the size (drumsets).
    Layout,
    // The next definition (or its name area) begins there.
    NextDefinition,
    // The sample part begins there (its first sample's map address).
    SamplePart,
    // The used image ends there (an image without samples).
    ImageEnd,
    // Nothing after it tells where it ends.
    Unknown,
};

struct InspectedDefinition {
    std::uint32_t address = 0;
    DefinitionKind kind = DefinitionKind::Instrument;
    // The name stored in front of it (images with instrument names).
    std::optional<std::string> name;
    // Words, fill words after it left out; none when DefinitionEnd::Unknown.
    std::optional<std::size_t> words;
    DefinitionEnd end = DefinitionEnd::Unknown;
};

// A sample of the map beside the image.
struct SampleRange {
    std::string name;
    std::string dir;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    // Sample format code bits: 1 high byte, 2 16-bit, 4 stereo, 8 right.
    int code = 0;
};

// A map line that could not be read.
struct MapLineProblem {
    int line = 0;
    std::string reason;
};

struct ImageInspection {
    std::uint64_t fileBytes = 0;
    std::optional<InspectedHeader> header;
    std::optional<InspectedSampleHeader> sampleHeader;
    std::vector<MemoryTableRow> memoryTable;
    // Entries the memory table has room for (31 less the copyright text's share).
    int memoryTableEntries = 0;

    // The MIDI mapping table: its word address and length, the used part of its page table, and whether it
    // carries the free word that marks a 32-bit key.
    std::uint32_t mappingTableAddress = 0;
    std::size_t mappingTableWords = 0;
    int pageTableSize = 0;
    std::vector<std::uint32_t> pageTable;
    bool key32Mark = false;
    // Drumsets first (in table order), then programs and variations in table order.
    std::vector<MappingRow> mappings;

    std::vector<InspectedDrumset> drumsets;
    // In address order.
    std::vector<InspectedDefinition> definitions;

    bool mapRead = false;
    std::vector<SampleRange> samples;
    std::vector<MapLineProblem> mapProblems;

    std::vector<InspectionProblem> problems;

    // The definition that begins at `address`, if any.
    [[nodiscard]] const InspectedDefinition* definitionAt(std::uint32_t address) const;
    // The name stored in front of the definition at `address`, if any.
    [[nodiscard]] std::optional<std::string> nameAt(std::uint32_t address) const;

    // The image (or its map) stops making sense somewhere.
    [[nodiscard]] bool damaged() const { return !problems.empty() || !mapProblems.empty(); }
};

// The account of `image`; `mapText` is the text of the image's sample map, when there is one.
[[nodiscard]] ImageInspection inspectImage(std::span<const std::uint8_t> image,
                                           std::optional<std::string_view> mapText = std::nullopt);

} // namespace vtb

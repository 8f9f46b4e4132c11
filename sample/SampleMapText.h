#pragma once
// The text of a sample map file: the line the writer makes for each placed sample, and the reader that
// turns a map's text back into entries with their word addresses. Map files are user input: the reader
// never trusts a number, a length or a byte of them, and says which line it could not read and why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

// One sample of a map, as the writer lists it and as the reader gives it back.
struct MapLineFields {
    std::string name;
    // Directory of the sample file; empty when the entry names none.
    std::string dir;
    // Word address of the first stored frame.
    std::uint64_t address = 0;
    // Sample format code bits 0 to 3 (high byte, 16-bit, stereo, right).
    int code = 0;
    // Frames stored.
    std::int64_t length = 0;
    // First frame of the file that is stored.
    std::int64_t removed = 0;
    // The sample lies inside a sound package: its line is scrambled.
    bool isPackage = false;
};

// Width the name column starts with, and what it grows by for each longer name.
inline constexpr std::size_t mapNameWidth = 30;
inline constexpr std::size_t mapNameWidthStep = 5;
// Longest package line that is scrambled; the rest is dropped.
inline constexpr std::size_t mapPackageLineLimit = 519;

// The word address shift that gives the memory page of a sample on the target (the map's page column).
[[nodiscard]] int samplePageShift(int targetId);

// The first line of a map file, with the map's own path.
[[nodiscard]] std::string mapHeaderLine(std::string_view mapPath);
// The name width after an entry of this name (list order): 5 more when the name is longer.
[[nodiscard]] std::size_t growMapNameWidth(std::size_t width, std::string_view name);
// The line of one entry, "\n" included. `pageShift` splits the address into page and start.
[[nodiscard]] std::string mapEntryLine(const MapLineFields& entry, int pageShift, std::size_t nameWidth);

// An entry read from a map, with the line it came from.
struct ReadMapEntry {
    MapLineFields fields;
    int line = 0;
};

// A line the reader could not take, and why.
struct MapTextProblem {
    int line = 0;
    std::string reason;
};

struct MapTextContent {
    std::vector<ReadMapEntry> entries;
    // The first problems found (at most maxMapProblemsKept); problemCount counts them all.
    std::vector<MapTextProblem> problems;
    int problemCount = 0;
};

inline constexpr std::size_t maxMapProblemsKept = 20;

// Reads every line of a map's text. Entries keep the order of their lines; their addresses are final:
// the page column of a map that names one page counts pages of 2^pageShift words (the writer's unit for
// the target the map is read for, samplePageShift), and the pages of a map that names several are
// recomputed from its largest start (64K-word and larger pages). Entries whose data overlaps other data
// in the same byte lane, or lies beyond the 32-bit word address range, are problems.
[[nodiscard]] MapTextContent parseMapText(std::string_view text, int pageShift);

} // namespace vtb

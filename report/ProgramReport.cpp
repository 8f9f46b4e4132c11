/*
 * Lays out which registry entry answers each MIDI program and variation, and the drumsets key by
 * key, in two forms: an aligned text report and a tab-separated table. Both forms share countLine,
 * programLines (switched by Form) and drumsetTables, which cuts the bank's drumsets into tables of
 * at most drumsetsPerTable columns. For each table, drumRows builds one row per key, and textTable
 * or tabTable renders the rows. writeProgramReport always writes the ".txt" form, writes the
 * ".tsv" form only when composeProgramTable gives text, and collects the paths whose write failed.
 */
#include "report/ProgramReport.h"

#include "bank/BankMap.h"
#include "bank/RegistryEntry.h"
#include "platform/Paths.h"
#include "platform/ReportFile.h"
#include "report/TextColumns.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

namespace vtb {
namespace {

// Drumsets side by side in one table at the most; further drumsets start another table.
constexpr std::size_t drumsetsPerTable = 30;
// Definitions this short hold no sound: the program lines mark those of at most 4 words, the drumset
// tables those below 4.
constexpr int emptyInstrumentWords = 4;
// Room the drumset table gives an instrument name for its " [EMPTY]" mark.
constexpr std::size_t emptyMarkRoom = 7;
// The narrowest width the text table gives to instrument and drumset names, however short they
// are.
constexpr std::size_t minimumNameWidth = 9;

// Adds "s" unless the count is exactly 1: counted(0, "drumset") gives "0 drumsets" and counted(1,
// "drumset") gives "1 drumset".
[[nodiscard]] std::string counted(int count, const char* what) {
    return fmt::format("{} {}{}", count, what, count == 1 ? "" : "s");
}

// A null entry yields a reference to a function-static empty string, so the reference stays valid
// after the call; drumRows keeps its address across columns.
[[nodiscard]] const std::string& displayName(const RegistryEntry* entry) {
    static const std::string none;
    return entry != nullptr ? entry->displayName : none;
}

// A null entry counts as 0 words, so both emptiness tests mark it empty.
[[nodiscard]] int definitionWords(const RegistryEntry* entry) {
    return entry != nullptr ? entry->size : 0;
}

// With the limit at 4, an entry of exactly 4 words is marked " [EMPTY INS]" on a program line but
// gets no " [EMPTY]" in a drumset table.
[[nodiscard]] bool emptyInProgramLine(const RegistryEntry* entry) {
    return definitionWords(entry) <= emptyInstrumentWords;
}

[[nodiscard]] bool emptyInDrumsetTable(const RegistryEntry* entry) {
    return definitionWords(entry) < emptyInstrumentWords;
}

// "n program changes - n variations", with " - n drumsets" when asked for, then "\n\n"; each part only
// when its count is not 0.
[[nodiscard]] std::string countLine(const BankMap& bankMap, bool withDrumsets) {
    std::string line;
    if (bankMap.programChangeCount() != 0) {
        line += counted(bankMap.programChangeCount(), "program change");
    }
    if (bankMap.variationCount() != 0) {
        line += " - " + counted(bankMap.variationCount(), "variation");
    }
    if (withDrumsets && bankMap.drumsetCount() != 0) {
        line += " - " + counted(bankMap.drumsetCount(), "drumset");
    }
    return line + "\n\n";
}

// `text` separates pieces with spaces and puts "- " before continuation variations; `tabs`
// separates pieces with tabs.
enum class Form { text, tabs };

// The start of an assignment's piece on its program line. Variation 0 comes first in a program's list,
// so later variations of a program that has one are written as continuations of its piece.
[[nodiscard]] std::string piecePrefix(int program, const ProgramAssignment& assignment,
                                      bool afterVariationZero, Form form) {
    // For program 5: variation 0 gives "  5: ", variation 3 after a variation 0 gives "- (,3): "
    // in text form or "(,3): " in tab form, and variation 3 of a program without variation 0 gives
    // "  5,3: ".
    if (assignment.variation == 0) {
        return fmt::format("{:3}: ", program);
    }
    if (afterVariationZero) {
        return (form == Form::text ? "- " : "") + fmt::format("(,{}): ", assignment.variation);
    }
    return fmt::format("{:3},{}: ", program, assignment.variation);
}

[[nodiscard]] std::string programLines(const BankMap& bankMap, Form form) {
    std::string text;
    // Programs without assignments produce no line; every other program produces exactly one line,
    // ending in "\n".
    for (int program = 0; program < midiProgramCount; ++program) {
        const auto& assignments = bankMap.programs()[static_cast<std::size_t>(program)];
        if (assignments.empty()) {
            continue;
        }
        const bool hasVariationZero = assignments.front().variation == 0;
        for (const ProgramAssignment& assignment : assignments) {
            // The first piece is picked out by address, so it keeps its full "program: " prefix
            // while every later piece becomes a continuation.
            const bool afterVariationZero = hasVariationZero && &assignment != &assignments.front();
            text +=
                piecePrefix(program, assignment, afterVariationZero, form) + displayName(assignment.entry);
            const bool empty = emptyInProgramLine(assignment.entry);
            if (form == Form::text) {
                // Every piece ends with its separator, so each line carries a trailing space or
                // tab before the newline.
                text += empty ? " [EMPTY INS] " : " ";
            } else {
                text += empty ? " [EMPTY INS]\t" : "\t";
            }
        }
        text += "\n";
    }
    return text;
}

using DrumsetTable = std::vector<const DrumsetRecord*>;

// Consecutive chunks of drumsetsPerTable: 65 drumsets give tables of 30, 30 and 5. No drumsets
// give no tables, and both composers use that to skip the drumset section.
[[nodiscard]] std::vector<DrumsetTable> drumsetTables(const BankMap& bankMap) {
    const std::vector<const DrumsetRecord*> drumsets = bankMap.drumsets();
    std::vector<DrumsetTable> tables;
    // The loop runs only while `first` is below the size, so every table holds at least one
    // drumset; drumRows relies on that when it reads table.front().
    for (std::size_t first = 0; first < drumsets.size(); first += drumsetsPerTable) {
        const std::size_t end = std::min(drumsets.size(), first + drumsetsPerTable);
        tables.emplace_back(drumsets.begin() + static_cast<std::ptrdiff_t>(first),
                            drumsets.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return tables;
}

// One column of a drum row.
struct DrumCell {
    // Null when the drumset has no instrument at the row's key.
    const DrumInstrument* instrument = nullptr;
    // The instrument's name equals (ignoring case) the first name written in the row: the cell leaves it
    // out.
    bool repeatsFirstName = false;
};

// The row of one key, with one cell per drumset of the table, in table order.
struct DrumRow {
    int key = 0;
    std::vector<DrumCell> cells;
};

// The rows of a table, one per key from the lowest start key to the highest end key of its drumsets.
[[nodiscard]] std::vector<DrumRow> drumRows(const DrumsetTable& table) {
    int lowestKey = table.front()->startKey;
    int highestKey = table.front()->endKey;
    for (const DrumsetRecord* drumset : table) {
        lowestKey = std::min(lowestKey, drumset->startKey);
        highestKey = std::max(highestKey, drumset->endKey);
    }
    // Each drumset's instruments are ordered by key: a cursor per drumset walks them as the keys grow.
    std::vector<std::size_t> cursors(table.size(), 0);
    std::vector<DrumRow> rows;
    for (int key = lowestKey; key <= highestKey; ++key) {
        DrumRow row;
        row.key = key;
        const std::string* firstName = nullptr;
        for (std::size_t column = 0; column < table.size(); ++column) {
            const DrumsetRecord& drumset = *table[column];
            std::size_t& cursor = cursors[column];
            DrumCell cell;
            // A cell is filled only when the key lies in the drumset's range and the drumset's
            // next unused instrument has exactly this key; otherwise the cell stays null and
            // prints "xxx".
            if (key >= drumset.startKey && key <= drumset.endKey && cursor < drumset.instruments.size() &&
                drumset.instruments[cursor].key == key) {
                cell.instrument = &drumset.instruments[cursor];
                ++cursor;
                const std::string& name = displayName(cell.instrument->entry);
                // The first filled column of the row sets the name that later columns compare
                // against, ignoring case. A later column with the same name prints blanks in place
                // of the name.
                if (firstName == nullptr) {
                    firstName = &name;
                } else {
                    cell.repeatsFirstName = equalsIgnoringCase(name, *firstName);
                }
            }
            row.cells.push_back(cell);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

[[nodiscard]] std::string drumInstrumentName(const DrumInstrument& instrument) {
    return displayName(instrument.entry) + (emptyInDrumsetTable(instrument.entry) ? " [EMPTY]" : "");
}

[[nodiscard]] std::string textTable(const DrumsetTable& table) {
    // Both widths start at minimumNameWidth. The name width grows to the widest drumset name, and
    // `width` to the widest instrument name plus emptyMarkRoom for entries that get the " [EMPTY]"
    // mark.
    std::size_t drumsetNameWidth = minimumNameWidth;
    std::size_t width = minimumNameWidth;
    for (const DrumsetRecord* drumset : table) {
        drumsetNameWidth = std::max(drumsetNameWidth, characterCount(drumset->name));
        for (const DrumInstrument& instrument : drumset->instruments) {
            const std::size_t room = emptyInDrumsetTable(instrument.entry) ? emptyMarkRoom : 0;
            width = std::max(width, characterCount(displayName(instrument.entry)) + room);
        }
    }
    // A drumset name wider than its column widens the column.
    if (drumsetNameWidth + 4 > width + 6) {
        width = drumsetNameWidth - 2;
    }
    // A cell holds the name padded to `width` plus a group mark: " Ex" with the group left-aligned
    // in 3, or five spaces when there is no group.
    const std::size_t columnWidth = width + 6;

    std::string text = "\n    ";
    for (const DrumsetRecord* drumset : table) {
        text += "  " + paddedTo(drumset->name, width + 2) + "  ";
    }
    text += "\nNote";
    for (const DrumsetRecord* drumset : table) {
        // A drumset with variation 0 shows only its program; any other variation shows both
        // program and variation.
        const std::string heading =
            drumset->variation != 0 ? fmt::format("  Pc:{:3},{:3}  ", drumset->program, drumset->variation)
                                    : fmt::format("      Pc:{:3}   ", drumset->program);
        text += fittedTo(heading, columnWidth);
    }
    text += "\n";

    for (const DrumRow& row : drumRows(table)) {
        // Each row opens with its key right-aligned in three characters.
        text += fmt::format("{:3} ", row.key);
        for (const DrumCell& cell : row.cells) {
            std::string content;
            if (cell.instrument == nullptr) {
                content = paddedTo("   xxx", width);
            } else {
                content =
                    paddedTo(cell.repeatsFirstName ? "    " : drumInstrumentName(*cell.instrument), width);
                content +=
                    cell.instrument->group >= 0 ? fmt::format(" Ex{:<3}", cell.instrument->group) : "     ";
            }
            text += fittedTo(content, columnWidth);
        }
        text += "\n";
    }
    return text;
}

// Holds the same rows as textTable, but cells are separated by tabs and not padded. A repeated
// name becomes a single space and there is no group column.
[[nodiscard]] std::string tabTable(const DrumsetTable& table) {
    std::string text;
    for (const DrumsetRecord* drumset : table) {
        text += "\t" + drumset->name;
    }
    text += "\nNote";
    for (const DrumsetRecord* drumset : table) {
        text += drumset->variation != 0 ? fmt::format("\tPc:{:3},{:3}", drumset->program, drumset->variation)
                                        : fmt::format("\tPc:{:3}", drumset->program);
    }
    text += "\n";

    for (const DrumRow& row : drumRows(table)) {
        text += fmt::format("{:3} ", row.key);
        for (const DrumCell& cell : row.cells) {
            if (cell.instrument == nullptr) {
                text += "\txxx";
            } else {
                text += '\t';
                text += cell.repeatsFirstName ? std::string(" ") : drumInstrumentName(*cell.instrument);
            }
        }
        text += "\n";
    }
    return text;
}

// Counts every drumset of the bank, not those of one table.
[[nodiscard]] std::string drumsetHeading(const BankMap& bankMap) {
    return "\n\n" + counted(bankMap.drumsetCount(), "drumset") + "\n----\n";
}

} // namespace

// Always gives text, even when nothing is assigned; the ".txt" file is therefore always written.
std::string composeProgramReport(const BankMap& bankMap, const std::string& bankPath) {
    std::string text = "Assignation of Program change for " + bankPath + "\n\n";
    text += countLine(bankMap, true);
    text += programLines(bankMap, Form::text);
    const std::vector<DrumsetTable> tables = drumsetTables(bankMap);
    if (!tables.empty()) {
        text += drumsetHeading(bankMap);
        for (const DrumsetTable& table : tables) {
            text += textTable(table);
        }
    }
    return text;
}

std::optional<std::string> composeProgramTable(const BankMap& bankMap, const std::string& bankPath) {
    // Nothing at all assigned means no ".tsv" text, so writeProgramReport skips that file.
    if (bankMap.programChangeCount() == 0 && bankMap.variationCount() == 0 && bankMap.drumsetCount() == 0) {
        return std::nullopt;
    }
    std::string text = "Assignation of Program change for " + bankPath + "\n\n";
    text += countLine(bankMap, false);
    text += programLines(bankMap, Form::tabs);
    const std::vector<DrumsetTable> tables = drumsetTables(bankMap);
    if (!tables.empty()) {
        // The tab form repeats the bank path in an extra "Drumset from" line before the drumset
        // count.
        text += "\n\nDrumset from " + bankPath + "\n\n";
        text += drumsetHeading(bankMap);
        for (const DrumsetTable& table : tables) {
            text += tabTable(table);
        }
    }
    return text;
}

std::vector<std::string> writeProgramReport(const BankMap& bankMap, const std::string& path,
                                            const std::string& bankPath) {
    std::vector<std::string> unwritten;
    const std::string textPath = path + ".txt";
    // An empty result means both files were written, or the ".txt" was written and no table was
    // due.
    if (!writeReportFile(textPath, composeProgramReport(bankMap, bankPath))) {
        unwritten.push_back(textPath);
    }
    const std::optional<std::string> table = composeProgramTable(bankMap, bankPath);
    const std::string tablePath = path + ".tsv";
    // A table that is not due is not counted as a failure.
    if (table && !writeReportFile(tablePath, *table)) {
        unwritten.push_back(tablePath);
    }
    return unwritten;
}

} // namespace vtb

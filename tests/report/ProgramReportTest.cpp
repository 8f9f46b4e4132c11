// The program assignment report and its tab-separated form, for banks assembled in a BankMap. Every
// expected text is worked out by hand; the pieces of a drumset row are written one column at a time so
// their widths can be counted.

#include "report/ProgramReport.h"

#include "bank/BankMap.h"
#include "bank/RegistryEntry.h"
#include "support/RegistryEntries.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vtb {
namespace {

// The bank path given to every compose call; it appears in the heading "Assignation of Program
// change for ...".
const std::string bankPath = "/b/bank.vtb";

class ProgramReportTest : public ::testing::Test, protected test::RegistryEntries {
  public:
    // A registry entry whose definition, as loaded, is `words` long.
    RegistryEntry& instrument(const std::string& name, int words) {
        RegistryEntry& made = entry(name);
        // The size stands for definition words; the small sizes 4 and 3 used below make entries
        // show as "[EMPTY INS]" or "[EMPTY]".
        made.size = words;
        return made;
    }

  protected:
    Diagnostics diagnostics;
    // Declared after diagnostics, so diagnostics already exists when map is built from it.
    BankMap map{diagnostics};
};

// One report scenario: assign fills the map, text is the expected report, and table is the
// expected tab-separated form, or std::nullopt when it is not produced.
struct ReportCase {
    const char* name;
    std::function<void(ProgramReportTest&, BankMap&)> assign;
    std::string text;
    std::optional<std::string> table;
};

class ProgramReportCases : public ProgramReportTest {
  public:
    // Each case gets a fresh Diagnostics and BankMap, so assignments never carry over between
    // cases; the fixture's own map is not used here.
    void run(const ReportCase& c) {
        SCOPED_TRACE(c.name);
        Diagnostics fresh;
        BankMap bankMap{fresh};
        c.assign(*this, bankMap);
        EXPECT_EQ(composeProgramReport(bankMap, bankPath), c.text);
        EXPECT_EQ(composeProgramTable(bankMap, bankPath), c.table);
    }
};

TEST_F(ProgramReportCases, ProgramLinesAndDrumsetTables) {
    const ReportCase cases[] = {
        {"nothing assigned: the text file has its heading only, the tab file is not written",
         [](ProgramReportTest&, BankMap&) {}, "Assignation of Program change for /b/bank.vtb\n\n\n\n",
         std::nullopt},
        {"variations 0 and 5 of program 0 on one line; program 10 with only variation 3; no drumset",
         [](ProgramReportTest& t, BankMap& m) {
             // Assigned out of order, yet the report lists program 0 first, with variation 0
             // leading and later variations on the same line as "(,5)". A program without
             // variation 0 prints as " 10,3".
             m.assignInstrument(10, 3, t.instrument("Organ", 120));
             m.assignInstrument(0, 5, t.instrument("Bell", 80));
             // The heading counts 1 program change for program 0, variation 0, and 2 variations
             // for (0,5) and (10,3).
             m.assignInstrument(0, 0, t.instrument("Piano", 200));
             // Refused: counted nowhere.
             m.assignInstrument(0, 0, t.instrument("Harp", 90));
         },
         "Assignation of Program change for /b/bank.vtb\n\n"
         "1 program change - 2 variations\n\n"
         "  0: Piano - (,5): Bell \n"
         " 10,3: Organ \n",
         "Assignation of Program change for /b/bank.vtb\n\n"
         "1 program change - 2 variations\n\n"
         "  0: Piano\t(,5): Bell\t\n"
         " 10,3: Organ\t\n"},
        {"two drumsets side by side: blanks for a repeated name, the name again on the next key, empty "
         "definitions of 4 and 3 words",
         [](ProgramReportTest& t, BankMap& m) {
             m.assignInstrument(1, 0, t.instrument("Hat", 4));
             m.assignInstrument(2, 0, t.instrument("Tom", 3));
             // The second and third arguments show in the "Pc:" row: (0,0) as "Pc:  0" and (0,1)
             // as "Pc:  0,  1".
             m.assignDrumset("Standard", 0, 0, -1, -1);
             // The last argument shows as "Ex0" after the name; the -1 on Snare shows nothing.
             m.addDrumInstrument(t.instrument("Kick", 100), 36, 0);
             m.addDrumInstrument(t.instrument("Snare", 100), 38, -1);
             m.addDrumInstrument(t.instrument("Tom", 3), 40, 0);
             m.closeDrumset();
             // The tab form drops the drumset count from its count line and adds a "Drumset from"
             // heading before the tables.
             m.assignDrumset("Room", 0, 1, -1, -1);
             // On key 36 this matches Standard's "Kick" apart from case, so Room's column stays
             // blank. On key 37 Standard has nothing ("xxx"), so "kick" is printed.
             m.addDrumInstrument(t.instrument("kick", 100), 36, -1);
             m.addDrumInstrument(t.instrument("kick", 100), 37, -1);
             m.addDrumInstrument(t.instrument("Hat", 4), 38, 2);
             m.closeDrumset();
         },
         // Name width: "Tom" of 3 words counts 3 + 7 = 10 (the longest); drumset names stay within 9.
         // Columns are 10 + 6 = 16 wide; "Tom [EMPTY]" with its group is cut at 16.
         "Assignation of Program change for /b/bank.vtb\n\n"
         "2 program changes - 2 drumsets\n\n"
         "  1: Hat [EMPTY INS] \n"
         "  2: Tom [EMPTY INS] \n"
         "\n\n2 drumsets\n----\n"
         "\n    "
         "  Standard      "
         "  Room          "
         "\nNote"
         "      Pc:  0    "
         "  Pc:  0,  1    "
         "\n"
         " 36 "
         "Kick       Ex0  "
         "                "
         "\n"
         " 37 "
         "   xxx          "
         "kick            "
         "\n"
         " 38 "
         "Snare           "
         "Hat        Ex2  "
         "\n"
         " 39 "
         "   xxx          "
         "   xxx          "
         "\n"
         " 40 "
         "Tom [EMPTY] Ex0 "
         "   xxx          "
         "\n",
         "Assignation of Program change for /b/bank.vtb\n\n"
         "2 program changes\n\n"
         "  1: Hat [EMPTY INS]\t\n"
         "  2: Tom [EMPTY INS]\t\n"
         "\n\nDrumset from /b/bank.vtb\n\n"
         "\n\n2 drumsets\n----\n"
         "\tStandard\tRoom"
         "\nNote\tPc:  0\tPc:  0,  1\n"
         " 36 \tKick\t \n"
         " 37 \txxx\tkick\n"
         " 38 \tSnare\tHat\n"
         " 39 \txxx\txxx\n"
         " 40 \tTom [EMPTY]\txxx\n"},
        {"a drumset name longer than the instrument names widens the columns",
         [](ProgramReportTest& t, BankMap& m) {
             // With no program assigned the count line starts " - 1 drumset", and the tab form's
             // count line is empty.
             m.assignDrumset("Orchestral Percussion", 48, 0, -1, -1);
             m.addDrumInstrument(t.instrument("Timpani", 100), 41, 3);
             m.closeDrumset();
         },
         // n = 21, w = 9: 21 + 4 > 9 + 6, so w = 19 and the column is 25 wide.
         "Assignation of Program change for /b/bank.vtb\n\n"
         " - 1 drumset\n\n"
         "\n\n1 drumset\n----\n"
         "\n    "
         "  Orchestral Percussion  "
         "\nNote"
         "      Pc: 48             "
         "\n"
         " 41 "
         "Timpani             Ex3  "
         "\n",
         "Assignation of Program change for /b/bank.vtb\n\n"
         "\n\n"
         "\n\nDrumset from /b/bank.vtb\n\n"
         "\n\n1 drumset\n----\n"
         "\tOrchestral Percussion"
         "\nNote\tPc: 48\n"
         " 41 \tTimpani\n"},
    };
    for (const ReportCase& c : cases)
        run(c);
}

TEST_F(ProgramReportTest, ThirtyOneDrumsetsMakeTwoTablesTheSecondWithOneColumn) {
    // Each drumset gets its own program number and the same Snare on key 38, so every column after
    // D1 matches the row's first name.
    for (int index = 0; index < 31; ++index) {
        map.assignDrumset("D" + std::to_string(index + 1), index, 0, -1, -1);
        map.addDrumInstrument(instrument("Snare", 100), 38, -1);
        map.closeDrumset();
    }
    const std::string text = composeProgramReport(map, bankPath);

    // Columns of 9 + 6 = 15. In the first table every drumset after the first repeats the row's first
    // name and shows blanks.
    const std::string firstTable = "\n    " + std::string("  D1           ") + "  D2           ";
    ASSERT_NE(text.find("\n\n31 drumsets\n----\n" + firstTable), std::string::npos) << text;
    // D1 is followed by 29 blank columns of 15 each, so the first table holds 30 drumsets and D31
    // starts a second table.
    EXPECT_NE(text.find(" 38 Snare          " + std::string(29 * 15, ' ') + "\n"), std::string::npos);
    const std::string secondTable = "\n      D31          "
                                    "\nNote      Pc: 30   "
                                    "\n 38 Snare          \n";
    ASSERT_GT(text.size(), secondTable.size());
    EXPECT_EQ(text.substr(text.size() - secondTable.size()), secondTable);
    // Each table has exactly one "Note" row, so counting those rows counts the tables.
    std::size_t tables = 0;
    for (std::size_t at = text.find("\nNote"); at != std::string::npos; at = text.find("\nNote", at + 1))
        ++tables;
    EXPECT_EQ(tables, 2u);

    const std::optional<std::string> table = composeProgramTable(map, bankPath);
    ASSERT_TRUE(table.has_value());
    // In the tab form a blank column is "\t ", 29 of them after Snare, and the second table
    // follows directly with D31.
    const std::string tabTail = " 38 \tSnare" + [] {
        std::string blanks;
        for (int column = 1; column < 30; ++column)
            blanks += "\t ";
        return blanks;
    }() + "\n\tD31\nNote\tPc: 30\n 38 \tSnare\n";
    ASSERT_GT(table->size(), tabTail.size());
    EXPECT_EQ(table->substr(table->size() - tabTail.size()), tabTail);
}

TEST_F(ProgramReportTest, WritesBothFilesWithCarriageReturnsAndNamesThoseItCannotWrite) {
    map.assignInstrument(0, 0, instrument("Piano", 200));
    test::ScratchDirectory scratch;
    // The longer old text checks that the report replaces the file entirely.
    scratch.write("bank_Midi.txt", "a much longer program report of an earlier compilation of this bank");
    const std::string path = scratch.file("bank_Midi");
    // An empty list means both files were written.
    EXPECT_TRUE(writeProgramReport(map, path, bankPath).empty());
    // ".txt" is added to the base for the text report, ".tsv" for the tab form.
    EXPECT_EQ(scratch.read("bank_Midi.txt"),
              "Assignation of Program change for /b/bank.vtb\r\n\r\n1 program change\r\n\r\n  0: Piano \r\n");
    EXPECT_EQ(
        scratch.read("bank_Midi.tsv"),
        "Assignation of Program change for /b/bank.vtb\r\n\r\n1 program change\r\n\r\n  0: Piano\t\r\n");

    const std::string missingDirectory = scratch.file("no/such/dir/bank_Midi");
    // When the directory does not exist, every file that could not be written is named, the text
    // file first.
    EXPECT_EQ(writeProgramReport(map, missingDirectory, bankPath),
              (std::vector<std::string>{missingDirectory + ".txt", missingDirectory + ".tsv"}));
}

} // namespace
} // namespace vtb

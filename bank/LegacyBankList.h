#pragma once
// Reading of the line-oriented bank lists that came before the bank document (".vtl", ".sal", ".sbl"):
// settings, instrument lines and drumset blocks, read from the text in memory into plain records.
// Nothing here touches the disk; SoundBank::importLegacy builds the documents from the result.
//
// One directive a line; a line whose first non-blank character is ";" is a comment. After the
// directive the fields are separated by "," or ";", blanks and tabs around them trimmed; "$copyright"
// takes the rest of the line as it is. Addresses are hexadecimal with an optional "0x".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

struct LegacyInstrumentLine {
    // The instrument file as the list names it (".sbi", ".sai" or ".vti"), relative to the list or absolute.
    std::string file;
    int program = 0;
    int variation = 0;
    std::string comment;
};

struct LegacyDrumLine {
    std::string file;
    // -1: the key after the previous drum instrument.
    int key = -1;
    std::string group;
};

// A "DrumsetList" entry: a drumset block of its own, or a "$ref" to a block defined before it.
struct LegacyDrumset {
    std::string name;
    // The drumset document the entry plays (the block's own name, or the referenced block's).
    std::string documentName;
    // True for a block that defines its drum instruments; false for a reference.
    bool definesDocument = true;
    int program = 0;
    int variation = 0;
    int startKey = 0;
    int endKey = 0;
    std::string comment;
    std::vector<LegacyDrumLine> drums;
};

struct LegacyBankList {
    // Root attributes in the order the lines set them; a later setting of the same name wins.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<LegacyInstrumentLine> instruments;
    std::vector<LegacyDrumset> drumsets;
    // What the reader has to tell: lines it ignored (with the file and line number) and notes.
    std::vector<std::string> messages;
};

// The target a list of this extension is written for ("SNDB" for ".sbl", "SNDA" for ".sal", "SNDD" for
// ".vtl"), or nothing when the file is not a bank list.
[[nodiscard]] std::optional<std::string_view> legacyListTarget(std::string_view path);

// Reads a list. `listName` names the list in messages; `defaultTarget` is the "TargetFormat" written
// before any "$format" line. Any bytes are accepted: what cannot be understood is reported and skipped.
[[nodiscard]] LegacyBankList readLegacyBankList(std::string_view text, std::string_view listName,
                                                std::string_view defaultTarget);

} // namespace vtb

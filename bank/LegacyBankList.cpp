/*
 * Parses a legacy line-oriented bank list into a LegacyBankList of settings, instruments, drumset
 * blocks and messages. readLegacyBankList feeds each line to a ListReader. The reader trims the
 * line, drops comments, and looks up the first word in the directive table by name and by whether
 * a drumset block is open. It then checks the field count and dispatches to a member handler.
 * Handlers either append settings and entries or add a message that names the line. The reader
 * tracks the open block, a refused block being skipped and the current line number, and finish
 * reports a block left open.
 */
#include "bank/LegacyBankList.h"

#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vtb {
namespace {

constexpr std::string_view obsoleteFormatWarning = "WARNING: Obsolete target format for Exxx series. SNDE "
                                                   "format is no longer supported. SNDD format will be "
                                                   "selected instead.";

// Maps a list extension to its default target format; legacyListTarget checks the rows in order.
struct ListKind {
    std::string_view extension;
    std::string_view target;
};

// ".vtl" lists were written for the chips of the current family; SNDD is the format every target
// without a format of its own is compiled as.
constexpr std::array<ListKind, 3> listKinds{{{".sbl", "SNDB"}, {".sal", "SNDA"}, {".vtl", "SNDD"}}};

// The names accepted by "$format"; SNDE is accepted but replaced by SNDD with a warning.
constexpr std::array<std::string_view, 6> targetFormats{"SNDA", "SNDB", "SNDC", "SNDD", "SNDE", "SNDF"};

// The files an instrument entry may name; the pipeline looks for the same three.
constexpr std::array<std::string_view, 3> instrumentExtensions{".sbi", ".sai", ".vti"};

// Characters that cannot stand in a drumset name, which becomes a file name.
constexpr std::string_view forbiddenNameCharacters = "/\\:*?\"<>|";

// Default tail of every rejection message; drumset swaps it while its own head line is checked.
constexpr std::string_view lineIgnored = "line ignored";

constexpr int midiLimit = 127;
// Limits on the hex digits after an optional "0x": eight digits fit a 32-bit address, and 32
// digits fit a 128-bit key.
constexpr std::size_t addressDigits = 8;
constexpr std::size_t keyDigits = 32;

using Fields = std::vector<std::string_view>;

[[nodiscard]] bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
[[nodiscard]] bool isSeparator(char c) {
    return c == ',' || c == ';';
}

[[nodiscard]] std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits on "," and ";" and trims each field. Empty fields are kept, so "a,,b" gives three fields
// with an empty middle one, and a trailing separator adds an empty last field. Blank text gives no
// fields rather than one empty field.
[[nodiscard]] Fields splitFields(std::string_view text) {
    Fields fields;
    if (trimBlanks(text).empty())
        return fields;
    std::size_t begin = 0;
    // Letting i reach text.size() closes the last field after the final separator.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isSeparator(text[i])) {
            fields.push_back(trimBlanks(text.substr(begin, i - begin)));
            begin = i + 1;
        }
    }
    return fields;
}

// Bytes below a blank (other than tab) cannot be written into a document attribute.
[[nodiscard]] bool hasControlCharacter(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

[[nodiscard]] bool allOf(std::string_view text, bool (*accept)(char)) {
    return std::all_of(text.begin(), text.end(), accept);
}

[[nodiscard]] bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}
[[nodiscard]] bool isHexDigit(char c) {
    return hexDigitValue(c) >= 0;
}

// A program, variation or key: decimal digits, 0..127.
[[nodiscard]] std::optional<int> midiNumber(std::string_view field) {
    // At most three digits are allowed, so "0127" is refused by its length, while "128" passes the
    // digit check and then fails the limit.
    if (field.empty() || field.size() > 3 || !allOf(field, isDecimalDigit))
        return std::nullopt;
    const int value = readInteger(field);
    if (value > midiLimit)
        return std::nullopt;
    return value;
}

// Hexadecimal digits after an optional "0x"; at most `maximumDigits` of them.
[[nodiscard]] std::optional<std::string_view> hexDigits(std::string_view field, std::size_t maximumDigits) {
    // The prefix is removed before counting, so "0x" plus eight digits is a valid address; "0x"
    // alone leaves nothing and is refused.
    if (field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X'))
        field.remove_prefix(2);
    if (field.empty() || field.size() > maximumDigits || !allOf(field, isHexDigit))
        return std::nullopt;
    return field;
}

[[nodiscard]] bool isInstrumentFile(std::string_view field) {
    // A bare extension such as ".vti" has no name part and is refused.
    if (fileNameWithoutExtension(field).empty())
        return false;
    return std::any_of(instrumentExtensions.begin(), instrumentExtensions.end(),
                       [field](std::string_view extension) { return hasExtension(field, extension); });
}

[[nodiscard]] bool isDrumsetName(std::string_view field) {
    // Names made only of dots, such as "." or "..", are refused along with any name holding a path
    // or wildcard character.
    return !field.empty() && field.find_first_of(forbiddenNameCharacters) == std::string_view::npos &&
           field.find_first_not_of('.') != std::string_view::npos;
}

// Group names become element names of the drumset's "Order" list.
[[nodiscard]] bool isGroupName(std::string_view field) {
    // The first character must be a letter or "_", so "1hat" and "-a" are refused; digits, "-" and
    // "." are allowed after it.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    const auto nameCharacter = [&letter](char c) {
        return letter(c) || isDecimalDigit(c) || c == '-' || c == '.';
    };
    return !field.empty() && letter(field.front()) && std::all_of(field.begin(), field.end(), nameCharacter);
}

class ListReader;
using DirectiveHandler = void (ListReader::*)(const Fields&);

// Where a directive may stand: outside drumset blocks, or inside one.
enum class Place { outsideBlock, insideBlock };

// One row of the directive table: the name, where it is valid, the allowed field count, the usage
// text shown when the count is wrong, and the handler.
struct Directive {
    std::string_view name;
    Place place;
    std::size_t minimumFields;
    std::size_t maximumFields;
    // Takes the rest of the line as one field, separators included.
    bool restOfLine;
    std::string_view usage;
    DirectiveHandler handler;
};

// Holds the list being built and the parse state carried between lines; readLine is called in line
// order and finish once at the end.
class ListReader {
  public:
    // The default target is stored first, so a "$format" line appends a later TargetFormat setting
    // that overrides it when the settings are applied in order.
    ListReader(std::string_view listName, std::string_view defaultTarget) : listName_(listName) {
        set("TargetFormat", std::string(defaultTarget));
    }

    void readLine(std::string_view line, int lineNumber);
    void finish();

    void format(const Fields& fields);
    void startAddress(const Fields& fields);
    void endAddress(const Fields& fields);
    void parameters(const Fields& fields);
    void sampleData(const Fields& fields);
    void encryption(const Fields& fields);
    void key(const Fields& fields);
    void copyright(const Fields& fields);
    void pcm(const Fields& fields);
    void instrument(const Fields& fields);
    void drumset(const Fields& fields);
    void drumsetReference(const Fields& fields);
    void drum(const Fields& fields);
    void endBlock(const Fields& fields);

    LegacyBankList list;

  private:
    void set(std::string_view name, std::string value) { list.settings.emplace_back(name, std::move(value)); }
    void reject(std::string_view reason) {
        list.messages.push_back(
            fmt::format("{}, line {}: {}; {}.", listName_, lineNumber_, reason, ignoredText_));
    }
    // Normalises an address to uppercase hex without leading zeros, so "0x00ff" gives "FF"; an
    // invalid field is rejected and yields nothing.
    [[nodiscard]] std::optional<std::string> address(std::string_view field) {
        const auto digits = hexDigits(field, addressDigits);
        if (!digits) {
            reject(fmt::format("\"{}\" is not a hexadecimal address", field));
            return std::nullopt;
        }
        return fmt::format("{:X}", readHex(*digits));
    }
    // Checks the name, program and variation that "$drm" and "$ref" begin with.
    [[nodiscard]] bool readDrumsetHead(const Fields& fields, LegacyDrumset& drumset);
    [[nodiscard]] const LegacyDrumset* findDrumset(std::string_view name) const;

    std::string_view listName_;
    int lineNumber_ = 0;
    // The drumset block being read: an index into list.drumsets; -1 outside a block.
    int block_ = -1;
    // Line of the last "$drm", quoted when its block is left open or a directive is misplaced
    // inside it.
    int blockLine_ = 0;
    // A "$drm" line was refused: the lines up to its "$end" are skipped with it.
    bool skippingBlock_ = false;
    std::string_view ignoredText_ = lineIgnored;
};

// clang-format off
constexpr std::array<Directive, 14> directives{{
    // name            place                 min max rest  usage                                                       handler
    {"$format",       Place::outsideBlock,  1,  1, false, "$format SNDA|SNDB|SNDC|SNDD|SNDE|SNDF",                    &ListReader::format},
    {"$startaddress", Place::outsideBlock,  1,  1, false, "$startaddress address",                                    &ListReader::startAddress},
    {"$endaddress",   Place::outsideBlock,  1,  1, false, "$endaddress address",                                      &ListReader::endAddress},
    {"$parameter",    Place::outsideBlock,  0,  1, false, "$parameter [map file]",                                    &ListReader::parameters},
    {"$sampleData",   Place::outsideBlock,  0,  1, false, "$sampleData [sample start address]",                       &ListReader::sampleData},
    {"$encryption",   Place::outsideBlock,  0,  1, false, "$encryption [0|1]",                                        &ListReader::encryption},
    {"$key",          Place::outsideBlock,  1,  1, false, "$key hexadecimal key",                                     &ListReader::key},
    {"$copyright",    Place::outsideBlock,  0,  1, true,  "$copyright text",                                          &ListReader::copyright},
    {"$pcm",          Place::outsideBlock,  0,  1, true,  "$pcm ...",                                                 &ListReader::pcm},
    {"$ins",          Place::outsideBlock,  3,  4, false, "$ins file, program, variation[, comment]",                 &ListReader::instrument},
    {"$drm",          Place::outsideBlock,  5,  6, false, "$drm name, program, variation, start key, end key[, comment]", &ListReader::drumset},
    {"$ref",          Place::outsideBlock,  4,  5, false, "$ref name, program, variation, source drumset[, comment]", &ListReader::drumsetReference},
    {"$ins",          Place::insideBlock,   1,  3, false, "$ins file[, key[, group]]",                                &ListReader::drum},
    {"$end",          Place::insideBlock,   0,  0, false, "$end",                                                     &ListReader::endBlock},
}};
// clang-format on

void ListReader::readLine(std::string_view line, int lineNumber) {
    // Removing a trailing CR makes CRLF lists read like LF ones; empty lines and lines starting
    // with ";" are comments.
    lineNumber_ = lineNumber;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = trimBlanks(line);
    if (line.empty() || line.front() == ';')
        return;
    // The directive word ends at the first blank or separator, so "$ins,a.vti,1,2" splits the same
    // way as "$ins a.vti,1,2".
    const std::size_t wordEnd = std::min(line.find_first_of(" \t,;"), line.size());
    const std::string_view word = line.substr(0, wordEnd);
    const std::string_view rest = trimBlanks(line.substr(wordEnd));
    const bool insideBlock = block_ >= 0 || skippingBlock_;
    // While a refused block is skipped, every line is dropped without a message, control
    // characters included, until "$end" ends the skip.
    if (skippingBlock_) {
        if (equalsIgnoringCase(word, "$end"))
            skippingBlock_ = false;
        return;
    }
    if (hasControlCharacter(line)) {
        reject("control characters in the line");
        return;
    }
    if (word.empty() || word.front() != '$') {
        reject("a line begins with a directive (\"$ins\", \"$drm\", ...) or \";\"");
        return;
    }

    // Two rows share "$ins". The loop keeps the first row of this name whose place matches, so
    // "$ins" is an instrument outside a block and a drum inside one.
    const Directive* known = nullptr;
    for (const Directive& directive : directives) {
        if (!equalsIgnoringCase(directive.name, word))
            continue;
        known = &directive;
        if ((directive.place == Place::insideBlock) == insideBlock)
            break;
        known = nullptr;
    }
    // With no matching row, the reader tells an unknown word apart from a known directive used in
    // the wrong place, so the message says which case it is.
    if (known == nullptr) {
        const bool named = std::any_of(directives.begin(), directives.end(), [word](const Directive& d) {
            return equalsIgnoringCase(d.name, word);
        });
        if (!named)
            reject(fmt::format("unknown directive \"{}\"", word));
        else if (insideBlock)
            reject(fmt::format("\"{}\" is not allowed inside the drumset block of line {} (a block ends with "
                               "\"$end\")",
                               word, blockLine_));
        else
            reject(fmt::format("\"{}\" outside a drumset block", word));
        return;
    }

    const Fields fields = known->restOfLine ? (rest.empty() ? Fields{} : Fields{rest}) : splitFields(rest);
    // For example, "$ins a.vti, 1" has two fields against a minimum of three, so the reader
    // rejects it with the usage text.
    if (fields.size() < known->minimumFields || fields.size() > known->maximumFields) {
        reject(fmt::format("expected \"{}\"", known->usage));
        return;
    }
    (this->*known->handler)(fields);
}

void ListReader::finish() {
    // A block still open at the end keeps its drums; the message only notes the missing "$end".
    if (block_ >= 0)
        list.messages.push_back(
            fmt::format("{}: the drumset block of line {} has no \"$end\"; it ends with the list.", listName_,
                        blockLine_));
    else if (skippingBlock_)
        list.messages.push_back(
            fmt::format("{}: the ignored drumset block of line {} has no \"$end\".", listName_, blockLine_));
}

void ListReader::format(const Fields& fields) {
    const auto found =
        std::find_if(targetFormats.begin(), targetFormats.end(),
                     [&fields](std::string_view format) { return equalsIgnoringCase(format, fields[0]); });
    if (found == targetFormats.end()) {
        reject(fmt::format("unknown target format \"{}\"", fields[0]));
        return;
    }
    // SNDE is replaced by SNDD with the obsolete-format warning instead of being refused.
    if (*found == "SNDE") {
        list.messages.emplace_back(obsoleteFormatWarning);
        set("TargetFormat", "SNDD");
        return;
    }
    set("TargetFormat", std::string(*found));
}

void ListReader::startAddress(const Fields& fields) {
    if (auto value = address(fields[0]))
        set("StartAddress", std::move(*value));
}

void ListReader::endAddress(const Fields& fields) {
    // A valid end address also sets EndAddressFlag; an invalid one sets neither setting.
    if (auto value = address(fields[0])) {
        set("EndAddressFlag", "1");
        set("EndAddress", std::move(*value));
    }
}

// Any "$parameter" line turns on separate binaries and parameter compilation; without a field,
// MapFile is set empty.
void ListReader::parameters(const Fields& fields) {
    set("SeparateBinaries", "1");
    set("CompileParameters", "1");
    set("MapFile", fields.empty() ? std::string() : std::string(fields[0]));
}

void ListReader::sampleData(const Fields& fields) {
    std::string start;
    // Without a field the sample start address is set empty; an invalid address drops the whole
    // directive, so none of the three settings is written.
    if (!fields.empty() && !fields[0].empty()) {
        auto value = address(fields[0]);
        if (!value)
            return;
        start = std::move(*value);
    }
    set("SeparateBinaries", "1");
    set("CompileSamples", "1");
    set("SampleStartAddress", std::move(start));
}

void ListReader::encryption(const Fields& fields) {
    // A bare "$encryption" means on.
    const std::string_view value = fields.empty() ? "1" : fields[0];
    if (value != "0" && value != "1") {
        reject(fmt::format("encryption is \"0\" or \"1\", not \"{}\"", value));
        return;
    }
    set("Encryption", std::string(value));
}

void ListReader::key(const Fields& fields) {
    // Unlike an address, the key keeps its digits as written, with their case and leading zeros.
    const auto digits = hexDigits(fields[0], keyDigits);
    if (!digits) {
        reject(fmt::format("\"{}\" is not a key of 1 to 32 hexadecimal digits", fields[0]));
        return;
    }
    set("EncryptionKey", std::string(*digits));
}

void ListReader::copyright(const Fields& fields) {
    set("Copyright", fields.empty() ? "" : std::string(fields[0]));
}

// A "$pcm" line is only reported; it adds no setting.
void ListReader::pcm(const Fields& /*fields*/) {
    list.messages.push_back(
        fmt::format("{}, line {}: \"$pcm\" lines are not converted: every instrument names "
                    "its own samples; line ignored.",
                    listName_, lineNumber_));
}

void ListReader::instrument(const Fields& fields) {
    if (!isInstrumentFile(fields[0])) {
        reject(fmt::format("\"{}\" is not an instrument file (.sbi, .sai or .vti)", fields[0]));
        return;
    }
    const auto program = midiNumber(fields[1]);
    const auto variation = midiNumber(fields[2]);
    if (!program || !variation) {
        reject(fmt::format("program \"{}\" and variation \"{}\" are numbers from 0 to 127", fields[1],
                           fields[2]));
        return;
    }
    list.instruments.push_back(
        {std::string(fields[0]), *program, *variation, fields.size() > 3 ? std::string(fields[3]) : ""});
}

// Both $drm and $ref use this check, and duplicate names are compared ignoring case, so "Kit"
// after "kit" is refused and a reference cannot reuse its source's name.
bool ListReader::readDrumsetHead(const Fields& fields, LegacyDrumset& drumset) {
    if (!isDrumsetName(fields[0])) {
        reject(fmt::format("\"{}\" cannot name a drumset file", fields[0]));
        return false;
    }
    if (findDrumset(fields[0]) != nullptr) {
        reject(fmt::format("a drumset named \"{}\" is already defined", fields[0]));
        return false;
    }
    const auto program = midiNumber(fields[1]);
    const auto variation = midiNumber(fields[2]);
    if (!program || !variation) {
        reject(fmt::format("program \"{}\" and variation \"{}\" are numbers from 0 to 127", fields[1],
                           fields[2]));
        return false;
    }
    // documentName starts as the drumset's own name; drumsetReference replaces it with the
    // source's.
    drumset.name = fields[0];
    drumset.documentName = fields[0];
    drumset.program = *program;
    drumset.variation = *variation;
    return true;
}

const LegacyDrumset* ListReader::findDrumset(std::string_view name) const {
    for (const LegacyDrumset& drumset : list.drumsets)
        if (equalsIgnoringCase(drumset.name, name))
            return &drumset;
    return nullptr;
}

void ListReader::drumset(const Fields& fields) {
    // Recorded even for a refused block, so finish can name that block if its "$end" never comes.
    blockLine_ = lineNumber_;
    // The drum lines of a refused block would otherwise read as instrument lines of the bank.
    ignoredText_ = "line ignored with its block up to \"$end\"";
    LegacyDrumset drumset;
    // Key errors are reported only when the head passed, so each refused "$drm" line gives one
    // message.
    bool accepted = readDrumsetHead(fields, drumset);
    const auto startKey = midiNumber(fields[3]);
    const auto endKey = midiNumber(fields[4]);
    if (accepted && (!startKey || !endKey)) {
        reject(fmt::format("start key \"{}\" and end key \"{}\" are numbers from 0 to 127", fields[3],
                           fields[4]));
        accepted = false;
    }
    // Restored before the block's own lines are read, so their messages end with the plain text.
    ignoredText_ = lineIgnored;
    if (!accepted) {
        // readLine then skips the refused block's drum lines and its "$end".
        skippingBlock_ = true;
        return;
    }
    drumset.startKey = *startKey;
    drumset.endKey = *endKey;
    drumset.comment = fields.size() > 5 ? std::string(fields[5]) : "";
    list.drumsets.push_back(std::move(drumset));
    // Drum lines that follow go into this drumset by index; an index, unlike a pointer, stays
    // valid as list.drumsets grows.
    block_ = static_cast<int>(list.drumsets.size()) - 1;
}

// A reference copies the source's document name and key range but not its drums, and it defines no
// document, so the import writes no file for it.
void ListReader::drumsetReference(const Fields& fields) {
    LegacyDrumset drumset;
    if (!readDrumsetHead(fields, drumset))
        return;
    const LegacyDrumset* source = findDrumset(fields[3]);
    // Only drumsets already read are searched, so the source must appear earlier in the list.
    if (source == nullptr) {
        list.messages.push_back(
            fmt::format("ERROR: source Drumset does not exist. Drumset definition for '{}' by "
                        "reference ($ref) to a non-existing drumset '{}'.\n\tIgnored.",
                        fields[0], fields[3]));
        return;
    }
    drumset.documentName = source->documentName;
    drumset.definesDocument = false;
    drumset.startKey = source->startKey;
    drumset.endKey = source->endKey;
    // The comment begins with "[name]", which entryDisplayName takes as the display name; "$ref
    // Kit2, 0, 1, Kit" gives "[Kit2] $ref drumset from Kit".
    drumset.comment = fmt::format("[{}] $ref drumset from {}", drumset.name, source->name);
    if (fields.size() > 4 && !fields[4].empty())
        drumset.comment += fmt::format(" {}", fields[4]);
    list.drumsets.push_back(std::move(drumset));
}

void ListReader::drum(const Fields& fields) {
    if (!isInstrumentFile(fields[0])) {
        reject(fmt::format("\"{}\" is not an instrument file (.sbi, .sai or .vti)", fields[0]));
        return;
    }
    // A key of -1 marks a drum line without a key, so the import writes no "Key" attribute for it.
    LegacyDrumLine line{std::string(fields[0]), -1, {}};
    if (fields.size() > 1 && !fields[1].empty()) {
        const auto key = midiNumber(fields[1]);
        if (!key) {
            reject(fmt::format("key \"{}\" is a number from 0 to 127", fields[1]));
            return;
        }
        line.key = *key;
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        if (!isGroupName(fields[2])) {
            reject(
                fmt::format("\"{}\" cannot name an exclusion group (a letter or \"_\", then letters, digits, "
                            "\"_\", \"-\" or \".\")",
                            fields[2]));
            return;
        }
        line.group = fields[2];
    }
    // block_ is the open drumset here, because this handler is reached only through an
    // inside-block row, and a skipped block returns before dispatch.
    list.drumsets[static_cast<std::size_t>(block_)].drums.push_back(std::move(line));
}

void ListReader::endBlock(const Fields& /*fields*/) {
    block_ = -1;
}

} // namespace

std::optional<std::string_view> legacyListTarget(std::string_view path) {
    for (const ListKind& kind : listKinds)
        if (hasExtension(path, kind.extension))
            return kind.target;
    return std::nullopt;
}

LegacyBankList readLegacyBankList(std::string_view text, std::string_view listName,
                                  std::string_view defaultTarget) {
    ListReader reader(listName, defaultTarget);
    int lineNumber = 0;
    // The lineNumber == 0 condition reads empty text as one blank line, which is then skipped.
    // Text ending in "\n" stops without an extra empty line.
    while (!text.empty() || lineNumber == 0) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        reader.readLine(text.substr(0, end), ++lineNumber);
        // The min covers the last line, which has no newline to remove.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    reader.finish();
    return std::move(reader.list);
}

} // namespace vtb

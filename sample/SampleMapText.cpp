#include "sample/SampleMapText.h"

#include "kernel/TargetFormat.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"
#include "sample/SampleFormatCode.h"
#include "sample/SampleMapScrambling.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

namespace vtb {

namespace {

constexpr std::string_view printablePackagePrefix = "infoMAPP";
constexpr std::string_view packagePrefix = "infoMAP";
// Addresses read as page × this plus start, before the page size is recomputed.
// Word addresses are 32-bit.
constexpr std::uint64_t addressLimit = std::uint64_t{1} << 32;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A name or directory is quoted when it holds two spaces in a row; also when it holds a tab, begins or
// ends with a blank, or ends with a quote, which the reader would otherwise take as the end of the field
// or as its closing quote.
bool needsQuotes(std::string_view text) {
    return text.find("  ") != std::string_view::npos || text.find('\t') != std::string_view::npos ||
           (!text.empty() && (isBlank(text.front()) || isBlank(text.back()) || text.back() == '"'));
}

std::string quotedWhenSpaced(std::string_view text) {
    if (!needsQuotes(text))
        return std::string(text);
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The h/l field: "R" or "L" for a stereo channel, then "2" (16-bit), "1" (high byte) or "0" (low byte).
std::string laneField(int code) {
    std::string field;
    if (code & sampleformat::stereo)
        field += (code & sampleformat::rightChannel) ? 'R' : 'L';
    field += (code & sampleformat::output16) ? '2' : (code & sampleformat::highByte) ? '1' : '0';
    return fmt::format("{:>2}", field);
}

std::string sizeField(std::int64_t length, int code) {
    const std::int64_t bytes = length * ((code & sampleformat::output16) ? 2 : 1);
    if (bytes < 64)
        return fmt::format("    {:2d} bytes", bytes);
    return fmt::format("    {:4.1f}", static_cast<double>(bytes) / 1024.0);
}

// Takes the fields of one entry line from its end, as the map's writer laid them out.
class LineFields {
  public:
    explicit LineFields(std::string_view line) : line_(line), position_(line.size()) {}

    // The next field from the end, ended by any blank; a field in double quotes may hold blanks. Empty
    // when the line has no more fields.
    [[nodiscard]] std::optional<std::string_view> field() {
        skipBlanks();
        if (quoted())
            return quotedField();
        const std::size_t end = position_;
        while (position_ > 0 && !isBlank(line_[position_ - 1]))
            --position_;
        return line_.substr(position_, end - position_);
    }

    // The next field from the end that may hold single spaces: ended by a tab or two spaces.
    [[nodiscard]] std::optional<std::string_view> wideField() {
        skipBlanks();
        if (quoted())
            return quotedField();
        const std::size_t end = position_;
        while (position_ > 0) {
            const char c = line_[position_ - 1];
            if (c == '\t' || (c == ' ' && position_ >= 2 && line_[position_ - 2] == ' '))
                break;
            --position_;
        }
        // A blank after the tab or the two spaces belongs to the separator.
        std::size_t first = position_;
        while (first < end && isBlank(line_[first]))
            ++first;
        return line_.substr(first, end - first);
    }

    // What is left before the fields taken so far.
    [[nodiscard]] std::string_view rest() const { return line_.substr(0, position_); }
    [[nodiscard]] std::size_t position() const { return position_; }
    void rewind(std::size_t position) { position_ = position; }
    [[nodiscard]] bool unclosedQuote() const { return unclosedQuote_; }

  private:
    void skipBlanks() {
        while (position_ > 0 && isBlank(line_[position_ - 1]))
            --position_;
    }
    [[nodiscard]] bool quoted() const { return position_ > 0 && line_[position_ - 1] == '"'; }
    // A quoted field opens with a quote at the start of the line or after a blank, so a quote inside a
    // directory does not end it.
    [[nodiscard]] std::optional<std::string_view> quotedField() {
        const std::size_t closing = position_ - 1;
        std::size_t opening = closing;
        while (opening > 0) {
            --opening;
            if (line_[opening] == '"' && (opening == 0 || isBlank(line_[opening - 1]))) {
                position_ = opening;
                return line_.substr(opening + 1, closing - opening - 1);
            }
        }
        unclosedQuote_ = true;
        return std::nullopt;
    }

    std::string_view line_;
    std::size_t position_;
    bool unclosedQuote_ = false;
};

std::optional<std::uint32_t> hexNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value >= addressLimit)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool decimalNumber(std::string_view text, bool fraction) {
    if (text.empty() || text.size() > 20)
        return false;
    int points = 0;
    int digits = 0;
    for (const char c : text) {
        if (c == '.' && fraction)
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

std::optional<int> laneCode(std::string_view field) {
    int code = 0;
    if (field.size() == 2) {
        const char channel = field[0];
        if (channel == 'R' || channel == 'r')
            code |= sampleformat::stereo | sampleformat::rightChannel;
        else if (channel == 'L' || channel == 'l')
            code |= sampleformat::stereo;
        else
            return std::nullopt;
        field.remove_prefix(1);
    }
    if (field.size() != 1)
        return std::nullopt;
    switch (field[0]) {
    case '2':
        // 16-bit data takes whole words and is always read from its high byte on.
        return code | sampleformat::output16 | sampleformat::highByte;
    case '1':
        return code | sampleformat::highByte;
    case '0':
        return code;
    default:
        return std::nullopt;
    }
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool holdsControlBytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
}

// An entry line, or the reason it cannot be read. Page and start stay apart until all lines are read.
struct ParsedLine {
    MapLineFields fields;
    std::uint32_t page = 0;
    std::uint32_t start = 0;
    // Comments and blank lines, and lines of page 0 and start 0, give no entry.
    bool entry = false;
    std::string problem;
};

ParsedLine problemLine(std::string reason) {
    ParsedLine parsed;
    parsed.problem = std::move(reason);
    return parsed;
}

// Reads one of page, start, end or removed.
bool takeHex(LineFields& fields, std::string_view what, std::uint32_t& value, std::string& problem) {
    const std::optional<std::string_view> text = fields.field();
    if (!text || text->empty()) {
        problem = fmt::format("the line ends before its {} field", what);
        return false;
    }
    const std::optional<std::uint32_t> number = hexNumber(*text);
    if (!number) {
        problem = fmt::format("the {} field '{}' is not a hexadecimal number below 0x100000000", what,
                              text->substr(0, 16));
        return false;
    }
    value = *number;
    return true;
}

ParsedLine readEntryFields(LineFields& fields) {
    ParsedLine parsed;
    const std::size_t beforeDirectory = fields.position();
    const std::optional<std::string_view> last = fields.wideField();
    if (last && last->find_first_of(":/\\") != std::string_view::npos)
        parsed.fields.dir = std::string(*last);
    else
        fields.rewind(beforeDirectory);

    std::optional<std::string_view> size = fields.field();
    if (size && equalsIgnoringCase(*size, "bytes")) {
        size = fields.field();
        if (!size || !decimalNumber(*size, false))
            return problemLine("the byte count before \"bytes\" is missing or not a number");
    } else if (!size || size->empty()) {
        return problemLine("the line ends before its size field");
    } else if (!decimalNumber(*size, true)) {
        return problemLine(fmt::format("the size field '{}' is not a number", size->substr(0, 16)));
    }

    const std::optional<std::string_view> lane = fields.field();
    if (!lane || lane->empty())
        return problemLine("the line ends before its h/l field");
    const std::optional<int> code = laneCode(*lane);
    if (!code)
        return problemLine(fmt::format("the h/l field '{}' is not one of 0, 1, 2 with an optional L or R",
                                       lane->substr(0, 16)));
    parsed.fields.code = *code;

    std::uint32_t removed = 0;
    std::uint32_t end = 0;
    if (!takeHex(fields, "removed", removed, parsed.problem) ||
        !takeHex(fields, "end", end, parsed.problem) ||
        !takeHex(fields, "start", parsed.start, parsed.problem) ||
        !takeHex(fields, "page", parsed.page, parsed.problem))
        return parsed;
    if (end < parsed.start)
        return problemLine(fmt::format("the end 0x{:X} lies before the start 0x{:X}", end, parsed.start));
    parsed.fields.removed = removed;
    parsed.fields.length = static_cast<std::int64_t>(end) - parsed.start + 1;

    std::string_view name = trimmed(fields.rest());
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return problemLine("the line names no sample");
    parsed.fields.name = std::string(name);
    parsed.entry = parsed.page != 0 || parsed.start != 0;
    return parsed;
}

ParsedLine parseEntryLine(std::string_view line, bool isPackage) {
    LineFields fields(line);
    ParsedLine parsed = readEntryFields(fields);
    // A quote that is never closed makes every field after it unreadable: it is the problem to name.
    if (fields.unclosedQuote())
        return problemLine("a double quote is not closed");
    parsed.fields.isPackage = isPackage;
    return parsed;
}

ParsedLine parseLine(std::string_view line) {
    bool isPackage = false;
    std::string decoded;
    if (startsWithIgnoringCase(line, printablePackagePrefix)) {
        const std::optional<std::string> bytes =
            decodePrintableMapText(line.substr(printablePackagePrefix.size()));
        if (!bytes)
            return problemLine("the package line holds characters its encoding never writes");
        decoded = scrambleMapText(*bytes);
        isPackage = true;
    } else if (startsWithIgnoringCase(line, packagePrefix)) {
        decoded = scrambleMapText(line.substr(packagePrefix.size()));
        isPackage = true;
    }
    if (isPackage)
        line = decoded;
    if (holdsControlBytes(line))
        return problemLine(isPackage ? "the package line does not decode to text"
                                     : "the line holds control characters or binary data");
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == ';')
        return {};
    return parseEntryLine(line, isPackage);
}

// The page unit of a map of several pages whose largest start fits none of the page sizes below.
constexpr std::uint64_t unrecomputedPageWords = 0x1000000;

// The page size of a map that lists several pages, from the largest start; 0 keeps the addresses.
std::uint64_t pageSizeFor(std::uint32_t largestStart) {
    if (largestStart <= 0xFFFF)
        return 0x10000;
    if (largestStart <= 0x3FFFF)
        return 0x40000;
    if (largestStart <= 0x3FFFFF)
        return 0x400000;
    if (largestStart <= 0x7FFFFF)
        return 0x800000;
    return 0;
}

void addProblem(MapTextContent& content, int line, std::string reason) {
    ++content.problemCount;
    if (content.problems.size() < maxMapProblemsKept)
        content.problems.push_back({line, std::move(reason)});
}

// Two samples may share words only when both are 8-bit and lie in different byte lanes. The entries are
// swept in address order with the furthest end reached so far in each kind of storage.
void checkOverlaps(MapTextContent& content) {
    std::vector<std::size_t> order(content.entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return content.entries[a].fields.address < content.entries[b].fields.address;
    });
    enum Storage { words, highLane, lowLane, storageKinds };
    struct Reach {
        std::uint64_t end = 0;
        std::size_t entry = 0;
    };
    Reach reach[storageKinds];
    std::vector<bool> rejected(content.entries.size(), false);
    for (const std::size_t index : order) {
        const ReadMapEntry& entry = content.entries[index];
        const int code = entry.fields.code;
        const Storage storage = (code & sampleformat::output16)   ? words
                                : (code & sampleformat::highByte) ? highLane
                                                                  : lowLane;
        const Storage conflicting[] = {words, storage == words ? highLane : storage,
                                       storage == words ? lowLane : storage};
        for (const Storage other : conflicting) {
            if (reach[other].end > entry.fields.address) {
                const ReadMapEntry& earlier = content.entries[reach[other].entry];
                addProblem(content, entry.line,
                           fmt::format("the sample data of '{}' overlaps that of '{}' (line {})",
                                       entry.fields.name, earlier.fields.name, earlier.line));
                rejected[index] = true;
                break;
            }
        }
        if (rejected[index])
            continue;
        const std::uint64_t end = entry.fields.address + static_cast<std::uint64_t>(entry.fields.length);
        if (end > reach[storage].end)
            reach[storage] = {end, index};
    }
    std::vector<ReadMapEntry> kept;
    for (std::size_t i = 0; i < content.entries.size(); ++i)
        if (!rejected[i])
            kept.push_back(std::move(content.entries[i]));
    content.entries = std::move(kept);
}

} // namespace

std::string mapHeaderLine(std::string_view mapPath) {
    return "; sample name                 page    start  end   removed    h/l  size(kB)\t; " +
           std::string(mapPath) + "\n";
}

std::size_t growMapNameWidth(std::size_t width, std::string_view name) {
    return name.size() > width ? width + mapNameWidthStep : width;
}

int samplePageShift(int targetId) {
    switch (targetId) {
    case targetSNDA:
        return 18;
    case targetSNDB:
    case targetSNDE:
        return 22;
    default:
        return 24;
    }
}

std::string mapEntryLine(const MapLineFields& entry, int pageShift, std::size_t nameWidth) {
    const std::uint64_t pageMask = (std::uint64_t{1} << pageShift) - 1;
    const std::uint64_t start = entry.address & pageMask;
    const std::uint64_t end = start + static_cast<std::uint64_t>(std::max<std::int64_t>(entry.length, 1)) - 1;
    std::string text = fmt::format("{:<{}}", quotedWhenSpaced(entry.name), nameWidth);
    text += fmt::format(" {:02X}    {:06X} {:06X}  {:04x}      ", entry.address >> pageShift, start, end,
                        entry.removed);
    text += laneField(entry.code);
    text += sizeField(entry.length, entry.code);
    text += "      \t" + quotedWhenSpaced(entry.dir);
    if (!entry.isPackage)
        return text + "\n";
    text.resize(std::min(text.size(), mapPackageLineLimit));
    const std::string scrambled = scrambleMapText(text);
    const bool wide = std::any_of(scrambled.begin(), scrambled.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (wide)
        return std::string(printablePackagePrefix) + printableMapText(scrambled) + "\n";
    return std::string(packagePrefix) + scrambled + "\n";
}

MapTextContent parseMapText(std::string_view text, int pageShift) {
    MapTextContent content;
    struct Placement {
        std::uint32_t page;
        std::uint32_t start;
    };
    std::vector<Placement> placements;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ParsedLine parsed = parseLine(line);
        if (!parsed.problem.empty()) {
            addProblem(content, lineNumber, std::move(parsed.problem));
            continue;
        }
        if (!parsed.entry)
            continue;
        content.entries.push_back({std::move(parsed.fields), lineNumber});
        placements.push_back({parsed.page, parsed.start});
    }

    std::set<std::uint32_t> pages;
    std::uint32_t largestStart = 0;
    for (const Placement& placement : placements) {
        pages.insert(placement.page);
        largestStart = std::max(largestStart, placement.start);
    }
    // A map of one page names it in the writer's unit; one of several pages says its unit through its
    // starts, or keeps pages of 2^24 words.
    const std::uint64_t writtenPageSize = std::uint64_t{1} << pageShift;
    const std::uint64_t pageSize = pages.size() > 1 ? pageSizeFor(largestStart) : writtenPageSize;
    std::vector<ReadMapEntry> inRange;
    for (std::size_t i = 0; i < content.entries.size(); ++i) {
        ReadMapEntry& entry = content.entries[i];
        const std::uint64_t page = placements[i].page;
        entry.fields.address =
            page * (pageSize != 0 ? pageSize : unrecomputedPageWords) + placements[i].start;
        if (entry.fields.address + static_cast<std::uint64_t>(entry.fields.length) > addressLimit) {
            addProblem(content, entry.line,
                       fmt::format("page 0x{:X} and start 0x{:X} put the sample data beyond the 32-bit word "
                                   "address range",
                                   page, placements[i].start));
            continue;
        }
        inRange.push_back(std::move(entry));
    }
    content.entries = std::move(inRange);
    checkOverlaps(content);
    return content;
}

} // namespace vtb

/*
 * Keeps the sample entries a compilation adds and answers questions about them. addEntry appends
 * each entry unsorted and updates the running byte total, the unplaced count, the per-directory
 * counts and the large-entry list. arrange runs on the first read after new entries arrive,
 * through entries() and entry(). It sorts the entries into placement order and recounts the
 * entries of each file, so every index taken by entry and markPlaced is a placement-order index.
 * Block checks, the waste estimate, the NAND filler arithmetic and the three reports all read
 * these arranged entries.
 */
#include "sample/SamplePart.h"

#include "platform/Paths.h"
#include "platform/ReportFile.h"
#include "sample/FirstFitTree.h"
#include "sample/SampleFormatCode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>

namespace vtb {

namespace {

std::string formatted(const char* format, long long first, long long second) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, first, second);
    return buffer;
}

// The result lies in [0, modulus) for a positive modulus: -3 modulo 1024 gives 1021 where the %
// operator alone gives -3.
std::int64_t positiveModulo(std::int64_t value, std::int64_t modulus) {
    const std::int64_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

// Entries of the same sample file have the same code and the same file name, ignoring case. The lane bit
// that placement sets is left out, so that a placed entry stays with the others of its file.
int fileCode(const SampleEntry& entry) {
    return entry.code & ~sampleformat::highByte;
}

bool sameFile(const SampleEntry& a, const SampleEntry& b) {
    return fileCode(a) == fileCode(b) && equalsIgnoringCase(a.name, b.name);
}

// An order in which the entries of one file are next to each other.
bool fileBefore(const SampleEntry& a, const SampleEntry& b) {
    return fileCode(a) != fileCode(b) ? fileCode(a) < fileCode(b) : lessIgnoringCase(a.name, b.name);
}

} // namespace

// For "BANK.SPK|piano" this gives "BANK.SPK"; a dir without "|" comes back whole.
std::string samplePackageDirectory(const std::string& dir) {
    const std::size_t bar = dir.find('|');
    return bar == std::string::npos ? dir : dir.substr(0, bar);
}

// "samples|x" gives nothing, because its head "samples" does not end in ".SPK".
std::optional<std::string> soundPackageOf(const std::string& dir) {
    const std::size_t bar = dir.find('|');
    if (bar == std::string::npos)
        return std::nullopt;
    const std::string head = dir.substr(0, bar);
    if (head.size() < 4 || !equalsIgnoringCase(std::string_view(head).substr(head.size() - 4), ".SPK"))
        return std::nullopt;
    return head;
}

void SamplePart::addEntry(const SampleEntryRequest& request) {
    SampleEntry entry;
    entry.name = request.name;
    entry.dir = request.dir;
    entry.poolIndex = request.poolIndex;
    // A requested first frame of -1 stands for the file's start, frame 0.
    entry.first = request.first == -1 ? 0 : request.first;
    entry.last = request.last;
    entry.firstLooped = request.firstLooped;
    entry.looped = request.looped;
    entry.code = request.code;
    entry.mapFirst = entry.first;
    const std::int64_t length = entry.length();

    // This checks against the block size in force now; checkBlockSize rebuilds the list only when
    // the size changes.
    if (blockSize_ < length)
        large_.add(entry.dir + " '" + entry.name + "' has length " +
                   formatted("(0x%llx) more than blocksize (0x%llx)", length, blockSize_));

    totalBytes_ += entry.bytes();
    ++unplacedCount_;
    std::string directory = samplePackageDirectory(entry.dir);
    // Directories are keyed case-folded, so "Drums" and "DRUMS" share one count under the spelling
    // met first.
    const auto [known, added] = directoryIndex_.try_emplace(foldedCase(directory), directories_.size());
    if (added)
        directories_.push_back({std::move(directory), 1});
    else
        ++directories_[known->second].count;
    entries_.push_back(std::move(entry));
}

const std::vector<SampleEntry>& SamplePart::entries() const {
    arrange();
    return entries_;
}

SampleEntry& SamplePart::entry(std::size_t index) {
    arrange();
    return entries_.at(index);
}

void SamplePart::arrange() const {
    // No entries added since the last arrangement, so the order and the counts still hold.
    if (arranged_ == entries_.size())
        return;
    // 16-bit entries before 8-bit ones, each group by decreasing length.
    const auto before = [](const SampleEntry& a, const SampleEntry& b) {
        if (a.sixteenBit() != b.sixteenBit())
            return a.sixteenBit();
        return a.length() > b.length();
    };
    // Of entries of the same length, the one added last comes first: the added ones are reversed before
    // a stable sort, then moved in front of the others and merged, equal ones staying in front.
    const auto added = entries_.begin() + static_cast<std::ptrdiff_t>(arranged_);
    // Example: A then B are added, both 16-bit and 100 frames long; reversing gives B, A, and the
    // stable sort keeps B first.
    std::reverse(added, entries_.end());
    std::stable_sort(added, entries_.end(), before);
    const auto others = std::rotate(entries_.begin(), added, entries_.end());
    std::inplace_merge(entries_.begin(), others, entries_.end(), before);
    arranged_ = entries_.size();

    // The entries of each file are counted in a list of positions sorted by file.
    std::vector<std::size_t> byFile(entries_.size());
    std::iota(byFile.begin(), byFile.end(), std::size_t{0});
    std::sort(byFile.begin(), byFile.end(),
              [this](std::size_t a, std::size_t b) { return fileBefore(entries_[a], entries_[b]); });
    // Each run of equal files in byFile is one file: three entries of "piano" with one code each
    // get sameNameCount 3 and sameName true, and a lone entry gets 1 and false. Every entry is
    // recounted because a new entry can join an old file's run.
    for (std::size_t first = 0; first < byFile.size();) {
        std::size_t end = first + 1;
        while (end < byFile.size() && sameFile(entries_[byFile[first]], entries_[byFile[end]]))
            ++end;
        for (std::size_t i = first; i < end; ++i) {
            entries_[byFile[i]].sameNameCount = static_cast<int>(end - first);
            entries_[byFile[i]].sameName = end - first > 1;
        }
        first = end;
    }
}

void SamplePart::setNandType(int type) {
    nandType_ = type;
    // Any other type, nandNone included, leaves no half page, so nandFiller returns -1.
    halfPage_ = type == nand2k ? 512 : type == nand4k ? 1024 : 0;
}

int SamplePart::checkBlockSize(std::optional<std::int64_t> newSize) {
    // Without a new size the current one is kept, nothing is rebuilt, and the existing count comes
    // back.
    const std::int64_t size = newSize.value_or(blockSize_);
    if (size != blockSize_) {
        large_.clear();
        for (const SampleEntry& entry : entries())
            if (entry.length() > size)
                large_.add(samplePackageDirectory(entry.dir) + " '" + entry.name + "' has length " +
                           formatted("(0x%llx) more than BlockSize (0x%llx)", entry.length(), size));
        blockSize_ = size;
    }
    return large_.count();
}

std::int64_t SamplePart::estimateWaste(std::uint64_t startAddress) const {
    if (blockSize_ <= 0)
        return 0;
    const std::int64_t blockBytes = 2 * blockSize_;
    // On NAND SNDF each entry is counted 3073 frames longer before it is packed.
    const std::int64_t extra = nandSndf() ? 3073 : 0;
    std::vector<std::int64_t> sizes;
    sizes.reserve(entries_.size());
    for (const SampleEntry& entry : entries()) {
        const std::int64_t frames = std::max<std::int64_t>(entry.length() + extra, 0);
        // Only the part past whole blocks is packed. Example: with 0x1000000-frame blocks, a
        // 16-bit entry of 0x900000 frames is 0x1200000 bytes, and that is less than the
        // 0x2000000-byte block, so all of it is packed.
        sizes.push_back((frames * (entry.sixteenBit() ? 2 : 1)) % blockBytes);
    }
    // First fit: the first entry not yet packed that takes the room left, else a new block.
    FirstFitTree unpacked(sizes);
    // The first block holds only the bytes from startAddress to its end. Example: a start one
    // block plus 0x100 words in leaves blockBytes - 0x200 bytes free.
    std::int64_t free =
        blockBytes - 2 * static_cast<std::int64_t>(startAddress % static_cast<std::uint64_t>(blockSize_));
    std::int64_t waste = 0;
    for (std::size_t remaining = sizes.size(); remaining > 0;) {
        const std::size_t next = unpacked.firstAtMost(0, free);
        // Nothing fits in the room left, so it counts as waste and a fresh block opens. Every size
        // is below blockBytes, so each entry fits a fresh block and the loop ends.
        if (next == unpacked.size()) {
            waste += free;
            free = blockBytes;
            continue;
        }
        free -= sizes[next];
        unpacked.take(next);
        --remaining;
    }
    // Bytes are halved to give words.
    return waste / 2;
}

std::int64_t SamplePart::nandFiller(const SampleEntry& entry, std::uint64_t wordAddress) const {
    const std::int64_t b = halfPage_;
    if (b == 0)
        return -1;
    const std::int64_t e = 2 * b;
    const std::int64_t a = static_cast<std::int64_t>(wordAddress % static_cast<std::uint64_t>(e));
    const std::int64_t c = entry.last;
    const std::int64_t d = entry.first;
    const std::int64_t f = entry.firstLooped;

    // r makes a + r + 2 + length a multiple of e. Example: half page 512, a = 0, frames 0 to 99
    // give r = 1024 - 101 - 1 = 922, and 922 + 2 + 100 = 1024.
    std::int64_t r = e - positiveModulo(a + c - d + 2, e) - 1;
    const std::int64_t loopLength = c - f + 1;
    // When the loop is longer than a page and its remainder in a page is at most a half page, r
    // moves by a half page within the page.
    if (e < loopLength && b >= positiveModulo(loopLength, e))
        r = r < b ? r + b : r - b;

    std::int64_t h = 0;
    const std::int64_t g = positiveModulo(a + r + 2, e);
    // The end of the filler falls in the last 24 words of the page, checked at a + r + 2 and then
    // at a + r + 1. h counts how far r must shrink, taken modulo e in the last line.
    if (g < e - 24) {
        h = positiveModulo(a + r + 1, e);
        if (h < e - 24)
            return r;
        h = h + 26 - e;
    } else {
        h = g - e + 25;
    }
    if (positiveModulo(f + r + a - d + 2, e) < h)
        h += b;
    return r < h ? e + r - h : r - h;
}

std::int64_t SamplePart::prefixWords(const SampleEntry& entry, std::uint64_t wordAddress) const {
    if (!sndf())
        return 0;
    const std::int64_t filler = nandFiller(entry, wordAddress);
    // Without NAND flash only the two words of 0 come before the data.
    return filler < 0 ? sndfSamplePrefixWords : filler + sndfSamplePrefixWords;
}

std::int64_t SamplePart::prefixReserve() const {
    if (!sndf())
        return 0;
    // Two words of 0 plus a whole page: 1026 words on NAND 2k.
    return sndfSamplePrefixWords + 2 * halfPage_;
}

void SamplePart::markPlaced(std::size_t index, std::int64_t address, int code) {
    // entry() arranges first, so the index counts in placement order.
    SampleEntry& placed = entry(index);
    // Placing an entry that is already placed again does not lower the count a second time.
    if (!placed.placed() && unplacedCount_ > 0)
        --unplacedCount_;
    placed.address = address;
    placed.code = code;
    placed.mapFirst = placed.first;
}

bool SamplePart::writeMissingReport(const std::string& path) const {
    if (missing_.empty())
        return true;
    std::string text = std::to_string(missing_.count()) + " missing sample data:\n------\n";
    for (const std::string& message : missing_.texts())
        text += message + "\n";
    return writeReportFile(path, text);
}

bool SamplePart::writeLargeReport(const std::string& path) const {
    if (large_.empty())
        return true;
    std::string text = "Large sample data:\n------\n";
    for (const std::string& message : large_.texts())
        text += message + "\n";
    return writeReportFile(path, text);
}

bool SamplePart::writeNotMappedReport(const std::string& path) const {
    if (unplacedCount_ == 0)
        return true;
    std::string text = path + "\n" + std::to_string(unplacedCount_) + " unmapped sample data:\n------\n";
    std::int64_t totalSize = 0;
    std::optional<std::string> lastDirectory;
    for (const SampleEntry& entry : entries()) {
        if (entry.placed())
            continue;
        const std::optional<std::string> package = soundPackageOf(entry.dir);
        const std::string directory = package ? *package : entry.dir;
        // Headings come from consecutive entries in placement order, so one directory can head
        // several groups.
        if (!lastDirectory || !equalsIgnoringCase(*lastDirectory, directory)) {
            text += "          {" + directory + "}\n";
            lastDirectory = directory;
        }
        // Entries inside a sound package show no length and add nothing to the total size.
        text += package ? std::string("\t\t      ") : fmt::format("\t\t{{0x{:x}}}", entry.length());
        std::string name = entry.name;
        if (name.size() < 30)
            name.append(30 - name.size(), ' ');
        text += name;
        if (entry.stereoSource())
            text += entry.rightChannel() ? " Right" : " Left";
        // On an 8-bit entry, code bit 0x01 marks the high byte.
        text += entry.sixteenBit() ? " 16bits" : (entry.code & 0x01) ? " 8bits high" : " 8bits";
        if (package)
            text += "      ";
        text += "\n";
        if (!package)
            totalSize += entry.bytes();
    }
    if (totalSize > 0)
        text += fmt::format("\nTotal size: 0x{:x} bytes", totalSize);
    return writeReportFile(path, text);
}

} // namespace vtb

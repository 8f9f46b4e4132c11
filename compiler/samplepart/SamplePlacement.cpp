#include "compiler/samplepart/SamplePlacement.h"

#include "compiler/image/SampleEncryption.h"
#include "compiler/samplepart/EntrySamples.h"
#include "compiler/samplepart/MapList.h"
#include "platform/Paths.h"
#include "compiler/record/CompilationRecord.h"
#include "sample/SampleFormatCode.h"
#include "sample/SampleFrames.h"
#include "sample/SamplePart.h"
#include "sample/SamplePartFrames.h"
#include "sample/SamplePool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vtb {

namespace {

// Filler word written before the data of an SNDF sample on NAND flash.
constexpr std::uint16_t nandFillerWord = 0xADEF;
// Marker written in place of frames far beyond the end of a sample file.
constexpr std::uint16_t beyondFileMarker = 0xF157;

std::int64_t laneSize(std::uint64_t room) {
    return static_cast<std::int64_t>(room);
}

// Whether peak normalisation applies to an entry (SNDF: wide sources, or 16-bit sources stored as 8-bit).
bool normalises(int code) {
    const bool wideSource = (code & (sampleformat::source24 | sampleformat::source32)) != 0;
    const bool narrowedSixteen = (code & sampleformat::source16) && !(code & sampleformat::output16);
    return wideSource || narrowedSixteen;
}

// Room left in an entry's lanes after it is placed, and how unbalanced the lanes are then.
struct Fit {
    bool fits = false;
    std::int64_t left = 0;
    std::int64_t other = 0;
};

// The most words an entry may take in lanes of the given rooms: 16-bit data takes whole words; 8-bit data
// one lane, or whole words on SNDF, whose prefix takes whole words.
std::int64_t capacityOf(bool sixteenBit, bool sndf, std::int64_t low, std::int64_t high) {
    return sixteenBit || sndf ? std::min(low, high) : std::max(low, high);
}

// An entry of `size` words in lanes of the given rooms. `left` falls as `size` grows.
Fit fitIn(bool sixteenBit, bool sndf, std::int64_t size, std::int64_t low, std::int64_t high) {
    Fit result;
    result.fits = size <= capacityOf(sixteenBit, sndf, low, high);
    if (sixteenBit) {
        result.left = 2 * (std::min(low, high) - size);
        result.other = std::llabs(high - low);
    } else {
        result.left = std::max(low, high) - size;
        result.other = std::min(low, high);
    }
    return result;
}

// The lanes once the first entry of a pair is placed, and the room it leaves unusable in the other lane.
struct HeadPlaced {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t imbalance = 0;
    // The unbalanced room that any second entry leaves: it falls as the head's size grows.
    [[nodiscard]] std::int64_t pairOther(bool sixteenBit) const {
        return (sixteenBit ? std::llabs(high - low) : std::min(low, high)) + imbalance;
    }
    // The most a second entry may take.
    [[nodiscard]] std::int64_t capacity(bool sixteenBit, bool sndf) const {
        return capacityOf(sixteenBit, sndf, low, high);
    }
};

HeadPlaced placeHead(bool sixteenBit, bool sndf, std::int64_t lo, std::int64_t hi, std::int64_t size,
                     std::int64_t frames) {
    HeadPlaced placed{lo, hi, 0};
    if (sixteenBit || sndf) {
        const std::int64_t smaller = std::min(lo, hi);
        placed.imbalance = std::llabs(hi - lo);
        placed.low = placed.high = smaller - size;
        if (!sixteenBit)
            placed.low = smaller - (size - frames); // the prefix only
    } else if (lo <= hi) {
        placed.high -= size;
    } else {
        placed.low -= size;
    }
    return placed;
}

} // namespace

void recordSampleMapping(SamplePool& pool, const SampleEntry& entry, std::uint64_t address, int code,
                         int targetId, int bitScaling) {
    if (entry.poolIndex < 0 || entry.poolIndex >= pool.size())
        return;
    SampleMapping& mapping = pool.record(entry.poolIndex).mapping;
    const int page = static_cast<int>(address >> samplePageShift(targetId));
    const bool highByte = (code & sampleformat::highByte) != 0;
    if (entry.rightChannel()) {
        mapping.addressRight = static_cast<int>(address);
        mapping.pageRight = page;
        mapping.highByteRight = highByte;
    } else {
        mapping.address = static_cast<int>(address);
        mapping.page = page;
        mapping.highByte = highByte;
    }
    mapping.bitScaling = bitScaling;
    mapping.mapped = true;
}

struct SamplePlacer::Candidate {
    // Entries to place, in order (one for a single, two for a pair); empty when nothing fits.
    std::vector<std::size_t> entries;
};

SamplePlacer::SamplePlacer(SamplePart& part, SamplePool& pool, MemoryImage& image)
    : part_(part), pool_(pool), image_(image) {}

std::optional<std::size_t> SamplePlacer::findBlockFor(const SampleEntry& entry, std::uint64_t limit) const {
    const std::int64_t length = std::max<std::int64_t>(entry.length(), 0);
    const auto units = static_cast<std::uint64_t>(length + part_.prefixReserve());
    // The prefix of an SNDF entry takes whole words, so its data needs word room whatever its width.
    const Lane width = entry.sixteenBit() || part_.sndf() ? Lane::Word : Lane::High;
    if (const auto block = image_.findFreeBlock(units, width, limit))
        return block;
    // An entry longer than the block size (reported in "_excd.txt") runs on through adjacent blocks.
    if (length > part_.blockSize())
        return findSpanningBlocks(entry, units, width, limit);
    return std::nullopt;
}

std::optional<std::size_t> SamplePlacer::findSpanningBlocks(const SampleEntry& entry, std::uint64_t units,
                                                            Lane width, std::uint64_t limit) const {
    const std::vector<ImageBlock>& blocks = image_.blocks();
    for (std::size_t first = 0; first < blocks.size(); ++first) {
        if (blocks[first].type != BlockType::Free || blocks[first].start < limit)
            continue;
        // The prefix of an SNDF entry goes into the block the entry starts in, in one piece.
        if (part_.sndf() &&
            static_cast<std::int64_t>(blocks[first].wordRoom()) <
                part_.prefixWords(entry, blocks[first].wordFillAddress()))
            continue;
        std::uint64_t room = 0;
        for (std::size_t index = first; index < blocks.size(); ++index) {
            const ImageBlock& block = blocks[index];
            if (block.type != BlockType::Free || (index > first && block.start != blocks[index - 1].end()))
                break;
            // Only the first block may hold data already: the entry continues at the start of the next.
            if (index > first && block.touched())
                break;
            room += width == Lane::Word ? block.wordRoom() : block.largerLaneRoom();
            if (room >= units)
                return first;
        }
    }
    return std::nullopt;
}

std::int64_t SamplePlacer::entrySize(const SampleEntry& entry, std::uint64_t address) const {
    return std::max<std::int64_t>(entry.length(), 0) + part_.prefixWords(entry, address);
}

// The entries of a group are in order of decreasing length, and an entry's prefix lies between the
// least prefix and the prefix reserve (they differ only with NAND flash, where the filler varies with the
// address): every entry from the first whose frames could fit is tried until one fits, or until even the
// largest size of an entry leaves too much room, which then holds for all that follow it. Without NAND
// flash that is the first entry tried.
std::optional<std::size_t> SamplePlacer::firstFit(const EntryGroup& group, std::size_t from, std::int64_t low,
                                                  std::int64_t high, std::uint64_t address,
                                                  std::int64_t bestLeft) const {
    const std::vector<SampleEntry>& entries = part_.entries();
    const bool sndf = part_.sndf();
    const std::int64_t leastPrefix = sndf ? sndfSamplePrefixWords : 0;
    const std::int64_t longest = capacityOf(group.sixteenBit, sndf, low, high) - leastPrefix;
    if (longest < 0)
        return std::nullopt;
    for (std::size_t w = unplaced_->firstAtMost(from, longest); w < group.end;
         w = unplaced_->firstAtMost(w + 1, longest)) {
        const SampleEntry& entry = entries[w];
        const std::int64_t frames = std::max<std::int64_t>(entry.length(), 0);
        if (fitIn(group.sixteenBit, sndf, frames + part_.prefixReserve(), low, high).left >= bestLeft)
            return std::nullopt;
        const Fit candidate =
            fitIn(group.sixteenBit, sndf, frames + part_.prefixWords(entry, address), low, high);
        if (candidate.fits && candidate.left < bestLeft)
            return w;
    }
    return std::nullopt;
}

SamplePlacer::Candidate SamplePlacer::bestFill(const ImageBlock& block, int lastCode) const {
    const std::vector<SampleEntry>& entries = part_.entries();
    const bool sndf = part_.sndf();
    const std::int64_t lo = laneSize(block.lowRoom);
    const std::int64_t hi = laneSize(block.highRoom);
    const std::int64_t larger = std::max(lo, hi);
    const std::int64_t smaller = std::min(lo, hi);
    const std::uint64_t fillAddress = block.wordFillAddress();
    const std::int64_t leastPrefix = sndf ? sndfSamplePrefixWords : 0;

    std::int64_t bestLeft = 2 * larger;
    std::int64_t bestOther = larger;
    std::int64_t bestPairLeft = 2 * larger;
    std::int64_t bestPairOther = larger;
    std::optional<std::size_t> single;
    std::optional<std::pair<std::size_t, std::size_t>> pair;

    // A single entry has the width of the entry placed last. Every entry of a width leaves the same
    // unbalanced room, so the first one that fits with less left over is the only one accepted.
    const bool lastSixteen = (lastCode & sampleformat::output16) != 0;
    const EntryGroup& lastWidth = lastSixteen ? sixteenBitEntries_ : eightBitEntries_;
    if (fitIn(lastSixteen, sndf, 0, lo, hi).other < bestOther) {
        single = firstFit(lastWidth, lastWidth.begin, lo, hi, fillAddress, bestLeft);
        if (single) {
            const Fit chosen = fitIn(lastSixteen, sndf, entrySize(entries[*single], fillAddress), lo, hi);
            bestLeft = chosen.left;
            bestOther = chosen.other;
        }
    }

    // Pairs (a head, then a later entry of its width), heads in list order: all 16-bit ones, then all 8-bit
    // ones.
    for (const EntryGroup* group : {&sixteenBitEntries_, &eightBitEntries_}) {
        const bool sixteen = group->sixteenBit;
        const std::optional<std::int64_t> shortest = unplaced_->minimum(group->begin, group->end);
        if (!shortest)
            continue;
        // No second entry takes less than the shortest unplaced entry of the width with the least prefix;
        // heads that do not fit, or leave less room than that, are not tried.
        const std::int64_t leastSecond = *shortest + leastPrefix;
        const std::int64_t headLimit = sixteen || sndf          ? smaller - leastSecond - leastPrefix
                                       : smaller >= leastSecond ? larger
                                                                : larger - leastSecond;
        if (headLimit < 0)
            continue;
        for (std::size_t h = unplaced_->firstAtMost(group->begin, headLimit); h < group->end;
             h = unplaced_->firstAtMost(h + 1, headLimit)) {
            const SampleEntry& head = entries[h];
            const std::int64_t frames = std::max<std::int64_t>(head.length(), 0);
            // A pair must leave less unbalanced room than the best pair so far, which a longer head does.
            // The heads that follow are no longer than this one: when even its largest size is not enough,
            // none of them is tried.
            const std::int64_t largestSize = frames + part_.prefixReserve();
            if (placeHead(sixteen, sndf, lo, hi, largestSize, frames).pairOther(sixteen) >= bestPairOther)
                break;
            const std::int64_t headSize = frames + part_.prefixWords(head, fillAddress);
            if (!fitIn(sixteen, sndf, headSize, lo, hi).fits)
                continue;
            const HeadPlaced placed = placeHead(sixteen, sndf, lo, hi, headSize, frames);
            const std::int64_t pairOther = placed.pairOther(sixteen);
            if (pairOther >= bestPairOther || placed.capacity(sixteen, sndf) < leastSecond)
                continue;
            const std::uint64_t nextAddress =
                sixteen || sndf ? fillAddress + static_cast<std::uint64_t>(headSize) : fillAddress;
            const std::optional<std::size_t> second =
                firstFit(*group, h + 1, placed.low, placed.high, nextAddress, bestPairLeft);
            if (!second)
                continue;
            // Every second entry of this head leaves the same unbalanced room: the first that fits counts.
            pair = std::make_pair(h, *second);
            bestPairLeft =
                fitIn(sixteen, sndf, entrySize(entries[*second], nextAddress), placed.low, placed.high).left;
            bestPairOther = pairOther;
        }
    }

    Candidate chosen;
    if (pair) {
        const int singleWidth = single ? (entries[*single].code & 3) : 0;
        const int headWidth = entries[pair->first].code & 3;
        if (!single || (singleWidth <= headWidth && (bestPairLeft < bestLeft || bestPairOther < bestOther))) {
            chosen.entries = {pair->first, pair->second};
            return chosen;
        }
    }
    if (single)
        chosen.entries = {*single};
    return chosen;
}

int SamplePlacer::placeSamples(std::uint64_t limit) {
    // The entries hold every 16-bit entry before the 8-bit ones; each entry is valued by its frames, so
    // that the entries that may fit a room are found without looking at the others.
    const std::vector<SampleEntry>& entries = part_.entries();
    const auto firstEightBit = std::partition_point(
        entries.begin(), entries.end(), [](const SampleEntry& entry) { return entry.sixteenBit(); });
    const auto boundary = static_cast<std::size_t>(firstEightBit - entries.begin());
    sixteenBitEntries_ = {0, boundary, true};
    eightBitEntries_ = {boundary, entries.size(), false};
    std::vector<std::int64_t> frames;
    frames.reserve(entries.size());
    for (const SampleEntry& entry : entries)
        frames.push_back(std::max<std::int64_t>(entry.length(), 0));
    unplaced_.emplace(frames);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].placed())
            unplaced_->take(i);

    while (part_.unplacedCount() > 0) {
        const std::size_t first = unplaced_->firstPresent(0);
        if (first == unplaced_->size())
            return 0;
        std::optional<std::size_t> block = findBlockFor(entries[first], limit);
        if (!block)
            return 0;
        if (!place(first, *block))
            return samplePlacementWriteFailed;
        if (stopRequested())
            return -1;
        int lastCode = entries[first].code;

        while (part_.unplacedCount() > 0) {
            const Candidate candidate = bestFill(image_.blocks()[*block], lastCode);
            if (candidate.entries.empty())
                break;
            for (const std::size_t index : candidate.entries) {
                if (!place(index, *block))
                    return samplePlacementWriteFailed;
                if (stopRequested())
                    return -1;
                lastCode = entries[index].code;
            }
            // A block further down that takes the next entry is filled first.
            if (const std::size_t next = unplaced_->firstPresent(0); next < unplaced_->size()) {
                const auto lower = findBlockFor(entries[next], limit);
                if (lower && image_.blocks()[*lower].start < image_.blocks()[*block].start)
                    block = lower;
            }
        }
    }
    return 0;
}

bool SamplePlacer::place(std::size_t entryIndex, std::size_t blockIndex) {
    if (!writePrefix(part_.entries()[entryIndex], blockIndex))
        return false;
    if (!writeEntry(entryIndex, blockIndex))
        return false;
    unplaced_->take(entryIndex);
    const SampleEntry& entry = part_.entries()[entryIndex];
    if (record_)
        record_->setPlaced(entry.dir, entry.name, entry.code, entry.address, entry.first);
    if (mapList_)
        mapList_->addMapEntry(entry.name, entry.dir, static_cast<std::uint64_t>(entry.address), entry.code,
                              entry.length(), entry.mapFirst, soundPackageOf(entry.dir).has_value());
    ++placedCount_;
    if (progress_ && part_.entryCount() > 0)
        progress_((static_cast<double>(placedCount_) / part_.entryCount() + 3.0) / 5.0);
    return true;
}

bool SamplePlacer::writePrefix(const SampleEntry& entry, std::size_t blockIndex) {
    if (!part_.sndf())
        return true;
    const ImageBlock& block = image_.blocks()[blockIndex];
    const std::uint64_t address = block.wordFillAddress();
    const std::int64_t filler = part_.nandFiller(entry, address);
    std::vector<std::uint16_t> words(static_cast<std::size_t>(std::max<std::int64_t>(filler, 0)),
                                     nandFillerWord);
    words.push_back(0);
    words.push_back(0);
    if (encryption_ && encryption_->enabled() &&
        !encryption_->encryptWords(static_cast<std::uint32_t>(address), words.data(), words.size()))
        return false;
    return image_.writeWords(blockIndex, words.data(), words.size());
}

bool SamplePlacer::writeChunk(std::size_t blockIndex, Lane lane, std::uint64_t address,
                              ByteBuffer& bytes, std::size_t samples, bool sixteenBit) {
    if (samples == 0)
        return true;
    const bool encrypt = encryption_ && encryption_->enabled();
    if (sixteenBit) {
        if (encrypt && !encryption_->encryptWordBytes(static_cast<std::uint32_t>(address), bytes.data(), samples))
            return false;
        return image_.writeWordBytes(blockIndex, bytes, samples);
    }
    if (encrypt) {
        // A lane byte takes the matching byte of its word's keystream, as if the whole word were encrypted.
        std::vector<std::uint16_t> words(samples);
        const int shift = lane == Lane::High ? 8 : 0;
        for (std::size_t i = 0; i < samples; ++i)
            words[i] = static_cast<std::uint16_t>(bytes[i] << shift);
        if (!encryption_->encryptWords(static_cast<std::uint32_t>(address), words.data(), samples))
            return false;
        for (std::size_t i = 0; i < samples; ++i)
            bytes[i] = static_cast<std::uint8_t>(words[i] >> shift);
    }
    return image_.writeLaneBytes(blockIndex, lane, bytes.data(), samples);
}

bool SamplePlacer::writeEntry(std::size_t entryIndex, std::size_t blockIndex) {
    SampleEntry& entry = part_.entry(entryIndex);
    const ImageBlock& block = image_.blocks()[blockIndex];
    const bool sixteenBit = entry.sixteenBit();
    int code = entry.code;
    Lane lane = Lane::Word;
    if (sixteenBit) {
        code |= sampleformat::highByte;
    } else if (block.lowRoom <= block.highRoom) {
        lane = Lane::High;
        code |= sampleformat::highByte;
    } else {
        lane = Lane::Low;
    }
    std::uint64_t address = block.fillAddress(lane);
    part_.markPlaced(entryIndex, static_cast<std::int64_t>(address), code);
    const std::string& name = entry.name;
    const std::string& dir = entry.dir;

    if (const auto package = soundPackageOf(dir)) {
        part_.addMissing("Unable to open '" + name + "' inside " + *package);
        return true;
    }
    SampleFrameStream stream(joinPath(dir, name));
    if (!stream.valid()) {
        part_.addMissing("Unable to open '" + name + "'  { " + dir + " }");
        return true;
    }
    if (stream.frames() == 0) {
        part_.addMissing("Error ! No DATA chunk found in file '" + name + "'. Missing!");
        return true;
    }

    const int target = part_.target();
    const bool sndb = target == targetSNDB;
    const std::size_t channel = entry.rightChannel() && stream.channels() > 1 ? 1 : 0;
    const std::int64_t wanted = std::max<std::int64_t>(entry.length(), 0);
    const std::int64_t available = std::clamp<std::int64_t>(stream.frames() - entry.first, 0, wanted);
    // On these targets a sample that ends 8 frames past its file ends in silence from its file's last frame.
    const bool silentTail =
        (target == targetSNDA || target == targetSNDB) && wanted - available == 8 && available >= 1;
    const std::int64_t readable = silentTail ? available - 1 : available;
    EntrySamples samples(stream, code, channel, entry.first, readable, part_.sndf() && normalises(code),
                         sndb);
    const int bitScaling = samples.bitScaling();

    recordSampleMapping(pool_, entry, address, code, target, bitScaling);
    if ((entry.code & sampleformat::sourceWidthBits) == 0 && sixteenBit)
        part_.addRemark("Warning! '" + name + "' {" + dir +
                        "} is 8 bits definition data, used in instrument as 16 bits: Check this point!");

    const std::size_t sampleBytes = sixteenBit ? 2 : 1;
    std::vector<std::uint8_t> silence;
    (void)convertSampleFrames(std::vector<std::int32_t>{0}, silence, code, sndb);
    const std::vector<std::uint8_t> marker =
        sixteenBit ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(beyondFileMarker & 0xFF),
                                               static_cast<std::uint8_t>(beyondFileMarker >> 8)}
                   : std::vector<std::uint8_t>{static_cast<std::uint8_t>(beyondFileMarker >> 8)};
    std::vector<std::uint8_t> lastSample = silence;
    bool haveLastSample = false;

    std::size_t currentBlock = blockIndex;
    ByteBuffer output;
    std::int64_t position = 0;
    std::int64_t filled = 0;
    while (position < wanted) {
        std::uint64_t room = image_.blocks()[currentBlock].laneRoom(lane);
        if (room == 0) {
            const auto next = image_.nextFreeBlock(currentBlock);
            if (!next)
                return false;
            currentBlock = *next;
            address = image_.blocks()[currentBlock].fillAddress(lane);
            room = image_.blocks()[currentBlock].laneRoom(lane);
            if (room == 0)
                return false;
        }
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(
            {static_cast<std::int64_t>(sampleChunkFrames), wanted - position,
             static_cast<std::int64_t>(std::min<std::uint64_t>(room, sampleChunkFrames))}));
        const std::size_t got = samples.next(count, output);
        if (got > 0) {
            lastSample.assign(output.end() - static_cast<std::ptrdiff_t>(sampleBytes), output.end());
            haveLastSample = true;
        }
        const std::size_t missing = count - got;
        if (missing > 0) {
            const std::vector<std::uint8_t>* fill = &marker;
            if (silentTail || missing == 1 || missing == 8)
                fill = &silence;
            else if (missing <= 10)
                fill = haveLastSample ? &lastSample : &silence;
            for (std::size_t i = 0; i < missing; ++i)
                output.insert(output.end(), fill->begin(), fill->end());
            filled += static_cast<std::int64_t>(missing);
        }
        if (!writeChunk(currentBlock, lane, address, output, count, sixteenBit))
            return false;
        address += count;
        position += static_cast<std::int64_t>(count);
    }

    // The frame of the file that the silent tail replaced is part of the file, not beyond it.
    const std::int64_t beyond = silentTail ? filled - 1 : filled;
    if (beyond != 0 && beyond != 1 && beyond != 8) {
        char text[32];
        std::snprintf(text, sizeof text, "(+0x%llx) for '", static_cast<long long>(beyond));
        part_.addRemark(std::string(entry.stereoSource()
                                        ? "Warning! Using more stereo sample data than its length "
                                        : "Warning! Using more sample data than its length ") +
                        text + name + "' {" + dir + "}");
    }
    return true;
}

} // namespace vtb

/*
 * Estimates the 64K-word page of each definition of the instrument part. Two running lengths on
 * the registry are advanced, partLength without names and namedPartLength with a name area per
 * definition. Whenever a definition would straddle a page boundary, that length is first pushed to
 * the next page. An instrument takes one placement per length. A drumset gathers its distinct
 * members and sums their words with its header; it is then refused as too large, given one extra
 * word per key on SNDF, or has its members placed again on its own page when they or its header
 * would span pages.
 */
#include "compiler/loading/PartEstimate.h"

#include "compiler/image/DefinitionLayout.h"
#include "compiler/image/HeaderFlags.h"

#include "bank/BankMap.h"
#include "bank/InstrumentRegistry.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace vtb {
namespace {

std::uint64_t pageOf(std::uint64_t address) {
    // Shifting by 16 divides by estimatePageWords (0x10000): word 0x1FFFF is on page 1 and word
    // 0x20000 on page 2.
    return address >> 16;
}

bool crossesPage(std::uint64_t start, std::uint64_t words) {
    // The last word is start + words - 1, and zero words never cross. Start 0xFFF0 with 0x20 words
    // ends at 0x1000F on page 1, so that range crosses.
    return words > 0 && pageOf(start) != pageOf(start + words - 1);
}

// Moves `length` up so that the part's next word is the first of the next page.
void moveToNextPage(std::uint64_t first, std::uint32_t& length) {
    // The target is the start of the page after the one holding first + length. Example: first
    // 0x100 and length 0xFF80 give 0x10080 on page 1, so the boundary is 0x20000 and length
    // becomes 0x1FF00.
    const std::uint64_t boundary = (pageOf(first + length) + 1) * estimatePageWords;
    length = static_cast<std::uint32_t>(boundary - first);
}

std::string lowerHex(std::uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// One of the two estimates of a drumset: without names (`pageEstimate`, `partLength`) or with them.
struct DrumsetPass {
    std::uint32_t& length;
    // Member pointer to the field this pass writes, pageEstimate or namedPageEstimate, so one
    // routine serves both passes.
    int RegistryEntry::*page;
    std::uint64_t headerWords;
    bool named;
    // Whether an oversize drumset is refused (or, on SNDF, lengthened) in this pass.
    bool checkSize;
};

std::uint64_t memberWords(const RegistryEntry& member, bool named) {
    // A negative size counts as zero words.
    const std::uint64_t size = member.size > 0 ? static_cast<std::uint64_t>(member.size) : 0;
    return named ? size + nameAreaEstimate(member.displayName) : size;
}

void runDrumsetPass(InstrumentRegistry& registry, RegistryEntry& entry,
                    const std::vector<RegistryEntry*>& members, std::uint64_t first,
                    const std::string& drumsetFile, bool sndf, std::uint64_t keyCount,
                    const DrumsetPass& pass) {
    std::uint64_t memberTotal = 0;
    // Starts with the page where the header would begin and adds each member's earlier page; more
    // than one element means the drumset and its members do not all share a page.
    std::set<std::uint64_t> pages{pageOf(first + pass.length)};
    for (const RegistryEntry* member : members) {
        memberTotal += memberWords(*member, pass.named);
        pages.insert(static_cast<std::uint64_t>(member->*pass.page));
    }

    const std::uint64_t total = memberTotal + pass.headerWords;
    std::uint64_t extraWords = 0;
    // When an oversize drumset is caught, its members keep their earlier pages and only the
    // header, plus keyCount words on SNDF, is added.
    if (pass.checkSize && total > largestDefinitionWords) {
        if (sndf)
            extraWords = keyCount;
        else
            registry.loadErrors.push_back("Drumset '" + drumsetFile +
                                          "' has a definition size greater than 64kwords (0x" +
                                          lowerHex(total) + ") - Not allowed! Split this drumset");
    } else if (pages.size() > 1 || crossesPage(first + pass.length, pass.headerWords)) {
        // The members are placed again right in front of the drumset, on its page.
        const std::uint64_t left = estimatePageWords - ((first + pass.length) & (estimatePageWords - 1));
        // If the members and the header do not fit in the rest of the page, the length first jumps
        // to the next boundary, so they all land together.
        if (left < total)
            moveToNextPage(first, pass.length);
        pass.length += static_cast<std::uint32_t>(memberTotal);
        // Every member gets the page where the header starts, which follows their combined words.
        for (RegistryEntry* member : members)
            member->*pass.page = static_cast<int>(pageOf(first + pass.length));
    }
    entry.*pass.page = static_cast<int>(pageOf(first + pass.length));
    // extraWords is nonzero only for an oversize drumset on SNDF.
    pass.length += static_cast<std::uint32_t>(pass.headerWords + extraWords);
}

} // namespace

std::uint32_t nameAreaEstimate(std::string_view displayName) {
    return static_cast<std::uint32_t>(nameAreaWords(displayName));
}

int estimateDefinitionPage(std::uint64_t first, std::uint32_t& length, std::uint32_t words) {
    if (crossesPage(first + length, words))
        moveToNextPage(first, length);
    const int page = static_cast<int>(pageOf(first + length));
    length += words;
    return page;
}

void estimateInstrumentPages(InstrumentRegistry& registry, RegistryEntry& entry, std::uint64_t first) {
    const std::uint32_t size = entry.size > 0 ? static_cast<std::uint32_t>(entry.size) : 0;
    // A negative size is placed as zero words; the named estimate adds the entry's name area.
    entry.pageEstimate = estimateDefinitionPage(first, registry.partLength, size);
    entry.namedPageEstimate =
        estimateDefinitionPage(first, registry.namedPartLength, size + nameAreaEstimate(entry.displayName));
}

void estimateDrumsetPages(InstrumentRegistry& registry, RegistryEntry& entry, std::uint64_t first,
                          const std::string& drumsetFile, bool sndf) {
    const DrumsetRecord* drumset = entry.drumset;
    if (drumset == nullptr)
        return;
    std::vector<RegistryEntry*> members;
    // Keeps non-null members other than the drumset itself, each only once even when several keys
    // use it, in the order of first use.
    for (const DrumInstrument& instrument : drumset->instruments)
        if (instrument.entry != nullptr && instrument.entry != &entry &&
            std::find(members.begin(), members.end(), instrument.entry) == members.end())
            members.push_back(instrument.entry);
    if (members.empty())
        return;

    // Example: startKey 35 and endKey 81 give 47 keys; an inverted range gives 0.
    const std::uint64_t keyCount = drumset->endKey >= drumset->startKey
                                       ? static_cast<std::uint64_t>(drumset->endKey - drumset->startKey + 1)
                                       : 0;
    // Group table entries two to a word rounded up, two fixed words and one word per key: 3 groups
    // and 47 keys give 2 + 2 + 47 = 51.
    std::uint64_t headerWords = (drumset->groupTable.size() + 1) / 2 + 2 + keyCount;
    // Two more words when there are fewer instruments than keys; a negative count is taken as 0.
    if (static_cast<std::uint64_t>(std::max(drumset->instrumentCount, 0)) < keyCount)
        headerWords += 2;

    // The unnamed pass always checks the size.
    runDrumsetPass(registry, entry, members, first, drumsetFile, sndf, keyCount,
                   {registry.partLength, &RegistryEntry::pageEstimate, headerWords, false, true});
    // The named pass adds the drumset's own name area to the header and counts members with their
    // names; it checks the size only when instrument names are stored.
    runDrumsetPass(registry, entry, members, first, drumsetFile, sndf, keyCount,
                   {registry.namedPartLength, &RegistryEntry::namedPageEstimate,
                    headerWords + nameAreaEstimate(entry.displayName), true,
                    (registry.flags & settings_flags::instrumentNames) != 0});
}

} // namespace vtb

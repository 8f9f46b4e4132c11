/*
 * Lays every instrument and drumset of the registry into the memory image's free blocks as
 * compiled definitions, and gathers the 64K-word pages they land on. buildInstrumentPart makes one
 * Builder, and its run walks the registry in order. Each entry is compiled once to measure it, and
 * a spot is located from a cursor over the free blocks, with fill words closing a block's tail or
 * a page's tail; the fills are committed, then the entry is compiled again at its real address and
 * written. Across entries the Builder keeps the cursor block, the page list, each placed entry's
 * length and the words the last room-less placement wanted. A short-form drumset needs its members
 * on its own page, so it may place them again right in front of itself.
 */
#include "compiler/image/InstrumentPart.h"

#include "bank/BankMap.h"
#include "bank/InstrumentRegistry.h"
#include "kernel/TargetFormat.h"
#include "compiler/image/DefinitionLayout.h"
#include "compiler/image/HeaderFlags.h"
#include "compiler/image/FillWords.h"
#include "compiler/image/MemoryImage.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vtb {

namespace {

// Stopped, NoRoom and WriteError end the whole build in run; NotLoaded, Grew and NoPage only leave
// that entry unplaced, and the build goes on with the next entry.
enum class Placement { Placed, NotLoaded, Grew, NoRoom, NoPage, WriteError, Stopped };

// A pending run of `count` copies of `word` in block `block`; locate only records these, and
// commit writes them in order.
struct Fill {
    std::size_t block;
    std::uint16_t word;
    std::uint64_t count;
};

// Where a run of words would go: the block, its first address, and the fill words written before it.
struct Location {
    std::size_t block = 0;
    std::uint64_t address = 0;
    std::vector<Fill> fills;
};

class Builder {
  public:
    // names_ is fixed for the whole build from the registry's instrument-names flag. The cursor
    // starts at the first free block that ends after firstAddress, so a block holding firstAddress
    // counts; with no such block it stays empty and every placement reports NoRoom.
    Builder(MemoryImage& image, InstrumentRegistry& registry, DefinitionCompiler& compiler,
            std::uint64_t firstAddress)
        : image_(image), registry_(registry), compiler_(compiler),
          names_((registry.flags & settings_flags::instrumentNames) != 0) {
        cursor_ = image_.firstFreeBlockFrom(firstAddress);
    }

    // Entries are handled strictly in registry order, since a drumset reads its members' placed
    // lengths and addresses. The progress value maps entry i of count onto 0.8 to 1.0: for
    // example, entry 4 of 10 gives (0.5 + 4) / 5 = 0.9.
    InstrumentPartResult run(const InstrumentPartRequest& request) {
        InstrumentPartResult result;
        const int count = registry_.count();
        std::set<const RegistryEntry*> unplaced;
        for (int i = 0; i < count; ++i) {
            if (request.abortRequested && request.abortRequested()) {
                result.code = -1;
                return result;
            }
            RegistryEntry& entry = registry_.entry(i);
            Placement placement = Placement::Placed;
            // A skipped drumset without instruments gets no progress call and does not count as
            // unplaced.
            if (entry.isDrumset()) {
                if (entry.drumset->instruments.empty())
                    continue; // a drumset without instruments has no definition
                placement = placeDrumset(entry);
            } else {
                placement = placeInstrument(entry);
            }
            if (placement == Placement::Stopped) {
                result.code = -1;
                return result;
            }
            // The message uses needed_, which the failing placement set just before it returned
            // NoRoom.
            if (placement == Placement::NoRoom) {
                reportNoRoom(i);
                result.code = notEnoughInstrumentMemory;
                return result;
            }
            if (placement == Placement::WriteError) {
                registry_.loadErrors.push_back(
                    "! Unable to write the instrument part into the image staging files!");
                result.code = instrumentPartAccessIssue;
                return result;
            }
            // NotLoaded, Grew and NoPage land here: the entry's address and page index are zeroed,
            // and it is kept for the count reported after the loop.
            if (placement != Placement::Placed) {
                entry.definitionAddress = 0;
                entry.pageIndex = 0;
                unplaced.insert(&entry);
            }
            if (request.progress)
                request.progress((static_cast<double>(i + 1) / count + 4.0) / 5.0);
        }
        // A member placed again next to its drumset no longer counts as unplaced when that worked.
        std::erase_if(unplaced, [&](const RegistryEntry* entry) { return placedLength_.count(entry) != 0; });

        if (!unplaced.empty()) {
            registry_.loadErrors.push_back(
                fmt::format("! there are {} instruments not mapped !", unplaced.size()));
            result.code = instrumentsNotMapped;
        }
        // The page check runs even after unplaced entries; its message is added either way, but
        // 0xBAD3 replaces the code only when no earlier code was set.
        const std::size_t limit = parameterPageLimit(registry_.targetId);
        if (pages_.size() > limit) {
            registry_.loadErrors.push_back(
                fmt::format("! Soundbank defines {} pages for instrument parameters: exceeding the limit for the current "
                            "instrument format soundbank ({}). ABORTED!",
                            pages_.size(), limit));
            if (result.code == 0)
                result.code = tooManyParameterPages;
        }
        result.pages = pages_;
        return result;
    }

  private:
    // Size of the name area in words, or 0 when names are off; every address and length below adds
    // it in front of the definition.
    std::size_t nameWords(const RegistryEntry& entry) const {
        return names_ ? nameAreaWords(entry.displayName) : 0;
    }

    // The 64K-word page of an address is its bits above the low 16, all kept for SNDF and cut to
    // 12 bits otherwise; for example, 0x12345678 gives page 0x1234 for SNDF and 0x234 for the
    // other targets.
    std::uint32_t pageOf(std::uint64_t address) const {
        const auto page = static_cast<std::uint32_t>(address >> 16);
        return registry_.targetId == targetSNDF ? page : (page & 0xFFF);
    }

    // Index of the page in pages_, appended on first use, so indices follow first-use order and
    // never change once given.
    int pageIndexOf(std::uint64_t address) {
        const std::uint32_t page = pageOf(address);
        const auto found = std::find(pages_.begin(), pages_.end(), page);
        if (found != pages_.end())
            return static_cast<int>(found - pages_.begin());
        pages_.push_back(page);
        return static_cast<int>(pages_.size() - 1);
    }

    // The fill address of the cursor block, where the next placement begins if it needs no fills;
    // nullopt once no free block is left.
    std::optional<std::uint64_t> cursorAddress() const {
        if (!cursor_)
            return std::nullopt;
        return image_.blocks()[*cursor_].wordFillAddress();
    }

    // Where `needed` words would go: in the current free block when it has the room (after filling the
    // rest of a 64K-word page the run would cross), else in the next free block.
    std::optional<Location> locate(std::uint64_t needed) const {
        Location location;
        std::optional<std::size_t> index = cursor_;
        std::optional<std::uint64_t> fill;
        while (index) {
            const ImageBlock& block = image_.blocks()[*index];
            // After a page-end fill, the run is tried again in the same block from the page
            // boundary, since locate never moves the block's own fill address.
            const std::uint64_t from = fill ? *fill : block.wordFillAddress();
            const std::uint64_t room = block.capacityEnd() - from;
            if (room < needed) {
                // The unused tail of a block that is too small is queued for blockEnd words; a
                // tail with no room needs no fill.
                if (room > 0)
                    location.fills.push_back({*index, fill_words::blockEnd, room});
                index = image_.nextFreeBlock(*index);
                fill.reset();
                continue;
            }
            // Only runs that fit in one page are kept off page boundaries, and a longer run may
            // cross them. Example: from = 0x1FFF0 and needed = 0x20 end at 0x2000F on the next
            // page, so a pageEnd fill of 0x20000 - 0x1FFF0 = 0x10 words is queued, and the room
            // check runs again from 0x20000.
            if (needed <= parameterPageWords && needed > 0 && (from >> 16) != ((from + needed - 1) >> 16)) {
                const std::uint64_t gap = ((from >> 16) + 1) * parameterPageWords - from;
                location.fills.push_back({*index, fill_words::pageEnd, gap});
                fill = from + gap;
                continue;
            }
            location.block = *index;
            location.address = from;
            return location;
        }
        return std::nullopt;
    }

    // Each queued fill is written at its block's current fill address, so this relies on no write
    // into these blocks since locate. The cursor then moves to the chosen block, and the next
    // writes land at location.address. A failed fill leaves the earlier fills written and the
    // cursor where it was.
    bool commit(const Location& location) {
        for (const Fill& fill : location.fills)
            if (!image_.fillWords(fill.block, fill.word, static_cast<std::size_t>(fill.count)))
                return false;
        cursor_ = location.block;
        return true;
    }

    // The name area and then the definition go to the block's fill address back to back; this is
    // why the definition starts nameLength words after location.address.
    bool write(const RegistryEntry& entry, const Location& location,
               const std::vector<std::uint16_t>& words) {
        if (names_) {
            const std::vector<std::uint16_t> area = nameArea(entry.displayName);
            if (!image_.writeWords(location.block, area.data(), area.size()))
                return false;
        }
        return image_.writeWords(location.block, words.data(), words.size());
    }

    // Stores the address cut to 32 bits, its page index, and the length including the name area;
    // drumsets later sum these lengths and use the map's keys to tell which members are placed.
    void record(RegistryEntry& entry, std::uint64_t definitionAddress, std::size_t length) {
        entry.definitionAddress = static_cast<std::uint32_t>(definitionAddress);
        entry.pageIndex = pageIndexOf(definitionAddress);
        placedLength_[&entry] = length;
    }

    // The placement a definition compiler's outcome leads to: Placed when it compiled.
    static Placement placementOf(DefinitionOutcome outcome) {
        switch (outcome) {
        case DefinitionOutcome::compiled:
            return Placement::Placed;
        case DefinitionOutcome::notLoaded:
            return Placement::NotLoaded;
        case DefinitionOutcome::stopped:
            return Placement::Stopped;
        }
        // Reached only for a value outside the three listed outcomes.
        return Placement::NotLoaded;
    }

    // First pass: measure the definition where it would start; second pass: compile it where it goes.
    Placement placeInstrument(RegistryEntry& entry) {
        const std::size_t nameLength = nameWords(entry);
        const std::optional<std::uint64_t> candidate = cursorAddress();
        if (!candidate)
            return (needed_ = nameLength + 1), Placement::NoRoom;
        std::vector<std::uint16_t> words;
        // The measuring pass compiles at the cursor's fill address plus the name area; the real
        // address may differ once fills are queued or a later block is chosen.
        const auto candidateAddress = static_cast<std::uint32_t>(*candidate + nameLength);
        if (const Placement measuring =
                placementOf(compiler_.compileDefinition(entry, candidateAddress, words));
            measuring != Placement::Placed)
            return measuring;
        // An instrument that compiles to nothing takes the target's empty definition, and its
        // second pass is skipped.
        const bool empty = words.empty();
        if (empty)
            words = emptyInstrumentDefinition(registry_.targetId);
        const std::size_t measured = words.size();

        const std::optional<Location> location = locate(nameLength + measured);
        if (!location)
            return (needed_ = nameLength + measured), Placement::NoRoom;
        if (!commit(*location))
            return Placement::WriteError;
        const std::uint64_t definitionAddress = location->address + nameLength;
        // The definition is compiled again at its real address, because its words may depend on
        // that address. The room was sized for `measured`, so a smaller result is accepted and a
        // larger one gives Grew after the fills are already committed.
        if (!empty) {
            words.clear();
            const auto address = static_cast<std::uint32_t>(definitionAddress);
            if (const Placement compiling = placementOf(compiler_.compileDefinition(entry, address, words));
                compiling != Placement::Placed)
                return compiling;
            if (words.empty())
                words = emptyInstrumentDefinition(registry_.targetId);
            if (words.size() > measured) {
                registry_.loadErrors.push_back(
                    "! Kernel data has increased between the two steps for instrument '" + entry.name + "'!");
                return Placement::Grew;
            }
        }
        if (!write(entry, *location, words))
            return Placement::WriteError;
        record(entry, definitionAddress, nameLength + words.size());
        return Placement::Placed;
    }

    Placement placeDrumset(RegistryEntry& entry) {
        const DrumsetRecord& drumset = *entry.drumset;
        // Distinct non-null members in order of first appearance, so an instrument used on several
        // keys counts once in the lengths below.
        std::vector<RegistryEntry*> members;
        for (const DrumInstrument& instrument : drumset.instruments)
            if (instrument.entry != nullptr &&
                std::find(members.begin(), members.end(), instrument.entry) == members.end())
                members.push_back(instrument.entry);

        DrumsetLayout layout;
        layout.firstKey = drumset.startKey;
        layout.lastKey = drumset.endKey;
        layout.instrumentCount = drumset.instrumentCount;
        layout.targetId = registry_.targetId;
        layout.groupTable =
            drumset.hasGroupTable ? drumset.groupTable : std::vector<std::uint8_t>{0xFF, 0xFF};
        if (layout.keyCount() <= 0)
            return Placement::NotLoaded;

        // Only members already placed count here; a member that failed to load adds nothing and is
        // left out of the definition's key list.
        std::uint64_t membersLength = 0;
        for (const RegistryEntry* member : members)
            if (const auto found = placedLength_.find(member); found != placedLength_.end())
                membersLength += found->second;
        const std::size_t nameLength = nameWords(entry);
        // The long form is chosen only for SNDF, when the placed members plus the definition
        // measured before this choice exceed one 64K-word page. definitionLength is taken after
        // the choice, since the form can change the size.
        layout.longForm = registry_.targetId == targetSNDF &&
                          membersLength + drumsetDefinitionWords(layout) > parameterPageWords;
        const std::size_t definitionLength = drumsetDefinitionWords(layout);
        const std::uint64_t needed = nameLength + definitionLength;

        std::optional<Location> location = locate(needed);
        if (!location)
            return (needed_ = needed), Placement::NoRoom;
        if (!layout.longForm && !membersOnPage(members, location->address + nameLength)) {
            // The short form reaches its instruments through 16-bit addresses inside the drumset's page:
            // place them again right in front of the drumset.
            if (membersLength + needed > parameterPageWords) {
                registry_.loadErrors.push_back("! Not enough memory, in 64kwords page, for drumset " +
                                               drumset.name + "!");
                return Placement::NoPage;
            }
            // Locating and committing the whole group first writes any page or block fills it
            // needs, so the members placed again one by one start where the whole group fits.
            const std::optional<Location> group = locate(membersLength + needed);
            if (!group)
                return (needed_ = membersLength + needed), Placement::NoRoom;
            if (!commit(*group))
                return Placement::WriteError;
            for (RegistryEntry* member : members) {
                // Members that never placed are skipped. Each re-placed member gets a new address,
                // page index and length from record, while the words of its earlier copy stay
                // where they were.
                if (placedLength_.count(member) == 0)
                    continue;
                const Placement placement = placeInstrument(*member);
                // A member that now ends as Grew or NotLoaded makes the drumset NotLoaded; room,
                // write and stop failures pass through unchanged.
                if (placement != Placement::Placed)
                    return placement == Placement::NoRoom || placement == Placement::WriteError ||
                                   placement == Placement::Stopped
                               ? placement
                               : Placement::NotLoaded;
            }
            // Members may compile to other sizes at their new addresses, so the drumset is located
            // again and checked against their page once more.
            location = locate(needed);
            if (!location)
                return (needed_ = needed), Placement::NoRoom;
            if (!membersOnPage(members, location->address + nameLength)) {
                registry_.loadErrors.push_back("! Not enough memory, in 64kwords page, for drumset " +
                                               drumset.name + "!");
                return Placement::NoPage;
            }
        }
        if (!commit(*location))
            return Placement::WriteError;

        const std::uint64_t definitionAddress = location->address + nameLength;
        // Keys come from the drumset's own instrument list, so a member on several keys appears
        // once per key, each time with the member's current address.
        for (const DrumInstrument& instrument : drumset.instruments)
            if (instrument.entry != nullptr && placedLength_.count(instrument.entry) != 0)
                layout.instruments.push_back({instrument.key, instrument.entry->definitionAddress});
        const std::vector<std::uint16_t> words =
            drumsetDefinition(layout, static_cast<std::uint32_t>(definitionAddress));
        // Unlike an instrument, a drumset must come out at exactly the measured length; any other
        // length counts as Grew.
        if (words.size() != definitionLength) {
            registry_.loadErrors.push_back(
                "! kernel data has increased between the two steps for drumset '" + drumset.name +
                fmt::format(" (Pc: {}, Var: {})'!", drumset.program, drumset.variation));
            return Placement::Grew;
        }
        if (!write(entry, *location, words))
            return Placement::WriteError;
        record(entry, definitionAddress, nameLength + words.size());
        return Placement::Placed;
    }

    // Compares the full address >> 16, without the 12-bit cut pageOf makes; members that were
    // never placed do not count against the check.
    bool membersOnPage(const std::vector<RegistryEntry*>& members, std::uint64_t definitionAddress) const {
        return std::all_of(members.begin(), members.end(), [&](const RegistryEntry* member) {
            return placedLength_.count(member) == 0 ||
                   (member->definitionAddress >> 16) == (definitionAddress >> 16);
        });
    }

    // Estimates the need as the failing placement's words plus, for every later entry, its name
    // area and its size (at least 1). `more` is the shortfall when the need exceeds the free
    // words, else just the failing placement's words. Example: needed_ 0x100, later entries 0x300
    // and 0x250 words free give need 0x400 and more 0x1B0.
    void reportNoRoom(int failingIndex) {
        std::uint64_t need = needed_;
        for (int i = failingIndex + 1; i < registry_.count(); ++i) {
            const RegistryEntry& entry = registry_.entry(i);
            need += nameWords(entry) + static_cast<std::uint64_t>(std::max(entry.size, 1));
        }
        const std::uint64_t available = image_.freeSpaceWords();
        const std::uint64_t more = need > available ? need - available : needed_;
        registry_.loadErrors.push_back(
            fmt::format("! Not enough memory for instrument data! (need 0x{:x} words more):", static_cast<unsigned>(more)));
        registry_.loadErrors.push_back(
            fmt::format("=> Instrument data need 0x{:x} words; only 0x{:x} words available.",
                        static_cast<unsigned>(need), static_cast<unsigned>(available)));
    }

    MemoryImage& image_;
    InstrumentRegistry& registry_;
    DefinitionCompiler& compiler_;
    const bool names_;
    // Index of the free block where the next placement starts; after construction only commit
    // moves it, to the block locate chose from here onward.
    std::optional<std::size_t> cursor_;
    std::vector<std::uint32_t> pages_;
    // Keyed by entry address, so the registry's entries must stay in place during the build;
    // presence in the map means the entry is placed.
    std::map<const RegistryEntry*, std::size_t> placedLength_;
    // Words asked for by the last placement that found no room; only reportNoRoom reads it.
    std::uint64_t needed_ = 0;
};

} // namespace

std::size_t parameterPageLimit(int targetId) {
    return targetId == targetSNDA || targetId == targetSNDB || targetId == targetSNDE ? 16 : 64;
}

// Each call uses a fresh Builder, so the cursor, page list and placed lengths never carry over
// between builds.
InstrumentPartResult buildInstrumentPart(MemoryImage& image, InstrumentRegistry& registry,
                                         DefinitionCompiler& compiler, const InstrumentPartRequest& request) {
    Builder builder(image, registry, compiler, request.firstAddress);
    return builder.run(request);
}

} // namespace vtb

/*
 * Checks every sample of the compilation record against the page rules of a 2k or 4k NAND flash,
 * for each split that uses the sample, and does nothing for other targets. checkNandPlayback walks
 * the record's samples in order. A sample with no address is reported as not mapped and makes the
 * result severe. For a placed sample, tagsOf computes tags for each user split from the sample's
 * word address and the split's start and loop frames, taken relative to the sample's first stored
 * frame. A sample's lines are written, and its tagged splits counted, only when its users play it
 * with more than one distinct start/loop text; a closing summary counts those splits.
 */
#include "compiler/record/NandPlaybackCheck.h"

#include "bank/DirectoryList.h"
#include "compiler/record/CompilationRecord.h"
#include "kernel/TargetFormat.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vtb {
namespace {

// Words before a page end in which a sample may not start when it plays on into the next page, and
// words before a half-page end within which a page-crossing loop must end.
constexpr std::uint32_t startMargin = 24;
constexpr std::uint32_t loopEndMargin = 25;

// Words per half page and per page; the caller picks 512/1024 for nand2k and 1024/2048 for nand4k.
struct PageGeometry {
    std::uint32_t halfPage;
    std::uint32_t page;
};

// An index outside the list, including a negative one, gives an empty text instead of a lookup.
std::string directoryText(const DirectoryList& directories, int index) {
    return index >= 0 && index < directories.size() ? directories.text(index) : std::string();
}

// The page-rule tags of one use of a sample stored from word `address`, its frame `first` first.
std::string tagsOf(const RecordedSplit& split, std::uint32_t address, std::uint32_t first, const PageGeometry& g) {
    const bool oneShot = equalsIgnoringCase(split.loopType, "One shot");
    const auto frame = [first](const std::string& text) {
        // Frame numbers in the split's text become offsets from the sample's first stored frame,
        // so address + offset is the word of that frame.
        return static_cast<std::uint32_t>(readInteger(text)) - first;
    };
    const std::uint32_t start = frame(split.sampleStart);
    const std::uint32_t loopStart = frame(split.loopStart);
    const std::uint32_t loopEnd = frame(split.loopEnd);
    const std::uint32_t from = std::min(start, loopStart);
    const std::uint32_t span = loopEnd - from;
    std::string tags;
    // _WS: the first played word lies in the last 23 words of its page, and the span runs into a
    // later page. For example, with page 1024, address 1000, from 10 and loopEnd 40: 1010 > 1000,
    // and (1000 + 30) / 1024 = 1 ≥ 0 + 1, so the use is tagged.
    if ((address + from) % g.page > g.page - startMargin && (address + span) / g.page >= (address + from) / g.page + 1)
        tags += "_WS";
    const std::uint32_t loopFirst = address + loopStart;
    const std::uint32_t loopLast = address + loopEnd;
    // Loop tags apply only to looping splits whose loop's first and last words fall in different
    // pages.
    if (!oneShot && loopLast / g.page >= loopFirst / g.page + 1) {
        // _LpS: the loop starts in the second half of its page, e.g. loopFirst 1600 with page 1024
        // gives 576 > 512.
        if (loopFirst % g.page > g.halfPage)
            tags += "_LpS";
        // _LpE: the loop's last word is not the final word of a half page and lies more than 25
        // words before it. For example, halfPage 512 and loopLast 2000 give 2001 % 512 = 465 ≠ 0
        // and 464 < 487, so the loop is tagged.
        if ((loopLast + 1) % g.halfPage != 0 && loopLast % g.halfPage < g.halfPage - loopEndMargin)
            tags += "_LpE";
    }
    return tags;
}

} // namespace

NandPlayback checkNandPlayback(const CompilationRecord& record, int targetId, int nandType,
                               const DirectoryList& instrumentDirectories, std::string* report) {
    // Any other target or NAND type returns clean and leaves `report` untouched.
    if (targetId != targetSNDF || (nandType != nand2k && nandType != nand4k))
        return NandPlayback::clean;
    const PageGeometry geometry = nandType == nand2k ? PageGeometry{512, 1024} : PageGeometry{1024, 2048};
    const DirectoryList& sampleDirectories = record.sampleDirectories();

    bool headingPending = true;
    bool warning = false;
    bool severe = false;
    int total = 0;
    for (const auto& sample : record.samples()) {
        const std::string sampleDirectory = directoryText(sampleDirectories, sample->dirIndex);
        const auto instrumentDirectory = [&instrumentDirectories](const RecordedInstrument& instrument) {
            return directoryText(instrumentDirectories, instrument.entry.directoryIndex);
        };
        // A negative address means the sample was never placed. It is reported against its first
        // user only, counts as one split to edit and forces pageRuleBroken.
        if (sample->address < 0) {
            if (report != nullptr && !sample->users.empty()) {
                const RecordedInstrument& user = *sample->users.front().instrument;
                *report += fmt::format("{}\t{}\t{}\t{}\tISSUE*NOT MAPPED\n", sampleDirectory, sample->name,
                                       instrumentDirectory(user), user.entry.displayName);
            }
            ++total;
            headingPending = false;
            warning = true;
            severe = true;
            continue;
        }

        std::string group;
        if (headingPending)
            group = fmt::format("Checking NandFlash {} playback issue for following instrument using same sample\n"
                                "---------------------------\n"
                                "Wav path\tWav name\tVTI path\tVTI name\tStatus\tWvstart\tLpStart\tLpEnd\tchannel\t"
                                "NoteS\tNoteE\tVelS\tVelE\n",
                                nandType == nand2k ? "2k" : "4k");
        const auto address = static_cast<std::uint32_t>(sample->address);
        const auto first = static_cast<std::uint32_t>(sample->first);
        int issues = 0;
        // Distinct start/loop texts among this sample's users; the second distinct one raises the
        // warning.
        std::vector<std::string> seen;
        for (const RecordedSampleUser& user : sample->users) {
            const RecordedSplit& split = *user.split;
            const bool oneShot = equalsIgnoringCase(split.loopType, "One shot");
            // A one-shot use shows "x" for its loop start, so one-shot uses that differ only in
            // loop start compare as the same use.
            const std::string loop = oneShot ? split.sampleStart + "\tx\t" + split.loopEnd
                                             : split.sampleStart + "\t" + split.loopStart + "\t" + split.loopEnd;
            const std::string tags = tagsOf(split, address, first, geometry);
            // Left and Mono channels are shown as a blank column.
            const bool shownChannel =
                !equalsIgnoringCase(sample->channel, "Left") && !equalsIgnoringCase(sample->channel, "Mono");
            group += fmt::format("{}\t{}\t{}\t{}\t{}{}\t{}\t{}\t{}", sampleDirectory, sample->name,
                                 instrumentDirectory(*user.instrument), user.instrument->entry.displayName,
                                 tags.empty() ? "  <>  \t" : "*ISSUE*" + tags + "\t", loop,
                                 shownChannel ? sample->channel : " ", split.startNote, split.endNote);
            // The velocity columns are added only when the minimum is not "1" and the maximum is
            // not "127".
            if (split.minVel != "1" && split.maxVel != "127")
                group += "\t" + split.minVel + "\t" + split.maxVel;
            group += "\n";
            if (!tags.empty())
                ++issues;
            if (std::find(seen.begin(), seen.end(), loop) == seen.end()) {
                if (!seen.empty())
                    warning = true;
                seen.push_back(loop);
            }
        }
        // A sample played one way only writes no lines, and its tags count neither toward the
        // total nor toward severity.
        if (seen.size() > 1) {
            if (issues > 0)
                severe = true;
            total += issues;
            if (report != nullptr)
                *report += group + "\n";
        }
        // Once any sample has raised a warning, later groups are written without the heading.
        if (warning)
            headingPending = false;
    }

    // The summary appears only after a warning. A total of 0 still prints "OK.", for uses that
    // differ but break no page rule.
    if (report != nullptr && warning) {
        if (total == 0)
            *report += "OK.\n";
        else if (total == 1)
            *report += "Only one split must be edited (tagged with *ISSUE*).\n";
        else
            *report += fmt::format("Total of {} splits must be edited (tagged with *ISSUE*).\n", total);
    }
    return severe ? NandPlayback::pageRuleBroken : warning ? NandPlayback::differentUses : NandPlayback::clean;
}

} // namespace vtb

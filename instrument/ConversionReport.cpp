/*
 * Turns a ConversionReport into lines of the Diagnostics note lists for one instrument. notesOf
 * chooses, from the report's flags, the compilation target and the detail setting, which sentences
 * go to the format notes and which to the compatibility issues, in the fixed order of its calls.
 * reportConversion puts the padded instrument name before the first line of each list and indents
 * the later ones under it. It then adds the line counts and prints the report's details text one
 * line per finding. empty() decides whether an instrument is reported at all.
 */
#include "instrument/ConversionReport.h"

#include "bank/Diagnostics.h"

#include <vector>

namespace vtb {
namespace {

// Column width, in characters, that names are padded to; a longer name is kept whole, so its notes
// start further right.
constexpr std::size_t nameWidth = 20;

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> options) {
    for (std::string_view option : options)
        if (text == option)
            return true;
    return false;
}

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t characterCount(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a character of two or
    // more bytes counts once.
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// Pads to nameWidth characters rather than bytes, so names with accented letters line up: "Piano"
// gets 15 spaces, and a name of 20 or more characters gets none.
std::string paddedName(std::string_view name) {
    std::string padded(name);
    const std::size_t characters = characterCount(name);
    if (characters < nameWidth)
        padded.append(nameWidth - characters, ' ');
    return padded;
}

enum class NoteList { formatNotes, compatibilityIssues };

// One note of the report: the list it goes to and its sentence, which starts with a space so that
// it reads on from the instrument's name.
struct Note {
    NoteList list;
    std::string_view text;
};

// The notes of the report for the compilation's target, in the order the lists print them.
std::vector<Note> notesOf(const ConversionReport& report, std::string_view target, bool detailed) {
    // SNDE, SNDD and SNDF are grouped here; several notes below are given only for these targets,
    // or only for the others.
    const bool newFormats = isOneOf(target, {"SNDE", "SNDD", "SNDF"});
    std::vector<Note> notes;
    // Appends only when its condition holds; the order of the calls below is the order the notes
    // print within each list.
    const auto add = [&notes](bool condition, NoteList list, std::string_view text) {
        if (condition)
            notes.push_back({list, text});
    };
    add(report.keyOffLayerConverted && target != "SNDD" && target != "SNDF", NoteList::compatibilityIssues,
        " is KeyOffLayer. Split(s) discarded.");
    // Every note that depends on `detailed` is a format note; no compatibility issue depends on
    // it.
    add(report.loopUnwrapped && detailed && newFormats, NoteList::formatNotes,
        " is using alternate/flip algo forced to forward algo and sample file(s) modified.");
    add(report.fractionalLoopChanged && isOneOf(target, {"SNDE", "SNDD"}), NoteList::formatNotes,
        " has fractional loop value. Rounded.");
    add(report.endBeyondSample, NoteList::compatibilityIssues, " uses End point beyond end of sample data.");
    add(report.filterModeChanged && detailed && !newFormats, NoteList::formatNotes,
        " has unsupported filter type for specified instrument format. 'rounded'.");
    add(report.sampleTooLong, NoteList::compatibilityIssues, " has crosspage sample.");
    add(report.differentFxSends && detailed, NoteList::formatNotes, " has different FxMix value. Discarded.");
    add(report.splitsDeleted && newFormats, NoteList::compatibilityIssues,
        " is using Noise/FM algo. Split(s) discarded.");
    add(report.fmWaveformReplaced && !newFormats, NoteList::formatNotes,
        " is using FM algo with non supported waveform. Split(s) discarded.");
    add(report.transpositionExceeded, NoteList::compatibilityIssues,
        " has sample transposition exceeding maximum.");
    return notes;
}

} // namespace

// The three int fields count as set when non-zero. Some flags, such as smpConverted or
// tuningTableIgnored, give no note in notesOf but still make the report non-empty, so such an
// instrument can still reach the detail lines.
bool ConversionReport::empty() const {
    for (const bool mark : {tuningTableIgnored != 0,
                            acousticLegatoChanged != 0,
                            insertEffectsIgnored != 0,
                            keyOffLayerConverted,
                            keyOffModulationDisabled,
                            sampleVariationDisabled,
                            stereoSplitReduced,
                            startDelayIgnored,
                            loopUnwrapped,
                            fractionalLoopChanged,
                            loopTuningChanged,
                            oneShotPadded,
                            shortLoopExtended,
                            endBeyondSample,
                            transpositionExceeded,
                            softClippingDisabled,
                            filterModeChanged,
                            velocityCurveApproximated,
                            sampleTooLong,
                            eightBitConverted,
                            envelopeAttackNote,
                            splitsDeleted,
                            differentFxSends,
                            fmWaveformReplaced,
                            smpConverted})
        if (mark)
            return false;
    return true;
}

void reportConversion(const ConversionReport& report, Diagnostics& diagnostics, std::string_view target,
                      std::string_view instrumentName, bool detailed, bool fromPackage) {
    // An empty report prints nothing, even when its details text holds lines.
    if (fromPackage || report.empty())
        return;
    const std::string name = paddedName(instrumentName);
    // Lines added to each list for this instrument; a count of zero also means the next line of
    // that list is its first and gets the name.
    int formatLines = 0;
    int compatibilityLines = 0;
    for (const Note& note : notesOf(report, target, detailed)) {
        const bool format = note.list == NoteList::formatNotes;
        // Refers to the counter of the note's list, so the two lists number their lines
        // independently. A later line gets nameWidth + 1 spaces and drops the text's leading
        // space, which puts it under the first line's text: with "Piano" padded to 20, both texts
        // start after 21 characters.
        int& added = format ? formatLines : compatibilityLines;
        // Later lines of one instrument are indented under its name instead of repeating it.
        const std::string line = added == 0
                                     ? name + std::string(note.text)
                                     : std::string(nameWidth + 1, ' ') + std::string(note.text.substr(1));
        (format ? diagnostics.formatNotes : diagnostics.compatibilityIssues).add(line);
        ++added;
    }
    diagnostics.formatNoteCount += formatLines;
    diagnostics.compatibilityIssueCount += compatibilityLines;
    // Counts each instrument with at least one format note once.
    if (formatLines > 0)
        ++diagnostics.formatNoteInstruments;
    // Effects that were removed are sound the designer loses: their lines are printed like those of an
    // instrument with compatibility issues.
    if ((!detailed && compatibilityLines == 0 && report.insertEffectsIgnored == 0) || report.details.empty())
        return;
    // Counted once per instrument whose details are printed.
    ++diagnostics.conversionDetailInstruments;
    // Splits details at each "\n"; every line gets the padded name, without indentation. A final
    // "\n" moves start past the end, so "a\nb\n" gives the two lines "a" and "b" and no empty
    // third one; a last line without "\n" is still printed.
    std::size_t start = 0;
    while (start < report.details.size()) {
        const std::size_t end = report.details.find('\n', start);
        const std::size_t stop = end == std::string::npos ? report.details.size() : end;
        diagnostics.conversionDetails.add(name + report.details.substr(start, stop - start));
        start = stop + 1;
    }
}

} // namespace vtb

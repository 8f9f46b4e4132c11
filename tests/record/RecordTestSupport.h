/*
 * Builds InstrumentSummary splits and RecordedEntry values for the record and report tests, plus a
 * fixture that records a four-instrument bank. sampleSplit fills every field from text, the form
 * in which documents hold values. simpleSplit layers a plain 16-bit, unlooped split on top of it,
 * and entryFor makes an entry identified by a source pointer. The fixture calls setDocument just
 * before each addInstrument, because the table reads the splits of the document currently set.
 */
#pragma once
// Splits, entries and a small recorded bank for the tests of the compilation record and of the reports
// that read it.

#include "compiler/record/CompilationRecord.h"

#include "bank/DirectoryList.h"

#include <gtest/gtest.h>

#include <string>

namespace vtb::test {

// notes and velocities are two-element arrays, with [0] the start or minimum and [1] the end or
// maximum; the algorithm is always "Sample".
inline InstrumentSummarySplit sampleSplit(std::string notes[2], std::string velocities[2], std::string name,
                                          std::string path, std::string channel, std::string bits,
                                          std::string loopType, std::string sampleStart,
                                          std::string loopStart, std::string loopEnd, std::string volume) {
    InstrumentSummarySplit split;
    split.startNote = notes[0];
    split.endNote = notes[1];
    split.minVel = velocities[0];
    split.maxVel = velocities[1];
    split.algorithm = "Sample";
    split.sampleName = std::move(name);
    split.samplePath = std::move(path);
    split.channel = std::move(channel);
    split.bits = std::move(bits);
    split.loopType = std::move(loopType);
    split.sampleStart = std::move(sampleStart);
    split.loopStart = std::move(loopStart);
    split.loopEnd = std::move(loopEnd);
    split.mixerVolume = std::move(volume);
    return split;
}

// Full velocity, 16 bits, loop Off, start 0, loop end 99 and volume 0: for a mono split that is
// 100 points, 200 bytes.
inline InstrumentSummarySplit simpleSplit(const std::string& name, const std::string& path,
                                          const std::string& channel, const std::string& startNote = "0",
                                          const std::string& endNote = "127") {
    std::string notes[2] = {startNote, endNote};
    std::string velocities[2] = {"1", "127"};
    return sampleSplit(notes, velocities, name, path, channel, "16", "Off", "0", "0", "99", "0");
}

// source only identifies the entry (tests pass the entry's own address or a local int); drum, key
// and secondName keep their defaults.
inline RecordedEntry entryFor(const void* source, std::string name, int directory, int program,
                              int variation) {
    RecordedEntry entry;
    entry.source = source;
    entry.displayName = std::move(name);
    entry.directoryIndex = directory;
    entry.program = program;
    entry.variation = variation;
    return entry;
}

// Four instruments in two directories: a two-split piano (one stereo split) with a hole at note 60, a
// two-layer 8-bit strings whose only split covers velocities 1..64, a drum kick made of noise, and a
// pad whose two splits overlap in velocity and share the strings' sample.
class FourInstrumentRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory indices passed to entryFor refer to these: 0 is /lib/a and 1 is /lib/b.
        instrumentDirectories.add("/lib/a");
        instrumentDirectories.add("/lib/b");

        std::string lowNotes[2] = {"0", "59"};
        std::string highNotes[2] = {"61", "127"};
        std::string allNotes[2] = {"0", "127"};
        std::string fullVelocity[2] = {"1", "127"};
        std::string softVelocity[2] = {"1", "64"};
        std::string lowerVelocity[2] = {"1", "100"};
        std::string upperVelocity[2] = {"90", "127"};

        piano.layers = {{sampleSplit(lowNotes, fullVelocity, "piano_lo.wav", "/s/piano", "Mono", "16",
                                     "Forward", "0", "100", "999", "-6"),
                         sampleSplit(highNotes, fullVelocity, "piano_hi.wav", "/s/piano", "Stereo", "16",
                                     "Off", "0", "0", "499", "-3")}};
        // The trailing backslash lets the record fold this path with the pad's "/s/str"; the
        // second layer is empty. Size: from min(10, 20) to 209 is 200 points of 8 bits, 200 bytes.
        strings.layers = {{sampleSplit(allNotes, softVelocity, "str.wav", "/s/str\\", "Mono", "8",
                                       "Alternate", "10", "20", "209", "-12")},
                          {}};
        // The noise split has no sample name, path or points; only notes, velocities, algorithm
        // and volume are set.
        InstrumentSummarySplit noise;
        noise.startNote = "36";
        noise.endNote = "36";
        noise.minVel = "1";
        noise.maxVel = "127";
        noise.algorithm = "Noise";
        noise.mixerVolume = "-20";
        kick.layers = {{noise}};
        // Velocities 1..100 and 90..127 overlap; the larger split, 0..149 at 16 bits, gives the
        // pad's 300 bytes.
        pad.layers = {{sampleSplit(allNotes, lowerVelocity, "str.wav", "/s/str", "Mono", "16", "Forward", "0",
                                   "0", "99", "0"),
                       sampleSplit(allNotes, upperVelocity, "str.wav", "/s/str", "Mono", "16", "Forward", "0",
                                   "0", "149", "0")}};

        // Each entry's source is its own address, so the four are told apart.
        pianoEntry = entryFor(&pianoEntry, "Piano", 0, 0, 0);
        stringsEntry = entryFor(&stringsEntry, "Strings Ensemble Section Large A", 1, 5, 2);
        stringsEntry.secondName = "Ensemble";
        kickEntry = entryFor(&kickEntry, "Kick", 1, 0, 0);
        kickEntry.drum = true;
        kickEntry.key = 36;
        padEntry = entryFor(&padEntry, "Pad", 1, 5, 0);

        add(pianoEntry, piano);
        add(stringsEntry, strings);
        add(kickEntry, kick);
        add(padEntry, pad);
    }

    // A failing ASSERT_EQ here returns only from add, so SetUp goes on adding the remaining
    // instruments.
    void add(const RecordedEntry& entry, const InstrumentSummary& document) {
        table.setDocument(&document);
        ASSERT_EQ(table.addInstrument(&entry, false), 0);
    }

    DirectoryList instrumentDirectories;
    InstrumentSummary piano, strings, kick, pad;
    RecordedEntry pianoEntry, stringsEntry, kickEntry, padEntry;
    CompilationRecord table;
};

} // namespace vtb::test

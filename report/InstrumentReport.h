#pragma once
// The instrument report "_ins.txt": every recorded instrument with its layers, the samples or
// algorithms of its splits and their key and velocity ranges, and the holes and overlaps of its
// key/velocity coverage.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb {

class DirectoryList;
class CompilationRecord;

// Which (note, velocity) cells the splits of one instrument cover, and how often.
class SplitCoverage {
  public:
    SplitCoverage() { reset(); }

    void reset();
    // Covers the rectangle of notes startNote..endNote and velocities minVel..maxVel (each pair taken in
    // either order; values outside 0..127 are clamped).
    void addSplit(int startNote, int endNote, int minVel, int maxVel);

    // "Missing split definition for note:" with the uncovered notes 1..127, or "" when all are covered.
    [[nodiscard]] std::string missingSplits() const;
    // "Missing velocity split definition for note:" with the velocity holes of every covered note.
    [[nodiscard]] std::string missingVelocities() const;
    // "Overlapping velocity split definition for note:" with the velocities covered more than once.
    [[nodiscard]] std::string overlappingVelocities() const;

  private:
    struct Gap {
        int firstNote;
        int lastNote;
        int low;
        int high;
    };
    static void recordGap(std::vector<Gap>& gaps, int note, int low, int high);
    [[nodiscard]] static std::string describeGaps(const char* heading, const std::vector<Gap>& gaps);

    // Velocities 0..127 as the bits of two words.
    struct VelocitySet {
        std::array<std::uint64_t, 2> words{};
    };
    struct NoteCoverage {
        // Velocities covered at least once, and more than once.
        VelocitySet covered;
        VelocitySet overlapped;
        int splits;
        int lowest;
        int highest;
    };
    std::array<NoteCoverage, 128> notes_;
};

// The text of the instrument report for `base` (the bank's output base).
[[nodiscard]] std::string composeInstrumentReport(const CompilationRecord& record, const std::string& base,
                                                  const DirectoryList& instrumentDirectories);

// Replaces base + "_ins.txt" with the instrument report. False when the file could not be written.
bool writeInstrumentReport(const CompilationRecord& record, const std::string& base,
                           const DirectoryList& instrumentDirectories);

} // namespace vtb

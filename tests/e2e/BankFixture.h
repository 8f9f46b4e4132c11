#pragma once
// Builds a small bank on disk (bank file, instruments, drumsets and WAV files) in a scratch directory,
// compiles it through the compile service and reads the results back.
//
// Layout of a bank made here:
//   <scratch>/bank.vtb           the bank; every output is named <scratch>/bank + suffix
//   <scratch>/inst/<Name>.vti    instruments
//   <scratch>/drums/<Name>.vtd   drumsets, with their drum instruments beside them
//   <scratch>/smp/<file>.wav     samples, named by the splits as SamplePath "../smp"

#include "support/CrLf.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vtb::test {

struct SplitSetup {
    SplitSetup(int startNote, int endNote, std::string sample, std::string channel, int bits,
               std::string loopType, int loopStart, int loopEnd)
        : startNote(startNote), endNote(endNote), sample(std::move(sample)), channel(std::move(channel)),
          bits(bits), loopType(std::move(loopType)), loopStart(loopStart), loopEnd(loopEnd) {}

    int startNote = 1;
    int endNote = 127;
    std::string sample;
    std::string channel = "Mono";
    int bits = 16;
    std::string loopType = "One shot";
    int loopStart = 0;
    int loopEnd = 0;
    int sampleStart = 0;
    std::string sampleDirectory = "smp"; // beside the bank file
};

// One entry of the bank's InstrumentList or DrumsetList.
struct BankEntry {
    BankEntry(std::string name, std::string path, int program, int variation, std::string comment = "")
        : name(std::move(name)), path(std::move(path)), program(program), variation(variation),
          comment(std::move(comment)) {}

    std::string name;
    std::string path;
    int program = 0;
    int variation = 0;
    std::string comment;
};

struct DrumEntry {
    std::string name;
    int key = 0;
    std::string group;
};

inline const std::string standardSettings = "Relocatable=\"0\" Encryption=\"0\" StartAddress=\"80000\"";

class BankFixture : public ::testing::Test {
  protected:
    // Mono or interleaved 16-bit frames, in <scratch>/<directory>/<file>.
    void writeWav16(const std::string& file, const std::vector<std::int16_t>& samples, int channels = 1,
                    const std::string& directory = "smp") const;
    // 24-bit mono frames (the low 24 bits of each value).
    void writeWav24(const std::string& file, const std::vector<std::int32_t>& samples) const;
    // Unsigned 8-bit mono frames, stored as given.
    void writeWav8(const std::string& file, const std::vector<std::uint8_t>& bytes) const;

    // An instrument of one layer holding the given splits (and this insert-effect rack), in
    // <scratch>/<directory>/<name>.vti.
    void writeInstrument(const std::string& directory, const std::string& name,
                         const std::vector<SplitSetup>& splits,
                         const std::string& rack = "<FXRack Configuration=\"Off\"/>") const;
    void writeDrumset(const std::string& name, const std::vector<DrumEntry>& drums,
                      const std::vector<std::string>& groups) const;
    // `settings` replaces the compile settings after the target (relocation, encryption, separate
    // binaries; "SeparateBinaries" is absent, that is 0, unless the settings give it; "TargetMemory" is
    // "Standard" and "EndAddressFlag" 0 unless they give them).
    void writeBank(const std::string& target, const std::vector<BankEntry>& instruments,
                   const std::vector<BankEntry>& drumsets = {},
                   const std::string& settings = standardSettings) const;

    [[nodiscard]] bool compile() const;

    // Output and report names.
    [[nodiscard]] std::string bankPath() const { return scratch.file("bank.vtb"); }
    [[nodiscard]] std::string base() const { return scratch.file("bank"); }
    [[nodiscard]] std::string sampleDirectory() const { return scratch.file("smp"); }
    [[nodiscard]] std::string output(const std::string& suffix) const {
        return scratch.read("bank" + suffix);
    }
    [[nodiscard]] bool outputExists(const std::string& suffix) const;

    // The words of bank.bin.
    [[nodiscard]] std::vector<std::uint16_t> binaryWords() const;

    ScratchDirectory scratch;
};

constexpr std::uint32_t bankStart = 0x80000;

} // namespace vtb::test

// A bank naming an instrument that exists only as a legacy ".sbi" file: the compilation imports it,
// leaves the imported VTI file beside it and builds the bank from it.

#include "BankFixture.h"

#include "support/LegacyInstrumentBytes.h"
#include "support/SmpFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vtb::test {
namespace {

class LegacyInstrumentBankTest : public BankFixture {};

TEST_F(LegacyInstrumentBankTest, BankNamingAnSbiInstrumentBuilds) {
    // One "Sample" split over every key (definition at word 0, its area at word 3) playing TONE.wav,
    // which lies beside the legacy file.
    scratch.write("inst/Legacy.sbi", legacyInstrument(legacySampleEntry("TONE", "wav", 0), "",
                                                      join({definition(0, 127, 3, true), sampleArea()})));
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 64; ++i)
        tone.push_back(static_cast<std::int16_t>(50 * i));
    writeWav16("TONE.wav", tone, 1, "inst");
    writeBank("SNDB", {{"Legacy", "inst", 0, 0}});

    ASSERT_TRUE(compile());
    const std::string vti = scratch.read("inst/Legacy.VTI");
    EXPECT_NE(vti.find("SampleName=\"TONE.wav\""), std::string::npos) << vti;
    EXPECT_TRUE(outputExists(".bin"));
    EXPECT_FALSE(binaryWords().empty());

    // A second compilation reads the VTI file and leaves it as it is.
    ASSERT_TRUE(compile());
    EXPECT_EQ(scratch.read("inst/Legacy.VTI"), vti);
}

// A ".SMP" sample that claims more samples than it holds is not converted: the log says why, and no VTI
// file is saved, so that once the sample is repaired the next compilation imports and builds the bank.
TEST_F(LegacyInstrumentBankTest, SmpSampleThatClaimsMoreThanItHoldsIsExplainedInTheLog) {
    scratch.write("inst/Legacy.sbi", legacyInstrument(legacySampleEntry("VOICE", "SMP", 0), "",
                                                      join({definition(0, 127, 3, true), sampleArea()})));
    const std::string smp = smpFile(0, 0, 0, 60, 44100); // three samples
    std::string overclaiming = smp;
    overclaiming[112] = 40; // claims 40 samples
    scratch.write("inst/VOICE.SMP", overclaiming);
    writeBank("SNDB", {{"Legacy", "inst", 0, 0}});

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_FALSE(compile());
        const std::string expected = "'" + scratch.file("inst/VOICE.SMP") +
                                     "' - Sample file of instrument '" + scratch.file("inst/Legacy") +
                                     "' cannot be read: it claims 40 samples but holds 3";
        EXPECT_NE(output(".log").find(expected), std::string::npos) << output(".log");
        EXPECT_FALSE(std::filesystem::exists(scratch.file("inst/Legacy.VTI")));
        EXPECT_FALSE(std::filesystem::exists(scratch.file("inst/VOICE.wav")));
    }

    scratch.write("inst/VOICE.SMP", smp);
    ASSERT_TRUE(compile()) << output(".log");
    EXPECT_NE(scratch.read("inst/Legacy.VTI").find("SampleName=\"VOICE.wav\""), std::string::npos);
}

} // namespace
} // namespace vtb::test

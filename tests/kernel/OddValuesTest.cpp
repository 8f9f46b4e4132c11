// Attribute texts that are not what a document should hold must never crash the compiler or leave it
// with words it cannot write; every rule is fed every odd value in every format.

#include "FakeInstrument.h"

#include "kernel/InstrumentCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

using test::FakeDocument;

// Feeds every odd text in kOddValues to every listed attribute of a one-split instrument, across
// six target formats and both algorithms, and then writes the instrument. Each format and
// algorithm gets a fresh compiler and fake document. For each value, every element attribute is
// applied at four sub-indices, with SegmentNb given the same text, followed by the instrument,
// layer and layer-table attributes. Nothing is reset between values, so each write sees whatever
// the earlier values left behind. The test checks that the write returns a positive size, and the
// same size whether it is called with false or true.
struct Target {
    const char* element;
    std::vector<const char*> attributes;
};

// An empty element name addresses the split's own attributes; the other names are elements inside
// the split.
const std::vector<Target> kSplitTargets{
    {"", {"StartNote", "EndNote", "MinVel", "MaxVel", "RealTimeGroup"}},
    {"Wave",
     {"SampleName", "SamplePath", "SampleRate", "UnityNote", "Channel", "Bits", "Delay", "SampleStart",
      "LegatoStartOffset", "LoopType", "LoopStart", "LoopEnd", "LoopTuning", "CoarseTune", "FineTune",
      "KbdType", "Env3Amount", "LFO1Amount"}},
    {"OscAmp", {"Amplitude", "KbdTable", "VelOffset", "VelSlope", "MinVelModX", "MinVelModY", "VelCurve"}},
    {"Filter",
     {"FilterType", "FilterSlope", "SoftClipping", "Frequency", "KbdTable", "Env2Amount", "LFO2Amount",
      "FreqOffset", "Resonance", "FreqVelOffset", "ResoMaxVelModY", "FreqMaxVelModX"}},
    {"Amplifier", {"Volume", "KbdTable", "LFO2Amount", "VelSlope", "MaxVelModY"}},
    {"Mixer", {"Volume", "Pan", "FxSend"}},
    {"Envelope1", {"SustainPoint", "LoopStart", "VelScaling", "KbdTable", "Level", "Rate"}},
    {"LFO2", {"Waveform", "Frequency", "Delay", "Attack"}},
    {"FM_Waveform", {"Waveform"}},
    {"FM_Operator3",
     {"CoarseTune", "FineTune", "KbdType", "Env3Amount", "LFO1Amount", "Amplitude", "KbdTable", "Envelope",
      "LFO2Amount", "VelOffset", "VelSlope"}},
};

// The values cover empty and non-numeric text, negatives, values past double and int range, nan
// and the infinities, a number with trailing letters, and a word given where numbers are expected.
const std::vector<std::string> kOddValues{"",      "abc",  "-1",         "1e308",       "-1e308",      "nan",
                                          "inf",   "-inf", "2147483647", "-2147483648", "99999999999", "0.5x",
                                          "Stereo"};

TEST(OddValues, EveryRuleInEveryFormat) {
    for (const char* format : {"SNDF", "SNDD", "SNDC", "SNDE", "SNDB", "SNDA"}) {
        for (const char* algorithm : {"Sample", "FM"}) {
            SCOPED_TRACE(std::string(format) + " " + algorithm);
            InstrumentCompiler compiler;
            FakeDocument document;
            ASSERT_TRUE(compiler.setTargetFormat(format));
            compiler.setDocument(&document);
            compiler.reset();
            compiler.addLayer(0);
            document.setSplit(0, 0, "Algorithm", algorithm);
            compiler.addSplit(0, 0, algorithm, 0, 127);
            for (const std::string& value : kOddValues) {
                for (const Target& target : kSplitTargets) {
                    for (const char* attribute : target.attributes) {
                        // Besides noIndex and two small indices, 1000000 lies far past any
                        // segment.
                        for (const int subIndex : {noIndex, 0, 2, 1000000}) {
                            document.set(0, 0, target.element, subIndex, attribute, value);
                            // SegmentNb takes the same odd text, so rules that read the segment
                            // count from the document see it too.
                            document.set(0, 0, target.element, noIndex, "SegmentNb", value);
                            (void)compiler.applyAttribute(target.element, 0, 0, subIndex, attribute, value);
                        }
                    }
                }
                // Instrument-wide attributes, addressed with layer and split noIndex; Trigger and
                // the table point follow at layer level.
                for (const char* attribute :
                     {"KeyOffEnvModulation", "NoLegato", "LegatoMode", "KillSameNote"})
                    (void)compiler.applyAttribute("", noIndex, noIndex, noIndex, attribute, value);
                (void)compiler.applyAttribute("", 0, noIndex, noIndex, "Trigger", value);
                (void)compiler.applyAttribute("KbdTable2", 0, noIndex, 0, "Value", value);
                document.set(0, noIndex, "KbdTable2", noIndex, "SegmentNb", value);
                document.set(0, noIndex, "KbdTable2", 0, "Key", value);
                // All four tables are forced into use and the split is marked dirty, so the odd
                // table data is in play when the instrument is written.
                compiler.splitSet(0)->keyboardTableUsed = {true, true, true, true};
                compiler.splitSet(0)->dirty = true;
                // The largest 24-bit base address.
                compiler.setBaseAddress(0xFFFFFF);
                const int size = compiler.writeInstrument(false);
                EXPECT_GT(size, 0);
                EXPECT_EQ(compiler.writeInstrument(true), size) << value;
            }
        }
    }
}

} // namespace
} // namespace vtb

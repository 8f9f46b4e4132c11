#pragma once
// The content of a new instrument: for each element the attributes it is created with, in the order they
// are written, and the order of the elements that make up a new split. Values that depend on the
// instrument (the target format, the target sample rate) are filled in by InstrumentDocument.

#include "platform/Version.h"

#include <array>
#include <span>
#include <string_view>

namespace vtb {

struct AttributeDefault {
    const char* name;
    const char* value;
};

// clang-format off
// name                                   value
inline constexpr std::array<AttributeDefault, 18> rootDefaults{{
    {"Version",                              "2.03"},
    {"EditorVersion",                        versionText},
    {"Path",                                 ""},
    {"TargetFormat",                         ""}, // the compiler's target when one is linked
    {"TargetSampleRate",                     "48000"},
    {"NoLegato",                             "0"},
    {"LegatoMode",                           "Synthesizer"},
    {"AcousticLegatoTransitionSmoothness",   "6"},
    {"KillSameNote",                         "1"},
    {"KeyOffEnvModulation",                  "1"},
    {"LegacyVelocity",                       "1"}, // "0" for an SNDF target
    {"Size",                                 "N/A"},
    {"Type",                                 ""},
    {"Style",                                ""},
    {"Comment",                              ""},
    {"PublicComment",                        ""},
    {"CurrentLayer",                         "-3"},
    {"CurrentSplit",                         "-3"},
}};

inline constexpr std::array<AttributeDefault, 6> layerDefaults{{
    {"Trigger",              "Note on"},
    {"Listen",               "1"},
    {"KeyOffVolModulation",  "1"},
    {"KeyOffSplitSelection", "Note off velocity"},
    {"KeyOffIgnored",        "0"},
    {"AutoSampleVarGroup",   "Off"},
}};

// "Algorithm", "StartNote" and "EndNote" come first and are given by the caller.
inline constexpr std::array<AttributeDefault, 4> splitDefaults{{
    {"MinVel",        "1"},
    {"MaxVel",        "127"},
    {"RealTimeGroup", "Off"},
    {"Selected",      "1"},
}};

inline constexpr std::array<AttributeDefault, 18> waveDefaults{{
    {"SampleName",        ""},
    {"SamplePath",        ""},
    {"SampleRate",        "48000"}, // the root's "TargetSampleRate"
    {"UnityNote",         "60"},
    {"Channel",           "Mono"},
    {"Bits",              "16"},
    {"Delay",             "0"},
    {"SampleStart",       "0"},
    {"LegatoStartOffset", "40"},
    {"LoopType",          "Forward"},
    {"LoopStart",         "1"},
    {"LoopEnd",           "2"},
    {"LoopTuning",        "0"},
    {"CoarseTune",        "0"},
    {"FineTune",          "0"},
    {"KbdType",           "Standard"},
    {"Env3Amount",        "0"},
    {"LFO1Amount",        "0"},
}};

inline constexpr std::array<AttributeDefault, 10> oscAmpDefaults{{
    {"Amplitude",   "-5.17"},
    {"KbdTable",    "Off"},
    {"VelOffset",   "128"},
    {"VelSlope",    "0"},
    {"VelModAutoX", "1"},
    {"MinVelModX",  "1"},
    {"MaxVelModX",  "127"},
    {"MinVelModY",  "0"},
    {"MaxVelModY",  "0"},
    {"VelCurve",    "Straight"},
}};

inline constexpr std::array<AttributeDefault, 25> filterDefaults{{
    {"FilterType",      "Low pass"},
    {"FilterSlope",     "12 dB"}, // "24 dB" for a "Sample" split of an SNDF instrument
    {"SoftClipping",    "0"},
    {"Frequency",       "1"},
    {"Resonance",       "0"},
    {"KbdTable",        "Off"},
    {"Env2Amount",      "0"},
    {"LFO2Amount",      "0"},
    {"FreqOffset",      "0"},
    {"FreqVelOffset",   "128"},
    {"FreqVelSlope",    "0"},
    {"FreqVelModAutoX", "1"},
    {"FreqMinVelModX",  "1"},
    {"FreqMaxVelModX",  "127"},
    {"FreqMinVelModY",  "1"},
    {"FreqMaxVelModY",  "1"},
    {"FreqVelCurve",    "Straight"},
    {"ResoVelOffset",   "128"},
    {"ResoVelSlope",    "0"},
    {"ResoVelModAutoX", "1"},
    {"ResoMinVelModX",  "1"},
    {"ResoMaxVelModX",  "127"},
    {"ResoMinVelModY",  "1"},
    {"ResoMaxVelModY",  "1"},
    {"ResoVelCurve",    "Straight"},
}};

inline constexpr std::array<AttributeDefault, 11> amplifierDefaults{{
    {"Volume",      "0"},
    {"KbdTable",    "Off"},
    {"LFO2Amount",  "0"},
    {"VelOffset",   "0"},
    {"VelSlope",    "1"},
    {"VelModAutoX", "1"},
    {"MinVelModX",  "1"},
    {"MaxVelModX",  "127"},
    {"MinVelModY",  "-96"},
    {"MaxVelModY",  "0"},
    {"VelCurve",    "Straight"},
}};

inline constexpr std::array<AttributeDefault, 4> mixerDefaults{{
    {"Volume", "-6"},
    {"Pan",    "0"},
    {"AutoFx", "1"},
    {"FxSend", "-6"},
}};

inline constexpr std::array<AttributeDefault, 1> fmWaveformDefaults{{
    {"Waveform", "Sine"},
}};

inline constexpr std::array<AttributeDefault, 11> fmOperatorDefaults{{
    {"CoarseTune", "0"},
    {"FineTune",   "0"},
    {"KbdType",    "Standard"},
    {"Env3Amount", "0"},
    {"LFO1Amount", "0"},
    {"Amplitude",  "1"},
    {"KbdTable",   "Off"},
    {"Envelope",   "Off"},
    {"LFO2Amount", "0"},
    {"VelOffset",  "128"},
    {"VelSlope",   "0"},
}};

// "LoopEnd" is not written for a new envelope.
inline constexpr std::array<AttributeDefault, 5> envelopeDefaults{{
    {"SustainPoint",   "2"},
    {"LoopStart",      "-3"},
    {"VelScaling",     "0"},
    {"KbdTable",       "Off"},
    {"CurrentSegment", "0"},
}};

struct EnvelopeSegmentDefault {
    const char* level;
    const char* rate;
};

// Segment 0 holds the initial level, segment 1 is the attack.
inline constexpr std::array<EnvelopeSegmentDefault, 4> envelopeSegmentDefaults{{
    {"1", "1"},
    {"1", "0.99"},
    {"1", "0.99"},
    {"0", "0.9"},
}};

inline constexpr std::array<AttributeDefault, 4> lfoDefaults{{
    {"Waveform",  "Sine"},
    {"Frequency", "3"},
    {"Delay",     "0"},
    {"Attack",    "320"},
}};

// Keyboard tables and the tuning table; a new table holds the points (0, 0) and (127, 0).
inline constexpr std::array<AttributeDefault, 1> tableDefaults{{
    {"CurrentSegment", "0"},
}};

inline constexpr std::array<AttributeDefault, 1> autoSampleVarGroupDefaults{{
    {"Mode", "Random"},
}};

inline constexpr std::array<AttributeDefault, 1> fxRackDefaults{{
    {"Configuration", "Off"},
}};

// clang-format on

// The elements of a new split by algorithm, in the order they are created.
inline constexpr std::array<const char*, 4> sampleSourceElements{"Wave", "OscAmp", "Filter", "Amplifier"};
inline constexpr std::array<const char*, 4> noiseSourceElements{"Noise", "OscAmp", "Filter", "Amplifier"};
inline constexpr std::array<const char*, 5> fmSourceElements{"FM_Waveform", "FM_Operator1", "FM_Operator2",
                                                             "FM_Operator3", "FM_Operator4"};
inline constexpr std::array<const char*, 6> signalChainElements{"Mixer",     "Envelope1", "Envelope2",
                                                                "Envelope3", "LFO1",      "LFO2"};

// The attributes a new element with this tag is created with; empty for tags without attributes
// ("Noise", "AutoSampleVariation") and for tags that are not created with defaults.
[[nodiscard]] std::span<const AttributeDefault> defaultAttributes(std::string_view tag);

} // namespace vtb

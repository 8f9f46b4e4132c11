#pragma once
// Instrument documents written for the loading tests.

#include <string>
#include <string_view>

namespace vtb::test {

// A split of `algorithm` over the keys, with the given child elements.
inline std::string splitXml(std::string_view algorithm, int startNote, int endNote,
                            std::string_view children) {
    return "<Split Algorithm=\"" + std::string(algorithm) + "\" StartNote=\"" + std::to_string(startNote) +
           "\" EndNote=\"" + std::to_string(endNote) +
           "\" MinVel=\"1\" MaxVel=\"127\" RealTimeGroup=\"Off\">" + std::string(children) + "</Split>";
}

inline std::string layerXml(std::string_view splits) {
    return "<Layer Trigger=\"Note on\" KeyOffVolModulation=\"0\" KeyOffSplitSelection=\"Note off velocity\" "
           "KeyOffIgnored=\"0\" AutoSampleVarGroup=\"Off\">" +
           std::string(splits) + "<KbdTable1/><KbdTable2/><KbdTable3/><KbdTable4/></Layer>";
}

// A whole instrument document of the current version with these layers (and this insert-effect rack).
inline std::string instrumentXml(std::string_view layers, std::string_view rootAttributes = "",
                                 std::string_view rack = "<FXRack Configuration=\"Off\"/>") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<instrument Version=\"2.03\" TargetFormat=\"SNDF\" "
           "TargetSampleRate=\"48000\" " +
           std::string(rootAttributes) + ">" + std::string(layers) + "<TuningTable/><AutoSampleVariation/>" +
           std::string(rack) + "</instrument>";
}

// A sample split playing `sampleName` from `samplePath`.
inline std::string sampleSplitXml(std::string_view samplePath, std::string_view sampleName, int startNote = 1,
                                  int endNote = 127) {
    return splitXml(
        "Sample", startNote, endNote,
        "<Wave SampleName=\"" + std::string(sampleName) + "\" SamplePath=\"" + std::string(samplePath) +
            "\" SampleRate=\"48000\" UnityNote=\"60\" Channel=\"Mono\" Bits=\"16\" SampleStart=\"0\" "
            "LoopType=\"Forward\" LoopStart=\"10\" LoopEnd=\"99\" CoarseTune=\"0\" FineTune=\"0\" "
            "KbdType=\"Fixed\" Env3Amount=\"0\" LFO1Amount=\"0\"/>"
            "<Mixer Volume=\"0\" Pan=\"0\" AutoFx=\"0\" FxSend=\"-96\"/>");
}

// An instrument of `layers` layers of `splits` splits each, one key per split, every split playing
// `sampleName` from `samplePath`.
inline std::string manySplitInstrument(int layers, int splits, std::string_view samplePath,
                                       std::string_view sampleName) {
    std::string layerElements;
    for (int layer = 0; layer < layers; ++layer) {
        std::string splitElements;
        for (int split = 0; split < splits; ++split)
            splitElements += sampleSplitXml(samplePath, sampleName, 1 + split % 127, 1 + split % 127);
        layerElements += layerXml(splitElements);
    }
    return instrumentXml(layerElements);
}

} // namespace vtb::test

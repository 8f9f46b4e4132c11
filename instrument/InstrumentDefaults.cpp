/*
 * Looks up the default attribute table of an element by its tag, exact names first and then
 * prefixes. This way "FM_Operator1" to "FM_Operator4", "Envelope1" to "Envelope3" and every
 * "KbdTable" tag each share one table. Any other tag gets an empty span, so new elements with it
 * get no attributes.
 */
#include "instrument/InstrumentDefaults.h"

namespace vtb {

std::span<const AttributeDefault> defaultAttributes(std::string_view tag) {
    if (tag == "instrument")
        return rootDefaults;
    if (tag == "Layer")
        return layerDefaults;
    if (tag == "Split")
        return splitDefaults;
    if (tag == "Wave")
        return waveDefaults;
    if (tag == "OscAmp")
        return oscAmpDefaults;
    if (tag == "Filter")
        return filterDefaults;
    if (tag == "Amplifier")
        return amplifierDefaults;
    if (tag == "Mixer")
        return mixerDefaults;
    if (tag == "FM_Waveform")
        return fmWaveformDefaults;
    if (tag.starts_with("FM_Operator"))
        return fmOperatorDefaults;
    if (tag.starts_with("Envelope"))
        return envelopeDefaults;
    if (tag == "LFO1" || tag == "LFO2")
        return lfoDefaults;
    if (tag.starts_with("KbdTable") || tag == "TuningTable")
        return tableDefaults;
    if (tag.starts_with("AutoSampleVarGroup"))
        return autoSampleVarGroupDefaults;
    if (tag == "FXRack")
        return fxRackDefaults;
    return {};
}

} // namespace vtb

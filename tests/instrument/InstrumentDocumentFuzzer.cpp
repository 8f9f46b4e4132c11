// Feeds arbitrary bytes through the instrument document: parse, load (with the upgrade of old versions),
// edits through every addressing mode, and writing the result back as text.

#include "instrument/InstrumentDocument.h"
#include "instrument/InstrumentFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input that does not parse or does not load ends the run early; every path returns 0.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pugi::xml_document parsed;
    std::string message;
    if (!vtb::parseInstrumentText(text, "fuzz.vti", parsed, message))
        return 0;

    vtb::InstrumentDocument document;
    if (document.loadDocument(std::move(parsed), "") != 0)
        return 0;
    const char* targets[] = {"SNDF", "SNDA", "Universal", "SNDD", "SNDB"};
    // The target is picked from the input size, so the format-dependent value rules below run
    // under several targets.
    document.setValue(-3, -3, "", -3, "TargetFormat", targets[size % 5]);
    // Selecting split 0 of layer 0 makes corrections to that split come back from setValue.
    document.selectSplit(0, 0);
    // These writes use every addressing mode: -1 for every layer or split, -2 for the selected
    // splits, and a fixed index. Their values hit the clamping rules: a 6 dB slope, a band pass, a
    // LoopStart beyond what SNDA keeps, rate 1 at segment 2, and a CurrentSegment past the last
    // segment.
    document.setValue(-1, -1, "Mixer", -3, "Volume", "-3");
    document.setValue(-1, -2, "Filter", -3, "FilterType", "Band pass");
    document.setValue(-1, -1, "Filter", -3, "FilterSlope", "6 dB");
    document.setValue(0, -1, "Wave", -3, "LoopStart", "300000.5");
    document.setValue(-1, -1, "Envelope1", 2, "Rate", "1");
    document.setValue(-1, -1, "Envelope2", -3, "CurrentSegment", "99");
    (void)document.getValue(0, 0, "Envelope1", -3, "SegmentNb");
    document.simplifyKeyboardTables();
    (void)document.addSplit("Sample", 0, static_cast<int>(size % 130), -3);
    (void)document.addLayer(static_cast<int>(size % 3));
    (void)document.removeSplit(0, 0);
    (void)document.removeLayer(1);
    (void)document.toXmlText();
    document.resetToDefault(false);
    return 0;
}

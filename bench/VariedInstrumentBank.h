#pragma once
// Writes a bank of instruments of varied shape into a directory: melodic instruments of one to three
// layers and 4 to 11 splits (mostly sample splits, some noise and FM ones) with envelopes of three to five
// segments and some loops, LFOs, filters with envelope and LFO depth, keyboard tables of two to six points
// and note-off layers, plus a drumset of one-split drum instruments. Each bank entry gets its own volume
// and each drum its own tuning, so the tuning records differ. The documents are built through the
// instrument document's editing operations, so they are complete. Shared by the instrument speed
// benchmark and the test that pins the soundbank of such a bank (tests/e2e/VariedBankImageTest.cpp):
// a change here changes that soundbank, whose hashes must then be taken again from a compiler known
// to be right.
//
// Layout: <root>/bank.vtb, <root>/instruments/I<n>.vti, <root>/drums/Kit.vtd with D<n>.vti beside it,
// <root>/samples/s<n>.wav (mono 16-bit, a forward loop over the second half).

#include "instrument/InstrumentDocument.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb::bench {

struct VariedBankShape {
    std::string format = "SNDF";
    int instruments = 128;
    int drumKeys = 61;
    int samples = 96;
    std::uint64_t sampleBytes = 2u << 20; // 16-bit WAV data in all
};

struct VariedBank {
    std::filesystem::path bankFile;
    std::vector<std::filesystem::path> sampleFiles;
    // Name and directory of every instrument, melodic ones first.
    std::vector<std::pair<std::string, std::string>> instruments;
    int splits = 0;
};

namespace varied {

inline void putU16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void putU32(std::string& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// A mono 16-bit 48 kHz WAV of pseudo-random frames with a "smpl" chunk: unity note and a forward loop
// over the second half.
inline void writeWav(const std::filesystem::path& file, std::uint32_t frames, int unityNote, int seed) {
    std::string data;
    data.reserve(static_cast<std::size_t>(frames) * 2);
    std::uint32_t noise = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        noise = noise * 1664525u + 1013904223u;
        putU16(data, (noise >> 16) & 0x3FFF);
    }
    std::string smpl;
    for (std::uint32_t value : {0u, 0u, 20833u, static_cast<std::uint32_t>(unityNote), 0u, 0u, 0u, 1u, 0u})
        putU32(smpl, value);
    for (std::uint32_t value : {0u, 0u, frames / 2, frames - 1, 0u, 0u})
        putU32(smpl, value);

    std::string header = "RIFF";
    putU32(header, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + smpl.size() + 8 + data.size()));
    header += "WAVEfmt ";
    putU32(header, 16);
    putU16(header, 1); // PCM
    putU16(header, 1); // mono
    putU32(header, 48000);
    putU32(header, 96000);
    putU16(header, 2);
    putU16(header, 16);
    header += "smpl";
    putU32(header, static_cast<std::uint32_t>(smpl.size()));
    header += smpl;
    header += "data";
    putU32(header, static_cast<std::uint32_t>(data.size()));
    std::ofstream out(file, std::ios::binary);
    out << header << data;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

struct SampleFile {
    std::string name;
    std::uint32_t frames = 0;
    int unityNote = 60;
};

inline std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline void appendPoint(pugi::xml_node element, const char* first, const std::string& firstValue,
                        const char* second, const std::string& secondValue) {
    pugi::xml_node point = element.append_child("Segment");
    point.append_attribute(first).set_value(firstValue.c_str());
    point.append_attribute(second).set_value(secondValue.c_str());
}

// Rewrites a table as `points` ascending points from key 0 to key 127.
inline void shapeTable(pugi::xml_node table, int points, int seed) {
    while (pugi::xml_node child = table.child("Segment"))
        table.remove_child(child);
    for (int point = 0; point < points; ++point) {
        const int key = point == points - 1 ? 127 : point * 127 / (points - 1);
        appendPoint(table, "Key", std::to_string(key), "Value", number(((seed + point * 37) % 101) / 100.0));
    }
}

// Gives an envelope `segments` document segments with varied levels and rates, a sustain point and, for
// some, a loop.
inline void shapeEnvelope(pugi::xml_node envelope, int segments, int seed) {
    while (pugi::xml_node child = envelope.child("Segment"))
        envelope.remove_child(child);
    for (int segment = 0; segment < segments; ++segment) {
        const double level = segment == segments - 1 ? 0.0 : ((seed + 13 * segment) % 64) / 63.0;
        appendPoint(envelope, "Level", number(level), "Rate", number(((seed + 7 * segment) % 100) / 100.0));
    }
    envelope.attribute("SustainPoint").set_value(std::to_string(segments - 2).c_str());
    envelope.attribute("LoopStart").set_value(seed % 3 == 0 && segments > 3 ? "1" : "-3");
}

// Splits and layers of melodic instrument i: 4 to 11 splits (960 over 128 instruments), 1 to 3 layers.
inline int splitsOf(int instrument) {
    return 4 + instrument % 8;
}
inline int layersOf(int instrument) {
    return 1 + instrument % 3;
}

inline void setSampleSplit(InstrumentDocument& document, int layer, int split, const SampleFile& sample,
                           int variant) {
    const auto set = [&](const char* attribute, const std::string& value) {
        (void)document.setValue(layer, split, "Wave", noIndex, attribute, value);
    };
    set("SampleName", sample.name);
    set("SamplePath", "../samples");
    set("UnityNote", std::to_string(sample.unityNote));
    set("LoopStart", std::to_string(sample.frames / 2));
    set("LoopEnd", std::to_string(sample.frames - 1));
    set("FineTune", number((variant - 8) * 3.5));
    set("KbdType", variant % 4 == 0 ? "Kbd table 1" : "Standard");
    set("LFO1Amount", number(variant % 3));
    set("Env3Amount", variant % 5 == 0 ? "0.3" : "0");
}

inline void setSignalChain(InstrumentDocument& document, int layer, int split, bool fm, int variant, int seed) {
    const auto set = [&](const char* element, const char* attribute, const std::string& value) {
        (void)document.setValue(layer, split, element, noIndex, attribute, value);
    };
    if (fm) {
        set("FM_Operator1", "Envelope", "1");
        set("FM_Operator2", "Envelope", "2");
        set("FM_Operator2", "Amplitude", "0.5");
        set("FM_Operator3", "Envelope", "3");
        set("FM_Operator3", "LFO2Amount", "0.2");
    } else {
        set("Filter", "FilterType", variant % 3 == 0 ? "High pass" : "Low pass");
        set("Filter", "Frequency", number(0.2 + variant * 0.05));
        set("Filter", "Resonance", number(variant * 0.04));
        set("Filter", "KbdTable", variant % 2 == 0 ? "2" : "Off");
        set("Filter", "Env2Amount", variant % 3 == 1 ? "0.5" : "0");
        set("Filter", "LFO2Amount", variant % 4 == 1 ? "0.25" : "0");
        set("Amplifier", "KbdTable", variant % 5 == 2 ? "3" : "Off");
        set("Amplifier", "LFO2Amount", variant % 6 == 3 ? "0.1" : "0");
        set("Amplifier", "VelCurve", variant % 2 == 0 ? "Straight" : "Convex2");
        set("OscAmp", "KbdTable", variant % 7 == 4 ? "4" : "Off");
    }
    set("Mixer", "Pan", number((variant - 8) / 8.0));
    set("Mixer", "Volume", number(-variant * 0.5));
    set("LFO1", "Frequency", number(1 + variant * 0.4));
    set("LFO2", "Waveform", variant % 2 == 0 ? "Saw up" : "Square");
    set("LFO2", "Delay", number(variant * 40));
    const pugi::xml_node node = document.split(layer, split);
    for (int envelope = 1; envelope <= 3; ++envelope) {
        const std::string name = "Envelope" + std::to_string(envelope);
        shapeEnvelope(node.child(name.c_str()), 4 + (variant + envelope) % 3, seed + envelope);
    }
    if (variant % 3 == 0)
        set("Envelope1", "KbdTable", "1");
}

// One instrument of `layers` layers sharing `splits` splits over the keyboard; drum instruments have sample
// splits only.
inline void writeInstrument(const std::filesystem::path& file, int seed, int layers, int splits,
                            const std::vector<SampleFile>& samples, const std::string& format, bool drum) {
    InstrumentDocument document;
    document.resetToDefault(false);
    (void)document.setValue(noIndex, noIndex, "", noIndex, "TargetFormat", format);
    for (int layer = 1; layer < layers; ++layer)
        document.addLayer(layer);
    int made = 0;
    for (int layer = 0; layer < layers; ++layer) {
        const int inLayer = splits / layers + (layer < splits % layers ? 1 : 0);
        const int width = 128 / inLayer;
        for (int split = 0; split < inLayer; ++split, ++made) {
            const int variant = (seed + made) % 16;
            const char* algorithm = drum || variant < 13 ? "Sample" : variant < 15 ? "Noise" : "FM";
            const int start = split * width;
            const int end = split == inLayer - 1 ? 127 : start + width - 1;
            const int index = document.addSplit(algorithm, layer, start, end);
            if (index < 0)
                throw std::runtime_error("cannot add a split to " + file.string());
            if (std::string_view(algorithm) == "Sample")
                setSampleSplit(document, layer, index,
                               samples[static_cast<std::size_t>(seed * 7 + made) % samples.size()], variant);
            setSignalChain(document, layer, index, std::string_view(algorithm) == "FM", variant, seed + 3 * made);
        }
        const pugi::xml_node layerNode = document.layer(layer);
        for (int table = 1; table <= 4; ++table) {
            const std::string name = "KbdTable" + std::to_string(table);
            shapeTable(layerNode.child(name.c_str()), 2 + (seed + table) % 5, seed + table);
        }
        if (layer == 1)
            (void)document.setValue(layer, noIndex, "", noIndex, "Trigger", "Note off");
    }
    if (seed % 5 == 1) {
        shapeTable(document.root().child("TuningTable"), 3, seed);
        (void)document.setValue(noIndex, noIndex, "TuningTable", 1, "Value", "0.25");
    }
    if (!document.saveInstrument(file.string(), false))
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace varied

// Writes the bank into `root` (which must exist); throws std::runtime_error when a file cannot be written.
inline VariedBank writeVariedBank(const std::filesystem::path& root, const VariedBankShape& shape) {
    namespace fs = std::filesystem;
    using namespace varied;
    VariedBank bank;
    fs::create_directories(root / "samples");
    fs::create_directories(root / "instruments");
    fs::create_directories(root / "drums");

    const std::uint64_t meanFrames =
        std::max<std::uint64_t>(64, shape.sampleBytes / 2 / static_cast<std::uint64_t>(std::max(shape.samples, 1)));
    std::vector<SampleFile> samples;
    for (int index = 0; index < shape.samples; ++index) {
        SampleFile sample;
        sample.name = "s" + std::to_string(index) + ".wav";
        sample.frames =
            static_cast<std::uint32_t>(meanFrames / 2 + meanFrames * static_cast<std::uint64_t>(index % 11) / 10);
        sample.unityNote = 36 + index % 60;
        const fs::path file = root / "samples" / sample.name;
        writeWav(file, sample.frames, sample.unityNote, index);
        bank.sampleFiles.push_back(file);
        samples.push_back(sample);
    }

    std::string list;
    for (int index = 0; index < shape.instruments; ++index) {
        const std::string name = "I" + std::to_string(index);
        writeInstrument(root / "instruments" / (name + ".vti"), index, layersOf(index), splitsOf(index), samples,
                        shape.format, false);
        bank.instruments.emplace_back(name, (root / "instruments").string());
        bank.splits += splitsOf(index);
        list += "    <Instrument Name=\"" + name + "\" Path=\"instruments\" Program=\"" + std::to_string(index % 128) +
                "\" Variation=\"" + std::to_string(index / 128) + "\" Active=\"1\" Volume=\"" +
                number(-(index % 7)) + "\" Size=\"\" Comment=\"\"/>\n";
    }

    std::string drums;
    for (int key = 0; key < shape.drumKeys; ++key) {
        const std::string name = "D" + std::to_string(key);
        writeInstrument(root / "drums" / (name + ".vti"), 1000 + key, 1, 1, samples, shape.format, true);
        bank.instruments.emplace_back(name, (root / "drums").string());
        ++bank.splits;
        drums += "    <Instrument Name=\"" + name + "\" Path=\".\" Active=\"1\" Key=\"" + std::to_string(35 + key) +
                 "\" Group=\"" + (key % 9 == 0 ? "Hat" : "") + "\" CoarseTune=\"" + std::to_string(key % 5 - 2) +
                 "\" FineTune=\"" + number(key % 3 * 10) + "\" Volume=\"" + number(-(key % 4)) + "\" Pan=\"" +
                 number((key % 5 - 2) / 4.0) + "\" Decay=\"0\" Fx=\"0\" Size=\"N/A\" Comment=\"\"/>\n";
    }
    std::ofstream(root / "drums" / "Kit.vtd")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drumset Version=\"1.02\" Size=\"N/A\">\n"
           "  <InstrumentList MultiSelection=\"0\">\n"
        << drums << "  </InstrumentList>\n  <Group><Order><Hat/></Order></Group>\n</drumset>\n";

    bank.bankFile = root / "bank.vtb";
    std::ofstream(bank.bankFile)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soundbank Version=\"1.05\" TargetFormat=\"" << shape.format
        << "\" TargetMemory=\"Standard\" InstrumentNames=\"1\" EndAddressFlag=\"0\" SeparateBinaries=\"0\">\n"
           "  <InstrumentList MultiSelection=\"0\">\n"
        << list
        << "  </InstrumentList>\n  <DrumsetList MultiSelection=\"0\">\n"
           "    <Instrument Name=\"Kit\" Path=\"drums\" Program=\"0\" Variation=\"0\" Active=\"1\" Volume=\"0\" "
           "Size=\"N/A\" Comment=\"\"/>\n  </DrumsetList>\n</soundbank>\n";
    if (!fs::exists(bank.bankFile))
        throw std::runtime_error("cannot write " + bank.bankFile.string());
    return bank;
}

} // namespace vtb::bench

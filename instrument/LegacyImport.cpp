#include "instrument/LegacyImport.h"

#include "instrument/AttributeElements.h"
#include "instrument/DocumentValues.h"
#include "instrument/InstrumentDocument.h"
#include "instrument/KeyboardTables.h"
#include "instrument/LegacyInstrumentFile.h"
#include "instrument/SampleLocations.h"
#include "instrument/TargetAdaptation.h"
#include "kernel/EnvelopeBlocks.h"
#include "kernel/InstrumentCompiler.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "sample/SampleMetadata.h"
#include "sample/SampleProperties.h"
#include "sample/SmpConversion.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vtb {
namespace {

constexpr int highestNote = 127;

// Legacy sample names are short DOS names; anything else (bytes above 127, control characters, path
// separators) would name a file outside the instrument's directories or break the document's text.
bool isPlainSampleName(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char character) {
        const auto code = static_cast<unsigned char>(character);
        return code >= 0x20 && code < 0x7F && character != '/' && character != '\\' && character != ':';
    });
}

// The path of the sample file: beside the legacy file, else in the extra directory; empty when it is
// in neither.
std::string findSample(const std::string& name, const std::string& directory,
                       const std::string& extraDirectory) {
    const std::string beside = findIgnoringCase(joinPath(directory, name));
    if (isFile(beside))
        return beside;
    if (!extraDirectory.empty() && extraDirectory != directory) {
        const std::string extra = findIgnoringCase(joinPath(extraDirectory, name));
        if (isFile(extra))
            return extra;
    }
    return {};
}

// Rate and unity note from the WAV file at `path`; the fallbacks when no audio reader accepts it.
void readSampleHeader(const std::string& path, LegacySampleEntry& entry) {
    const std::optional<SampleProperties> properties = readSampleProperties(path, false);
    if (!properties)
        return;
    entry.sampleRate = properties->sampleRate;
    const std::optional<SampleMetadata> metadata = readSampleMetadata(path);
    if (metadata && metadata->hasUnityNote && metadata->unityNote != 0)
        entry.unityNote = static_cast<int>(std::min<std::uint32_t>(metadata->unityNote, highestNote));
}

// Finds, converts and reads the sample files of the entries. False with `report.message` when one
// cannot be used; a ".smp" file that cannot be converted is only listed in `report.unusableSamples`.
bool locateSamples(std::vector<LegacySampleEntry>& samples, const std::string& file, bool strict,
                   const std::string& extraDirectory, LegacyImportReport& report) {
    const std::string directory = directoryHoldingFile(file);
    for (LegacySampleEntry& entry : samples) {
        if (!isPlainSampleName(entry.fileName)) {
            report.message = fmt::format(
                "'{}' - Legacy instrument names a sample file that is not a plain ASCII name", file);
            return false;
        }
        entry.directory = directory;
        const std::string found = findSample(entry.fileName, directory, extraDirectory);
        if (found.empty()) {
            if (strict) {
                report.message = fmt::format(
                    "'{}' - Sample file '{}' of the legacy instrument cannot be found", file, entry.fileName);
                return false;
            }
            continue;
        }
        entry.directory = parentDirectory(found);
        // The name as the host file system spells it, so that the split finds the file again.
        entry.fileName = fileName(found);
        std::string wav = found;
        if (hasExtension(found, ".smp")) {
            // The WAV file made beside it is what the split plays from now on (an earlier one is reused).
            if (SmpConversion conversion = convertSmpToWav(found); conversion.result == 0)
                report.unusableSamples.push_back({found, std::move(conversion.problem)});
            wav.replace(wav.size() - 3, 3, "wav");
        }
        readSampleHeader(wav, entry);
    }
    return true;
}

// A table clipped to the keys of its split, as the document's tables are clipped.
std::vector<LegacyKeyPoint> clipTable(const std::vector<LegacyKeyPoint>& points, int firstKey, int lastKey) {
    pugi::xml_document scratch;
    pugi::xml_node table = scratch.append_child("KbdTable");
    for (const LegacyKeyPoint& point : points)
        (void)appendTablePoint(table, point.key, std::to_string(point.value));
    clipTableToRange(table, firstKey, lastKey);
    std::vector<LegacyKeyPoint> clipped;
    for (pugi::xml_node point : table.children())
        clipped.push_back({point.attribute("Key").as_int(),
                           static_cast<int>(std::lround(point.attribute("Value").as_double()))});
    return clipped;
}

// Brings the number of children of `element` to `count`: the last ones removed, or copies of the last
// one appended (a "Segment" with the attributes `attributes` when there is none to copy).
void setChildCount(pugi::xml_node element, int count, std::initializer_list<const char*> attributes) {
    if (!element)
        return;
    int children = static_cast<int>(std::distance(element.children().begin(), element.children().end()));
    for (; children > count; --children)
        element.remove_child(element.last_child());
    for (; children < count; ++children) {
        if (element.last_child()) {
            element.append_copy(element.last_child());
            continue;
        }
        pugi::xml_node segment = element.append_child("Segment");
        for (const char* attribute : attributes)
            segment.append_attribute(attribute) = "0";
    }
}

// The points of a layer's keyboard tables as the compiler reads them back, each table read whole when a
// point of it is first asked for: reading the points one by one would walk the layer's splits for each.
class LayerTableReader {
  public:
    explicit LayerTableReader(InstrumentCompiler& compiler) : compiler_(compiler) {}

    // The points of `element` ("KbdTable1".."KbdTable4") of `layer`, or null for any other element.
    const std::vector<LayerTablePoint>* pointsOf(int layer, std::string_view element) {
        const auto found = std::find(layerTableElements.begin(), layerTableElements.end(), element);
        if (layer < 0 || found == layerTableElements.end())
            return nullptr;
        const auto number = static_cast<std::size_t>(found - layerTableElements.begin());
        if (layer != layer_) {
            layer_ = layer;
            read_ = {};
        }
        if (!read_[number]) {
            tables_[number] = compiler_.readLayerTable(layer, static_cast<int>(number) + 1);
            read_[number] = true;
        }
        return &tables_[number];
    }

    // A point's "Key" or "Value"; empty past the table's last point, as the compiler reads it.
    static std::string text(const std::vector<LayerTablePoint>& points, int index,
                            std::string_view attribute) {
        if (index < 0 || index >= static_cast<int>(points.size()))
            return {};
        const LayerTablePoint& point = points[static_cast<std::size_t>(index)];
        return attribute == "Key" ? point.key : point.value;
    }

  private:
    InstrumentCompiler& compiler_;
    int layer_ = noIndex;
    std::array<bool, keyboardTableCount> read_{};
    std::array<std::vector<LayerTablePoint>, keyboardTableCount> tables_;
};

// The document's layers, splits, envelope segments and table points made to match the compiler's; every
// attribute is then set as the compiler's blocks give it.
void rebuildDocument(InstrumentDocument& document, InstrumentCompiler& compiler) {
    document.resetToDefault(false);
    for (int layer = 0; layer < compiler.layerCount(); ++layer) {
        if (document.layerCount() < layer + 1)
            (void)document.addLayer(layer);
        std::array<int, keyboardTableCount> tablePoints{};
        for (int split = 0; split < compiler.splitCount(layer); ++split) {
            // Placeholder keys in split order (notes start at 1); the real range is read back below.
            (void)document.addSplit(compiler.readAttribute(layer, split, "", noIndex, "Algorithm"), layer,
                                    split + 1, split + 1);
            const pugi::xml_node splitNode = document.split(layer, split);
            for (int envelope = 1; envelope <= 3; ++envelope)
                setChildCount(splitNode.child(fmt::format("Envelope{}", envelope).c_str()),
                              compiler.envelopeSegmentCount(layer, split, envelope), {"Level", "Rate"});
            SplitParameterSet& set = *compiler.splitSet(compiler.globalSplitIndex(layer, split));
            for (int table = 0; table < keyboardTableCount; ++table)
                if (const auto* block = dynamic_cast<const Kbd*>(set.block(fmt::format("Kbd({})", table))))
                    tablePoints[static_cast<std::size_t>(table)] += block->countBreakpoints();
        }
        for (int table = 0; table < keyboardTableCount; ++table)
            setChildCount(document.layer(layer).child(layerTableElements[static_cast<std::size_t>(table)]),
                          tablePoints[static_cast<std::size_t>(table)], {"Key", "Value"});
    }

    const pugi::xml_node rack = document.fxRack();
    LayerTableReader tables(compiler);
    forEachAttributeElement(document.root(), [&compiler, &tables, rack](pugi::xml_node node,
                                                                        const std::string& element, int layer,
                                                                        int split, int subIndex) {
        const bool inRack = rack && (node == rack || node.parent() == rack);
        const std::vector<LayerTablePoint>* table =
            split == noIndex && subIndex >= 0 ? tables.pointsOf(layer, element) : nullptr;
        for (pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            std::string text;
            if (table != nullptr && (name == "Key" || name == "Value"))
                text = LayerTableReader::text(*table, subIndex, name);
            else if (inRack)
                text = compiler.readFxAttribute(noIndex, element, subIndex, name);
            else
                text = compiler.readAttribute(layer, split, element, subIndex, name);
            attribute.set_value(text.c_str());
        }
    });
}

} // namespace

bool readLegacyFile(InstrumentCompiler& compiler, const std::string& file, bool strict,
                    const std::string& extraDirectory, LegacyFindings& findings, LegacyImportReport& report) {
    report = {};
    const std::optional<std::string> bytes =
        file.empty() || !isFile(file) ? std::nullopt : readWholeFile(file);
    if (!bytes) {
        report.message = fmt::format("'{}' - Legacy instrument file cannot be read", file);
        return false;
    }
    LegacyInstrumentFile content = parseLegacyInstrument(*bytes);
    if (!locateSamples(content.samples, file, strict, extraDirectory, report))
        return false;

    const TargetFormat format = hasExtension(file, ".sbi") ? TargetFormat::SNDB : TargetFormat::SNDA;
    compiler.reset();
    findings =
        decodeLegacyWords(compiler, format, content.words, content.samples, content.tableGroups, clipTable);
    if (findings.definitionsLeftOut > 0) {
        report.message =
            fmt::format("'{}' - Legacy instrument has splits that do not fit in {} layers of {} splits", file,
                        maximumLegacyLayers, maximumLegacySplitsPerLayer);
        return false;
    }
    return true;
}

bool importLegacyInstrument(InstrumentDocument& document, InstrumentCompiler& compiler,
                            TargetAdaptation& adaptation, const LegacyImportRequest& request,
                            LegacyImportReport& report) {
    LegacyFindings findings;
    if (!readLegacyFile(compiler, request.file, request.strict, request.extraDirectory, findings, report))
        return false;
    rebuildDocument(document, compiler);
    document.simplifyKeyboardTables();

    bool result = true;
    if (!resolveSamples(document, request.file, 0, request.extraDirectory) && request.strict) {
        report.message =
            fmt::format("'{}' - Not every sample file of the legacy instrument was found", request.file);
        result = false;
    }
    std::string target = request.target;
    if (target.empty())
        if (const std::optional<TargetFormat> format = compiler.targetFormat())
            target = targetFormatName(*format);
    adaptation.keepLegacyFindings(findings.differentFxSends, findings.fmWaveformReplaced,
                                  findings.smpConverted);
    (void)adaptation.adaptToTarget(document, target);
    // The adaptation works on the document; splits it deleted must leave the compiled structure too.
    if (adaptation.report().splitsDeleted)
        if (InstrumentCompilerLink* link = document.compiler())
            link->compileDocument(document);
    document.setModified(true);
    return result;
}

} // namespace vtb

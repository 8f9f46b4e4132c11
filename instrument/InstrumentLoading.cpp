/*
 * Loads a ".vti" file in a fixed order: parse it, refuse crowded layers, upgrade and take over the
 * tree, resolve sample paths, adapt to the target, then restore the saved selection. Any refusal
 * after parsing resets the document to a new instrument, while an empty or missing path returns
 * before the document is touched.
 */
#include "instrument/InstrumentLoading.h"

#include "instrument/DocumentValues.h"
#include "instrument/InstrumentFile.h"
#include "instrument/SampleLocations.h"
#include "platform/FileQueries.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace vtb {
namespace {

// With true, a linked compiler is told of the new instrument as well; the document is then marked
// unmodified.
void resetAfterFailure(InstrumentDocument& document) {
    document.resetToDefault(true);
    document.setModified(false);
}

// The first layer of the file's root that holds more splits than a layer can, and how many it holds.
struct CrowdedLayer {
    int number = 0; // counted from 1
    int splits = 0;
};

std::optional<CrowdedLayer> crowdedLayer(pugi::xml_node element) {
    int number = 0;
    // Counts "Layer" and "Split" children by tag before any upgrade, so the layer number is its
    // position in the file; 128 splits or more are refused.
    for (pugi::xml_node layer = element.child("Layer"); layer; layer = layer.next_sibling("Layer")) {
        ++number;
        int splits = 0;
        for (pugi::xml_node split = layer.child("Split"); split; split = split.next_sibling("Split"))
            ++splits;
        if (splits > InstrumentDocument::maximumSplitsPerLayer)
            return CrowdedLayer{number, splits};
    }
    return std::nullopt;
}

} // namespace

bool loadInstrument(InstrumentDocument& document, const std::string& file, std::string_view target,
                    std::string& message) {
    message.clear();
    if (file.empty() || !isFile(file)) {
        message = "Cannot read instrument file " + file;
        return false;
    }
    pugi::xml_document parsed;
    if (!parseInstrumentFile(file, parsed, message)) {
        resetAfterFailure(document);
        return false;
    }
    const pugi::xml_node element = parsed.document_element();
    if (const std::optional<CrowdedLayer> crowded = crowdedLayer(element)) {
        message = fmt::format("Instrument file {} has {} splits in layer {}; a layer holds at most {}", file,
                              crowded->splits, crowded->number, InstrumentDocument::maximumSplitsPerLayer);
        resetAfterFailure(document);
        return false;
    }
    std::string targetFormat(target);
    // Both texts are read from `parsed` here because loadDocument takes over its tree below.
    if (targetFormat == ownTargetFormat)
        targetFormat = attributeText(element, "TargetFormat");
    const std::string version = attributeText(element, "Version");
    if (document.loadDocument(std::move(parsed), targetFormat) != 0) {
        message = "Instrument file " + file + " has a version that cannot be read (\"" + version + "\")";
        resetAfterFailure(document);
        return false;
    }

    const bool samplesFound = resolveSamples(document, file, 0, "");
    InstrumentCompilerLink* compiler = document.compiler();
    // The compiler's format is used only when the caller named none and the file's own format is
    // empty.
    if (targetFormat.empty() && compiler)
        targetFormat = compiler->targetFormat();
    bool adapted = true;
    if (InstrumentAdaptation* adaptation = document.adaptation()) {
        adapted = adaptation->adaptToTarget(document, targetFormat);
        if (adaptation->removedLayersOrSplits() && compiler)
            document.recompile();
    }
    // A load counts as modified when the adaptation changed something the designer must know
    // about, or when not every sample was found.
    document.setModified(!(adapted && samplesFound));

    const pugi::xml_node root = document.root();
    document.selectSplit(attributeInteger(root, "CurrentLayer"), attributeInteger(root, "CurrentSplit"));
    return true;
}

} // namespace vtb

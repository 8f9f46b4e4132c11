#include "instrument/InstrumentLoading.h"

#include "instrument/DocumentValues.h"
#include "instrument/InstrumentFile.h"
#include "instrument/SampleLocations.h"
#include "platform/FileQueries.h"

namespace vtb {
namespace {

void resetAfterFailure(InstrumentDocument& document) {
    document.resetToDefault(true);
    document.setModified(false);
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
    std::string targetFormat(target);
    if (targetFormat == ownTargetFormat)
        targetFormat = attributeText(element, "TargetFormat");
    const std::string version = attributeText(element, "Version");
    if (document.loadDocument(element, targetFormat) != 0) {
        message = "Instrument file " + file + " has a version that cannot be read (\"" + version + "\")";
        resetAfterFailure(document);
        return false;
    }

    const bool samplesFound = resolveSamples(document, file, 0, "");
    InstrumentCompilerLink* compiler = document.compiler();
    if (targetFormat.empty() && compiler)
        targetFormat = compiler->targetFormat();
    bool adapted = true;
    if (InstrumentAdaptation* adaptation = document.adaptation()) {
        adapted = adaptation->adaptToTarget(document, targetFormat);
        if (adaptation->removedLayersOrSplits() && compiler)
            compiler->compileDocument(document);
    }
    document.setModified(!(adapted && samplesFound));

    const pugi::xml_node root = document.root();
    document.selectSplit(attributeInteger(root, "CurrentLayer"), attributeInteger(root, "CurrentSplit"));
    return true;
}

} // namespace vtb

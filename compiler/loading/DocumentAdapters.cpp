#include "compiler/loading/DocumentAdapters.h"

#include "instrument/DocumentValues.h"
#include "instrument/TargetAdaptation.h"
#include "kernel/InstrumentCompiler.h"
#include "kernel/TargetFormat.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"
#include "sample/LoopProcessing.h"
#include "sample/SamplePool.h"

#include <algorithm>
#include <cmath>

namespace vtb {
namespace {

std::string rootValue(const InstrumentDocument& document, std::string_view attribute) {
    return document.getValue(noIndex, noIndex, "", noIndex, attribute);
}

// Every attribute of `node` through the compiler, as attributes of `element` (child `subIndex` of it).
void replayAttributes(InstrumentCompiler& compiler, pugi::xml_node node, std::string_view element, int layer,
                      int split, int subIndex) {
    for (pugi::xml_attribute attribute : node.attributes())
        (void)compiler.applyAttribute(element, layer, split, subIndex, attribute.name(), attribute.value());
}

// An element's own attributes, then those of its children (envelope segments, table points, groups) by
// their index.
void replayElement(InstrumentCompiler& compiler, pugi::xml_node node, int layer, int split) {
    const std::string_view element = node.name();
    replayAttributes(compiler, node, element, layer, split, noIndex);
    int index = 0;
    for (pugi::xml_node child = elementChild(node, 0); child; child = nextElement(child), ++index)
        replayAttributes(compiler, child, element, layer, split, index);
}

// The active effect of rack slot `slot`: the slot's first child element (empty when there is none).
pugi::xml_node slotEffect(const InstrumentDocument& document, int slot) {
    return elementChild(elementChild(document.fxRack(), slot), 0);
}

// The rack's own attributes, then every slot's active effect in rack order. No slot attribute sets the
// routing (the configuration alone does), so the order is the document's. An effect type the compiler
// does not know is passed on all the same: what becomes of it is the compiler's business.
void replayRack(InstrumentCompiler& compiler, const InstrumentDocument& document) {
    const pugi::xml_node rack = document.fxRack();
    for (pugi::xml_attribute attribute : rack.attributes())
        compiler.applyFxAttribute(noIndex, rack.name(), noIndex, attribute.name(), attribute.value());
    int slot = 0;
    for (pugi::xml_node slotNode = elementChild(rack, 0); slotNode;
         slotNode = nextElement(slotNode), ++slot) {
        const pugi::xml_node effect = elementChild(slotNode, 0);
        const std::string_view type = effect.name();
        for (pugi::xml_attribute attribute : effect.attributes())
            compiler.applyFxAttribute(slot, type, noIndex, attribute.name(), attribute.value());
        // Only the equalizer's children are parameters: its bands, addressed by position.
        if (type != "ParametricEQ")
            continue;
        int band = 0;
        for (pugi::xml_node bandNode = elementChild(effect, 0); bandNode;
             bandNode = nextElement(bandNode), ++band)
            for (pugi::xml_attribute attribute : bandNode.attributes())
                compiler.applyFxAttribute(slot, type, band, attribute.name(), attribute.value());
    }
}

} // namespace

std::string documentSampleFile(std::string_view documentDirectory, std::string_view directory,
                               std::string_view name) {
    const std::string_view folder = directory.empty() ? documentDirectory : directory;
    return findIgnoringCase(joinPath(resolveDocumentPath(documentDirectory, folder), name));
}

std::string documentDirectory(const InstrumentDocument& document, const std::string& loaded) {
    return loaded.empty() ? rootValue(document, "Path") : loaded;
}

// --- DocumentSource ------------------------------------------------------------------------------------

std::string DocumentSource::getValue(int layer, int split, std::string_view element, int subIndex,
                                     std::string_view attribute) const {
    return document_.getValue(layer, split, element, subIndex, attribute);
}

std::vector<std::string> DocumentSource::fxSlotTypes() const {
    std::vector<std::string> types;
    for (pugi::xml_node slot = elementChild(document_.fxRack(), 0); slot; slot = nextElement(slot))
        types.emplace_back(elementChild(slot, 0).name());
    return types;
}

std::string DocumentSource::fxValue(int slot, std::string_view attribute) const {
    return attributeText(slotEffect(document_, slot), attribute);
}

// --- DocumentSampleView --------------------------------------------------------------------------------

int DocumentSampleView::layerCount() const {
    return document_.layerCount();
}

int DocumentSampleView::splitCount(int layer) const {
    return document_.splitCount(layer);
}

std::string DocumentSampleView::splitAlgorithm(int layer, int split) const {
    return document_.getValue(layer, split, "", noIndex, "Algorithm");
}

std::string DocumentSampleView::waveValue(int layer, int split, std::string_view attribute) const {
    return document_.getValue(layer, split, "Wave", noIndex, attribute);
}

std::string DocumentSampleView::samplePath(int layer, int split) const {
    return documentSampleFile(documentDirectory(document_, loadedDirectory_),
                              waveValue(layer, split, "SamplePath"), waveValue(layer, split, "SampleName"));
}

double DocumentSampleView::highestPitchShift(int layer, int split) const {
    return splitTransposition(document_, layer, split);
}

// --- PoolLoopLink --------------------------------------------------------------------------------------

std::string PoolLoopLink::sampleFile(std::string_view samplePath, std::string_view sampleName) const {
    return documentSampleFile(documentDirectory(document_, loadedDirectory_), samplePath, sampleName);
}

std::int64_t MeasuredLengths::lengthOf(const std::string& file) {
    // Enough for the samples of many instruments; a bank with more starts over now and then.
    constexpr std::size_t largestMemory = 4096;
    const std::optional<FileStamp> stamp = fileStamp(file);
    if (!stamp)
        return vtb::wavLength(file);
    {
        const std::lock_guard lock(mutex_);
        if (const auto known = lengths_.find(file); known != lengths_.end() && known->second.stamp == *stamp)
            return known->second.length;
    }
    const std::int64_t length = vtb::wavLength(file);
    const std::lock_guard lock(mutex_);
    if (lengths_.size() >= largestMemory)
        lengths_.clear();
    lengths_[file] = MeasuredLength{*stamp, length};
    return length;
}

std::int64_t PoolLoopLink::wavLength(std::string_view samplePath, std::string_view sampleName) {
    return lengths_.lengthOf(sampleFile(samplePath, sampleName));
}

std::string PoolLoopLink::unwrapLoop(std::string_view samplePath, std::string_view sampleName, bool flip,
                                     std::int64_t loopStart, std::int64_t loopEnd) {
    return vtb::unwrapLoop(pool_.playBothLoopPoints, sampleFile(samplePath, sampleName), flip, loopStart, loopEnd);
}

std::string PoolLoopLink::extendLoop(std::string_view samplePath, std::string_view sampleName,
                                     std::int64_t loopStart, std::int64_t loopEnd) {
    return vtb::extendLoop(pool_.playBothLoopPoints, sampleFile(samplePath, sampleName), loopStart, loopEnd);
}

std::string PoolLoopLink::zeroPad(std::string_view samplePath, std::string_view sampleName, std::int64_t endFrame) {
    return vtb::zeroPad(sampleFile(samplePath, sampleName), endFrame);
}

// --- PoolSampleView ------------------------------------------------------------------------------------

int PoolSampleView::findSample(std::string_view path) const {
    const std::size_t separator = path.find_last_of("\\/");
    const std::string_view directory =
        separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
    const std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
    // The directory relative sample paths start from, as documentDirectory gives it.
    std::string_view base = loadedDirectory_;
    std::string rootPath;
    if (base.empty()) {
        rootPath = documentDirectory(document_, loadedDirectory_);
        base = rootPath;
    }
    const std::shared_lock reading = readingPool();
    // Enough for the samples of many instruments; a bank with more starts over now and then.
    constexpr std::size_t largestMemory = 4096;
    if (foundGeneration_ != pool_.generation() || found_.size() >= largestMemory || foundDirectory_ != base) {
        found_.clear();
        foundGeneration_ = pool_.generation();
        foundDirectory_.assign(base);
    }
    if (const auto known = found_.find(path); known != found_.end())
        return known->second;
    // The pool compares paths ignoring case, so the path as the document spells it finds the sample
    // that the host file system would name with other capitals: no look at the files is needed.
    const std::string_view folder = directory.empty() ? std::string_view(base) : directory;
    int index = pool_.findSample(joinPath(resolveDocumentPath(base, folder), name));
    if (index < 0)
        index = pool_.findSample(path);
    if (index >= 0)
        found_.emplace(std::string(path), index);
    return index;
}

int PoolSampleView::getSampleValue(int index, std::string_view key) const {
    const std::shared_lock reading = readingPool();
    return pool_.getSampleValue(index, key);
}

std::shared_lock<std::shared_mutex> PoolSampleView::readingPool() const {
    return poolLock_ != nullptr ? std::shared_lock(*poolLock_) : std::shared_lock<std::shared_mutex>();
}

// --- PoolSampleLink ------------------------------------------------------------------------------------

std::uint64_t PoolSampleLink::instrumentSampleBytes(const InstrumentDocument& document) {
    const std::int64_t bytes = pool_.instrumentSampleBytes(DocumentSampleView(document, loadedDirectory_));
    return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
}

// --- CompilerLink --------------------------------------------------------------------------------------

std::string CompilerLink::targetFormat() const {
    const std::optional<TargetFormat> format = compiler_.targetFormat();
    return format ? std::string(targetFormatName(*format)) : std::string();
}

bool CompilerLink::setTargetFormat(std::string_view keyword) {
    return compiler_.setTargetFormat(keyword);
}

void CompilerLink::clear() {
    compiler_.reset();
}

bool CompilerLink::stopAsked() {
    if (!cutShort_ && stopPoll_ && stopPoll_())
        cutShort_ = true;
    return cutShort_;
}

void CompilerLink::compileDocument(const InstrumentDocument& document) {
    // The replay only reads the document.
    const InstrumentDocument::StructureSnapshot structure(document);
    // Held for the whole replay: each call of the compiler then takes its lock again without waiting.
    const std::lock_guard replaying(compiler_.mutex());
    cutShort_ = false;
    compiler_.reset();
    const int layers = document.layerCount();
    for (int layer = 0; layer < layers; ++layer) {
        if (stopAsked())
            return;
        compiler_.addLayer(layer);
        for (int split = 0; split < document.splitCount(layer); ++split) {
            compiler_.addSplit(layer, split, document.getValue(layer, split, "", noIndex, "Algorithm"),
                               readInteger(document.getValue(layer, split, "", noIndex, "StartNote")),
                               readInteger(document.getValue(layer, split, "", noIndex, "EndNote")));
            compiler_.matchEnvelopeSegments(layer, split);
        }
    }

    const pugi::xml_node root = document.root();
    replayAttributes(compiler_, root, "", noIndex, noIndex, noIndex);
    int index = 0;
    for (pugi::xml_node child = elementChild(root, 0); child; child = nextElement(child), ++index) {
        if (index < layers) {
            const int layer = index;
            const int splits = document.splitCount(layer);
            // A layer's attributes may route the envelopes of every split.
            if (stopAsked())
                return;
            replayAttributes(compiler_, child, "", layer, noIndex, noIndex);
            int position = 0;
            for (pugi::xml_node item = elementChild(child, 0); item; item = nextElement(item), ++position) {
                if (position < splits) {
                    if (stopAsked())
                        return;
                    replayAttributes(compiler_, item, "", layer, position, noIndex);
                    for (pugi::xml_node element = elementChild(item, 0); element;
                         element = nextElement(element))
                        replayElement(compiler_, element, layer, position);
                } else {
                    // The keyboard tables that follow the splits.
                    replayElement(compiler_, item, layer, noIndex);
                }
            }
        } else if (std::string_view(child.name()) != "FXRack") {
            // The tuning table and the auto-sample-variation groups; the rack has a translation of its
            // own and comes last.
            replayElement(compiler_, child, noIndex, noIndex);
        }
    }
    replayRack(compiler_, document);
}

bool CompilerLink::followsInstrumentAttribute(std::string_view element, std::string_view attribute) const {
    return compiler_.followsInstrumentAttribute(element, attribute);
}

std::string CompilerLink::applyAttribute(std::string_view element, int layer, int split, int subIndex,
                                         std::string_view attribute, std::string_view value) {
    return compiler_.applyAttribute(element, layer, split, subIndex, attribute, value);
}

void CompilerLink::applyFxAttribute(int slot, std::string_view element, int subIndex,
                                    std::string_view attribute, std::string_view value) {
    compiler_.applyFxAttribute(slot, element, subIndex, attribute, value);
}

} // namespace vtb

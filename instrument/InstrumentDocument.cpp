/*
 * Keeps one instrument as a pugixml tree, with a root "instrument" holding layers that hold splits
 * ahead of their tables, and edits it by (layer, split, element, subIndex, attribute) address. A
 * LayoutIndex of layer and split nodes is built lazily and refreshed after structural edits; an
 * active StructureSnapshot also caches child lookups for addressedElement. setValue spreads a
 * write over layers and splits, writeSplitValue holds it to the target's limits, and storeValue
 * writes it and lets the linked compiler follow or correct it. A compilation can be left pending;
 * structural edits and most writes settle it first.
 */
#include "instrument/InstrumentDocument.h"

#include "instrument/DocumentValues.h"
#include "instrument/InstrumentDefaults.h"
#include "instrument/InstrumentLayout.h"
#include "instrument/KeyboardTables.h"
#include "platform/TextNumbers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vtb {
namespace {

// Shapes a parsed instrument as the document keeps one: its root element alone, named "instrument",
// with all its attributes; below it only elements, of each fixed element the first, and no more than
// the root can hold. Their subtrees stay as parsed.
void keepInstrumentContent(pugi::xml_document& parsed, pugi::xml_node element) {
    // Removes every top-level node but the document element, declarations and comments included;
    // the next sibling is taken before a removal so the walk can go on.
    for (pugi::xml_node node = parsed.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        if (node != element)
            parsed.remove_child(node);
        node = next;
    }
    // The root is renamed whatever its parsed name was.
    element.set_name("instrument");
    std::vector<std::string_view> fixedElements;
    int children = 0;
    for (pugi::xml_node child = element.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        const std::string_view name = child.name();
        const bool layer = name == "Layer";
        // A child is kept when it is an element, the root still has room, and it is either a Layer
        // or the first child with its tag: of two "FXRack" elements the second is removed. Layers
        // count toward the cap as well.
        const bool kept =
            child.type() == pugi::node_element && children < InstrumentDocument::maximumRootChildren &&
            (layer || std::find(fixedElements.begin(), fixedElements.end(), name) == fixedElements.end());
        if (!kept) {
            element.remove_child(child);
        } else {
            ++children;
            if (!layer)
                fixedElements.push_back(name);
        }
        child = next;
    }
}

// The key range of a split; keyboard and tuning tables still start their points at 0.
constexpr int lowestNote = 1;
constexpr int highestNote = 127;

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> candidates) {
    return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

// Appends without looking for existing attributes, so every caller passes an element it has just
// created.
void applyDefaults(pugi::xml_node node, std::span<const AttributeDefault> defaults) {
    for (const AttributeDefault& attribute : defaults)
        node.append_attribute(attribute.name).set_value(attribute.value);
}

pugi::xml_node appendNewTable(pugi::xml_node parent, const char* tag) {
    pugi::xml_node table = parent.append_child(tag);
    applyDefaults(table, tableDefaults);
    appendTablePoint(table, 0, "0");
    appendTablePoint(table, highestNote, "0");
    return table;
}

bool isEnvelope(std::string_view element) {
    return element == "Envelope1" || element == "Envelope2" || element == "Envelope3";
}

// The filter's stage factor: cascaded stages and the 6 dB slope widen the cut-off scale.
int stageFactor(std::string_view filterType, std::string_view filterSlope) {
    if (filterType.ends_with("x2"))
        return 2;
    if (filterType.ends_with("x3"))
        return 3;
    return filterSlope == "6 dB" ? 3 : 1;
}

// The effect send that follows volume and pan: the volume less the pan law's attenuation.
double automaticEffectSend(double volume, double pan) {
    // At pan 0 the send equals the volume (-6 gives -6); at pan 1 or -1 the factor is 0.5, so -6
    // gives about -12.02. A |pan| of 2 or more reaches the -96 floor.
    return volume + decibelsOrFloor(1.0 - 0.5 * std::fabs(pan));
}

std::string nonZeroTextAsZero(std::string_view value) {
    // Any value that reads as a non-zero integer or as true ("1", "yes") becomes "0"; other
    // values, "0" and "" among them, pass unchanged.
    return readInteger(value) != 0 || readBoolean(value) ? "0" : std::string(value);
}

// Collects pugixml's printed output in a string that is held by reference, so the string must
// outlive the writer.
class TextWriter : public pugi::xml_writer {
  public:
    explicit TextWriter(std::string& text) : text_(text) {}
    void write(const void* data, std::size_t size) override {
        text_.append(static_cast<const char*>(data), size);
    }

  private:
    std::string& text_;
};

// Writes `text` to `file` through a new file beside it that replaces `file` only when it is complete.
bool replaceFileContent(const std::string& file, const std::string& text) {
    // Temporary names combine the process id with a counter shared by all threads, so saves
    // running at the same time pick different names. O_EXCL refuses an existing file; only that
    // case is retried, up to 100 names, and any other error fails at once.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = file + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            return false;
    }
    if (descriptor < 0)
        return false;
    bool written = true;
    std::size_t done = 0;
    // Writes until all bytes are out: a partial write continues from `done`, EINTR retries, and a
    // zero or failed write stops the loop.
    while (done < text.size()) {
        const ssize_t count = ::write(descriptor, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    if (::close(descriptor) != 0)
        written = false;
    // rename replaces `file` in one step, so a reader sees either the old content or the new. On
    // any failure the temporary file is removed and `file` is left as it was.
    if (written && ::rename(temporary.c_str(), file.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

InstrumentDocument::InstrumentDocument() {
    document_.append_child("instrument");
    // No compiler can be linked yet, so the defaults are set without notifying one.
    resetToDefault(false);
}

void InstrumentDocument::clearContent() {
    pugi::xml_node rootNode = root();
    // A missing root is recreated, so the code that follows can always rely on one.
    if (!rootNode)
        rootNode = document_.append_child("instrument");
    rootNode.remove_attributes();
    rootNode.remove_children();
    structureChanged();
    // The selected split's node went away with the children.
    currentSplit_ = pugi::xml_node();
}

void InstrumentDocument::resetToDefault(bool notifyCompiler) {
    // Cleared first because addLayer below settles the compiler, and a pending compilation would
    // otherwise run on the half-built document.
    compilePending_ = false;
    clearContent();
    pugi::xml_node rootNode = root();
    // A document without a compiler gets an empty target.
    const std::string target = compiler_ ? compiler_->targetFormat() : std::string();
    for (const AttributeDefault& attribute : rootDefaults) {
        const std::string_view name = attribute.name;
        // Root attributes are written in rootDefaults order; TargetFormat and LegacyVelocity
        // follow the compiler's target, and SNDF gives LegacyVelocity "0".
        if (name == "TargetFormat")
            setAttributeText(rootNode, name, target);
        else if (name == "LegacyVelocity")
            setAttributeText(rootNode, name, target == "SNDF" ? "0" : attribute.value);
        else
            setAttributeText(rootNode, name, attribute.value);
    }
    // CurrentLayer is still "-3" here, below index 0, so addLayer leaves it alone; the modified_
    // mark that addLayer sets is undone at the end.
    addLayer(0);
    appendNewTable(rootNode, "TuningTable");
    pugi::xml_node variation = rootNode.append_child("AutoSampleVariation");
    for (const char* tag : {"AutoSampleVarGroup1", "AutoSampleVarGroup2", "AutoSampleVarGroup3"})
        applyDefaults(variation.append_child(tag), autoSampleVarGroupDefaults);
    applyDefaults(rootNode.append_child("FXRack"), fxRackDefaults);
    structureChanged();

    // Only when asked: the compiler is cleared and compiles the fresh document, and the document
    // is then adapted to the compiler's target when it has one.
    if (notifyCompiler && compiler_) {
        compiler_->clear();
        compiler_->compileDocument(*this);
        const std::string compilerTarget = compiler_->targetFormat();
        if (!compilerTarget.empty() && adaptation_)
            adaptation_->adaptToTarget(*this, compilerTarget);
    }
    modified_ = false;
}

const InstrumentDocument::LayoutIndex& InstrumentDocument::layoutIndex() const {
    // Built on first use from the current tree and kept until a change resets it; splitsChanged
    // refreshes one layer's list in place.
    if (!layoutIndex_) {
        LayoutIndex index;
        index.layers = layerNodes(root());
        for (const pugi::xml_node layerNode : index.layers)
            index.splits.push_back(splitNodes(layerNode));
        layoutIndex_ = std::move(index);
    }
    return *layoutIndex_;
}

void InstrumentDocument::splitsChanged(int layerIndex) {
    if (layoutIndex_) {
        const auto at = static_cast<std::size_t>(layerIndex);
        layoutIndex_->splits[at] = splitNodes(layoutIndex_->layers[at]);
    }
    // A fresh Structure drops cached children that may still name a split that was just added or
    // removed.
    if (snapshot_)
        snapshot_.emplace();
}

int InstrumentDocument::layerCount() const {
    return static_cast<int>(layoutIndex().layers.size());
}

int InstrumentDocument::splitCount(int layerIndex) const {
    const LayoutIndex& index = layoutIndex();
    if (layerIndex < 0 || layerIndex >= static_cast<int>(index.splits.size()))
        return 0;
    return static_cast<int>(index.splits[static_cast<std::size_t>(layerIndex)].size());
}

pugi::xml_node InstrumentDocument::layer(int index) const {
    const std::vector<pugi::xml_node>& layers = layoutIndex().layers;
    return index >= 0 && index < static_cast<int>(layers.size()) ? layers[static_cast<std::size_t>(index)]
                                                                 : pugi::xml_node();
}

pugi::xml_node InstrumentDocument::split(int layerIndex, int index) const {
    // splitCount returns 0 for a layer out of range, so this one test rejects a bad layer too.
    if (index < 0 || index >= splitCount(layerIndex))
        return {};
    return layoutIndex().splits[static_cast<std::size_t>(layerIndex)][static_cast<std::size_t>(index)];
}

// Snapshots nest: only the outermost one creates the cache, and only its destructor drops it, so
// inner scopes share the same cache.
InstrumentDocument::StructureSnapshot::StructureSnapshot(const InstrumentDocument& document) : document_(document) {
    if (document_.snapshot_)
        return;
    outermost_ = true;
    document_.snapshot_.emplace();
}

InstrumentDocument::StructureSnapshot::~StructureSnapshot() {
    if (outermost_)
        document_.snapshot_.reset();
}

pugi::xml_node InstrumentDocument::fxRack() const {
    return firstChildNamed(root(), "FXRack");
}

int InstrumentDocument::addLayer(int index) {
    // Any pending compilation runs first, on the layout as it was before the change.
    settleCompiler();
    pugi::xml_node rootNode = root();
    // The index is clamped to 0..layerCount, and the clamped value is returned.
    index = std::clamp(index, 0, layerCount());
    // Inserts before the root's element child at `index`. With layers first among the root's
    // children, as new documents build them, index layerCount lands just before the tuning table.
    const pugi::xml_node before = elementChild(rootNode, index);
    pugi::xml_node layerNode =
        before ? rootNode.insert_child_before("Layer", before) : rootNode.append_child("Layer");
    applyDefaults(layerNode, layerDefaults);
    for (const char* tag : layerTableElements)
        appendNewTable(layerNode, tag);
    structureChanged();

    // The selected layer keeps its identity: inserting at 0 while layer 1 is selected makes it 2.
    if (rootNode.attribute("CurrentLayer")) {
        const int currentLayer = attributeInteger(rootNode, "CurrentLayer");
        if (currentLayer >= index)
            setAttributeInteger(rootNode, "CurrentLayer", static_cast<long long>(currentLayer) + 1);
    }
    modified_ = true;
    return index;
}

int InstrumentDocument::addSplit(std::string_view algorithm, int layerIndex, int startNote, int endNote) {
    settleCompiler();
    pugi::xml_node layerNode = layer(layerIndex);
    if (!layerNode)
        return -1;
    const int count = splitCount(layerIndex);
    // The start is clamped to 1..127. The walk below assumes splits sorted by StartNote, not
    // overlapping and placed ahead of the layer's tables, so element child k is split k.
    const int start = std::clamp(startNote, lowestNote, highestNote);

    // The free key range that holds `start`, and the position that keeps the splits in key order.
    int rangeLow = lowestNote;
    int rangeHigh = highestNote;
    int position = 0;
    if (count > 0) {
        pugi::xml_node current = elementChild(layerNode, 0);
        // Example with splits 10-20 and 40-60: start 30 passes the first split, stops before 40
        // and lies past 20, so the free range is 21-39 at position 1. Start 15 falls inside 10-20
        // and fails, and start 5 gives 1-9 at position 0.
        if (start < attributeInteger(current, "StartNote")) {
            rangeHigh = attributeInteger(current, "StartNote") - 1;
        } else {
            for (int k = 0;; ++k) {
                const int currentEnd = attributeInteger(current, "EndNote");
                if (k + 1 < count) {
                    const pugi::xml_node following = nextElement(current);
                    const int followingStart = attributeInteger(following, "StartNote");
                    if (start >= followingStart) {
                        current = following;
                        continue;
                    }
                    if (start <= currentEnd)
                        return -1;
                    rangeLow = currentEnd + 1;
                    rangeHigh = followingStart - 1;
                    position = k + 1;
                } else {
                    if (start <= currentEnd)
                        return -1;
                    rangeLow = currentEnd + 1;
                    rangeHigh = highestNote;
                    position = count;
                }
                break;
            }
        }
    }

    int newStart = rangeLow;
    int newEnd = rangeHigh;
    // Without an end note the split fills the whole free range; with one, both the start and the
    // end must lie inside that range.
    if (endNote != noIndex) {
        // An end below the start would break the key order that placement relies on.
        if (start < rangeLow || endNote > rangeHigh || endNote < start)
            return -1;
        newStart = start;
        newEnd = endNote;
    }

    const pugi::xml_node before = elementChild(layerNode, position);
    pugi::xml_node splitNode =
        before ? layerNode.insert_child_before("Split", before) : layerNode.append_child("Split");
    // The index is refreshed before filling, so split(layerIndex, position) names the new node.
    splitsChanged(layerIndex);
    // A split in a layer triggered by "Note off" gets the key-off envelope and velocity settings.
    fillSplit(splitNode, algorithm, newStart, newEnd, attributeText(layerNode, "Trigger") == "Note off");

    // The selection keeps naming the same split.
    pugi::xml_node rootNode = root();
    // The split index shifts only when this layer is the selected one, as in addLayer.
    if (attributeInteger(rootNode, "CurrentLayer") == layerIndex && rootNode.attribute("CurrentSplit")) {
        const int currentSplit = attributeInteger(rootNode, "CurrentSplit");
        if (currentSplit >= position)
            setAttributeInteger(rootNode, "CurrentSplit", static_cast<long long>(currentSplit) + 1);
    }
    modified_ = true;
    return position;
}

void InstrumentDocument::fillSplit(pugi::xml_node splitNode, std::string_view algorithm, int startNote,
                                   int endNote, bool noteOffLayer) {
    const pugi::xml_node rootNode = root();
    setAttributeText(splitNode, "Algorithm", algorithm);
    setAttributeInteger(splitNode, "StartNote", startNote);
    setAttributeInteger(splitNode, "EndNote", endNote);
    applyDefaults(splitNode, splitDefaults);

    // An unknown algorithm gets no source elements, only the signal chain.
    std::span<const char* const> sourceElements;
    if (algorithm == "Sample")
        sourceElements = sampleSourceElements;
    else if (algorithm == "Noise")
        sourceElements = noiseSourceElements;
    else if (algorithm == "FM")
        sourceElements = fmSourceElements;

    const bool sndf = attributeText(rootNode, "TargetFormat") == "SNDF";
    for (const char* tag : sourceElements) {
        pugi::xml_node element = splitNode.append_child(tag);
        applyDefaults(element, defaultAttributes(tag));
        const std::string_view name = tag;
        // The new wave plays at the document's target sample rate when the root has one.
        if (name == "Wave" && rootNode.attribute("TargetSampleRate"))
            setAttributeText(element, "SampleRate", attributeText(rootNode, "TargetSampleRate"));
        // On an SNDF target, a sample split starts at 24 dB.
        if (name == "Filter" && algorithm == "Sample" && sndf)
            setAttributeText(element, "FilterSlope", "24 dB");
    }
    for (const char* tag : signalChainElements) {
        pugi::xml_node element = splitNode.append_child(tag);
        applyDefaults(element, defaultAttributes(tag));
        if (isEnvelope(tag)) {
            // Each envelope gets the four default segments, each with its Level and Rate.
            for (const EnvelopeSegmentDefault& segmentDefault : envelopeSegmentDefaults) {
                pugi::xml_node segment = element.append_child("Segment");
                segment.append_attribute("Level").set_value(segmentDefault.level);
                segment.append_attribute("Rate").set_value(segmentDefault.rate);
            }
        }
    }

    if (noteOffLayer) {
        // A key-off layer sounds from the release: no sustain, and it ends silent.
        pugi::xml_node envelope = firstChildNamed(splitNode, "Envelope1");
        setAttributeText(envelope, "SustainPoint", "-1");
        setAttributeText(lastElementChild(envelope), "Level", "0");
        if (pugi::xml_node amplifier = firstChildNamed(splitNode, "Amplifier")) {
            setAttributeText(amplifier, "VelSlope", "0");
            setAttributeText(amplifier, "VelOffset", "128");
        }
    }
}

// The selection keeps pointing at the same layer: if the removed layer was selected, the selection
// is cleared to noIndex, and a selected layer after it moves down by one.
bool InstrumentDocument::removeLayer(int layerIndex) {
    settleCompiler();
    pugi::xml_node layerNode = layer(layerIndex);
    if (!layerNode)
        return false;
    pugi::xml_node rootNode = root();
    const int currentLayer = attributeInteger(rootNode, "CurrentLayer");
    // The cached split node is dropped whenever it lies in this layer, whatever CurrentLayer says.
    if (currentSplit_ && currentSplit_.parent() == layerNode)
        currentSplit_ = pugi::xml_node();
    if (currentLayer == layerIndex) {
        currentSplit_ = pugi::xml_node();
        setAttributeInteger(rootNode, "CurrentLayer", noIndex);
        setAttributeInteger(rootNode, "CurrentSplit", noIndex);
    } else if (currentLayer > layerIndex) {
        setAttributeInteger(rootNode, "CurrentLayer", static_cast<long long>(currentLayer) - 1);
    }
    rootNode.remove_child(layerNode);
    structureChanged();
    modified_ = true;
    return true;
}

bool InstrumentDocument::removeSplit(int layerIndex, int splitIndex) {
    settleCompiler();
    pugi::xml_node splitNode = split(layerIndex, splitIndex);
    if (!splitNode)
        return false;
    pugi::xml_node rootNode = root();
    if (currentSplit_ == splitNode)
        currentSplit_ = pugi::xml_node();
    if (attributeInteger(rootNode, "CurrentLayer") == layerIndex) {
        const int currentSplit = attributeInteger(rootNode, "CurrentSplit");
        // The same rules apply to splits: removing split 1 while split 3 of this layer is selected
        // makes the selection 2.
        if (currentSplit == splitIndex) {
            currentSplit_ = pugi::xml_node();
            setAttributeInteger(rootNode, "CurrentLayer", noIndex);
            setAttributeInteger(rootNode, "CurrentSplit", noIndex);
        } else if (currentSplit > splitIndex) {
            setAttributeInteger(rootNode, "CurrentSplit", static_cast<long long>(currentSplit) - 1);
        }
    }
    layer(layerIndex).remove_child(splitNode);
    // Runs after the removal, so the refreshed list no longer holds the node.
    splitsChanged(layerIndex);
    modified_ = true;
    return true;
}

void InstrumentDocument::selectSplit(int layerIndex, int splitIndex) {
    pugi::xml_node rootNode = root();
    currentSplit_ = split(layerIndex, splitIndex);
    // An address with no split clears both indices to noIndex. Selecting touches neither modified_
    // nor the compiler.
    if (!currentSplit_) {
        layerIndex = noIndex;
        splitIndex = noIndex;
    }
    setAttributeInteger(rootNode, "CurrentLayer", layerIndex);
    setAttributeInteger(rootNode, "CurrentSplit", splitIndex);
}

pugi::xml_node InstrumentDocument::addressedElement(pugi::xml_node owner, std::string_view element,
                                                    int subIndex) const {
    pugi::xml_node node = owner;
    // With a snapshot, the owner's element children are listed once and the last (owner, tag)
    // lookup is remembered, so repeated reads of one element need no scan; without one, every call
    // scans with firstChildNamed.
    if (!element.empty() && snapshot_) {
        Structure& structure = *snapshot_;
        if (owner != structure.lastOwner || element != structure.lastTag) {
            if (owner != structure.childrenOwner) {
                structure.childrenOwner = owner;
                structure.children.clear();
                for (pugi::xml_node child = owner.first_child(); child; child = child.next_sibling())
                    if (child.type() == pugi::node_element)
                        structure.children.emplace_back(child.name(), child);
            }
            // The first child with the tag, as firstChildNamed finds it.
            const auto found = std::find_if(structure.children.begin(), structure.children.end(),
                                            [element](const auto& child) { return child.first == element; });
            structure.lastOwner = owner;
            structure.lastTag = element;
            structure.lastElement = found != structure.children.end() ? found->second : pugi::xml_node();
        }
        node = structure.lastElement;
    } else if (!element.empty()) {
        node = firstChildNamed(owner, element);
    }
    // subIndex then picks an element child of the found element, such as an envelope segment.
    if (node && subIndex != noIndex)
        node = elementChild(node, subIndex);
    return node;
}

std::string InstrumentDocument::getValue(int layerIndex, int splitIndex, std::string_view element,
                                         int subIndex, std::string_view attribute) const {
    pugi::xml_node owner;
    std::string_view ownerElement = element;
    if (layerIndex == noIndex) {
        // Below the root only the tuning table is addressed; any other element name reads the root.
        owner = root();
        if (element != "TuningTable")
            ownerElement = {};
    } else if (splitIndex == noIndex) {
        owner = layer(layerIndex);
    } else {
        owner = split(layerIndex, splitIndex);
    }
    if (!owner)
        return {};
    // "SegmentNb" is not stored in the document: it is the element's child count, "4" for a
    // default envelope.
    if (attribute == "SegmentNb") {
        const pugi::xml_node node = addressedElement(owner, ownerElement, noIndex);
        return node ? std::to_string(elementChildCount(node)) : std::string();
    }
    // With no element named, the owner itself is read and subIndex is ignored.
    const pugi::xml_node node = addressedElement(owner, ownerElement, ownerElement.empty() ? noIndex : subIndex);
    return node ? attributeText(node, attribute) : std::string();
}

std::string InstrumentDocument::storeValue(pugi::xml_node node, std::string_view element, int layerIndex,
                                           int splitIndex, int subIndex, std::string_view attribute,
                                           std::string_view value) {
    // The earlier text, used for the modified_ test and for the settle exception below.
    const std::string previous = attributeText(node, attribute);
    // A pending compilation must run before a change it would otherwise see, except for a root attribute
    // the compiler has no rule for, written with the value it has.
    if (compilePending_ && !(layerIndex == noIndex && element != "FXRack" && previous == value &&
                             !compiler_->followsInstrumentAttribute(element, attribute)))
        settleCompiler();
    std::string stored(value);
    setAttributeText(node, attribute, stored);
    // While a compilation is pending the compiler does not follow changes: it reads them when it runs.
    const bool follows = compiler_ != nullptr && !compilePending_;
    // Root "FXRack" attributes go to the compiler's effect handler. Every other write goes to
    // applyAttribute, which returns empty to accept the value, or a corrected value that is
    // written over it.
    if (follows && layerIndex == noIndex && element == "FXRack") {
        compiler_->applyFxAttribute(noIndex, element, noIndex, attribute, stored);
    } else if (follows) {
        std::string corrected =
            compiler_->applyAttribute(element, layerIndex, splitIndex, subIndex, attribute, stored);
        if (!corrected.empty()) {
            stored = std::move(corrected);
            setAttributeText(node, attribute, stored);
        }
    }
    // Storing the same text again leaves modified_ as it was, and "Selected" never sets it.
    if (stored != previous && attribute != "Selected")
        modified_ = true;
    return stored;
}

std::string InstrumentDocument::writeOwnValue(int layerIndex, pugi::xml_node owner, std::string_view element,
                                              int subIndex, std::string_view attribute,
                                              std::string_view value) {
    std::string_view ownerElement = element;
    // At the root, only "TuningTable" and "FXRack" are addressed; any other element name writes
    // the root itself, with subIndex ignored.
    if (layerIndex == noIndex && element != "TuningTable" && element != "FXRack")
        ownerElement = {};
    // The rack's slots are not addressed: they are added and removed as elements, not as values.
    if (layerIndex == noIndex && element == "FXRack" && subIndex != noIndex)
        return {};
    const pugi::xml_node node = addressedElement(owner, ownerElement, ownerElement.empty() ? noIndex : subIndex);
    if (!node)
        return {};
    const std::string stored = storeValue(node, ownerElement, layerIndex, noIndex,
                                          ownerElement.empty() ? noIndex : subIndex, attribute, value);
    // Returns the stored text only when it differs from the requested one, so an empty result
    // means the value was taken as given.
    return stored != value ? stored : std::string();
}

std::string InstrumentDocument::setValue(int layerIndex, int splitIndex, std::string_view element,
                                         int subIndex, std::string_view attribute, std::string_view value) {
    // An attribute without a name could not be written back as XML.
    if (attribute.empty())
        return {};
    // Dispatch by address. No layer writes the root; a layer without a split writes that layer, or
    // every layer for allLayers, and then returns nothing.
    if (layerIndex == noIndex)
        return writeOwnValue(noIndex, root(), element, subIndex, attribute, value);
    if (splitIndex == noIndex) {
        if (layerIndex != allLayers) {
            const pugi::xml_node layerNode = layer(layerIndex);
            return layerNode ? writeOwnValue(layerIndex, layerNode, element, subIndex, attribute, value)
                             : std::string();
        }
        for (int l = 0; l < layerCount(); ++l)
            writeOwnValue(l, layer(l), element, subIndex, attribute, value);
        return {};
    }

    std::string currentResult;
    const std::vector<pugi::xml_node> layers = layerNodes(root());
    // allLayers or selectedSplits visit every layer. allSplits takes every split of a visited
    // layer, and selectedSplits only those whose "Selected" reads true. The nodes are listed from
    // the tree itself, not from the layout index.
    const bool everyLayer = layerIndex == allLayers || splitIndex == selectedSplits;
    for (int l = 0; l < static_cast<int>(layers.size()); ++l) {
        if (!everyLayer && l != layerIndex)
            continue;
        const std::vector<pugi::xml_node> splits = splitNodes(layers[static_cast<std::size_t>(l)]);
        for (int s = 0; s < static_cast<int>(splits.size()); ++s) {
            const pugi::xml_node splitNode = splits[static_cast<std::size_t>(s)];
            if (splitIndex == selectedSplits) {
                if (!readBoolean(attributeText(splitNode, "Selected")))
                    continue;
            } else if (splitIndex != allSplits && s != splitIndex) {
                continue;
            }
            // currentResult ends up holding a correction only when the current split was among
            // those written.
            writeSplitValue(l, s, splitNode, element, subIndex, attribute, std::string(value), currentResult);
        }
    }
    return currentResult;
}

void InstrumentDocument::writeSplitValue(int layerIndex, int splitIndex, pugi::xml_node splitNode,
                                         std::string_view element, int subIndex, std::string_view attribute,
                                         std::string value, std::string& currentResult) {
    const pugi::xml_node node = addressedElement(splitNode, element, subIndex);
    if (!node)
        return;
    // The value as asked, compared at the end to report a correction.
    const std::string given = value;
    const std::string target = attributeText(root(), "TargetFormat");

    if (element == "Wave" && subIndex == noIndex) {
        if (attribute == "Bits") {
            // Bits above 16 become 16; on SNDD, SNDE and Universal every loop type becomes
            // "Forward".
            if (readInteger(value) > 16)
                value = "16";
        } else if (attribute == "LoopType") {
            if (isOneOf(target, {"SNDD", "SNDE", "Universal"}) && value != "Forward")
                value = "Forward";
        } else if (attribute == "LoopStart") {
            // On these targets a loop start is rounded to a whole number before the SNDA and
            // Universal cap is checked.
            if (isOneOf(target, {"SNDF", "SNDD", "SNDE", "Universal"}))
                value = std::to_string(roundHalfUp(readDouble(value)));
            if (isOneOf(target, {"SNDA", "Universal"}) && readDouble(value) >= 262144.0)
                value = "262111";
        } else if (attribute == "LoopEnd") {
            if (isOneOf(target, {"SNDA", "Universal"}) && readInteger(value) >= 262144)
                value = "262143";
        }
    } else if (element == "Filter" && subIndex == noIndex) {
        // The filter as stored before this write; the SNDF branches rescale the cut-off from it.
        const std::string storedType = attributeText(node, "FilterType");
        const std::string storedSlope = attributeText(node, "FilterSlope");
        if (attribute == "FilterType") {
            // SNDB keeps only low-pass and high-pass, SNDA, SNDC and Universal keep only low-pass,
            // and the other targets except SNDF turn notch into low-pass. SNDF takes any type, but
            // a type other than low-pass, high-pass or no filter leaves 6 dB.
            if (target == "SNDB") {
                if (value != "Low pass" && value != "High pass")
                    value = "Low pass";
            } else if (isOneOf(target, {"SNDA", "SNDC", "Universal"})) {
                if (value != "Low pass")
                    value = "Low pass";
            } else if (target != "SNDF") {
                if (value == "Notch")
                    value = "Low pass";
            } else {
                std::string slope = storedSlope;
                if (!isOneOf(value, {"Low pass", "High pass", "No filter"}) && storedSlope == "6 dB")
                    slope = storeValue(node, element, layerIndex, splitIndex, noIndex, "FilterSlope", "12 dB");
                // Example: on SNDF, a "Low pass" at "6 dB" (factor 3) set to "Band pass" moves to
                // "12 dB" (factor 1), so a Frequency of 0.25 becomes 0.75.
                rescaleCutOffOf(splitNode, layerIndex, splitIndex, storedType, storedSlope, value, slope);
            }
        } else if (attribute == "FilterSlope") {
            // On SNDF, a 6 dB slope turns a band-pass or notch into "No filter"; on other targets
            // 6 dB becomes 12 dB, with no rescaling.
            if (target == "SNDF") {
                std::string type = storedType;
                if (value == "6 dB" && (storedType == "Band pass" || storedType == "Notch"))
                    type = storeValue(node, element, layerIndex, splitIndex, noIndex, "FilterType", "No filter");
                rescaleCutOffOf(splitNode, layerIndex, splitIndex, storedType, storedSlope, type, value);
            } else if (value == "6 dB") {
                value = "12 dB";
            }
        } else if (attribute == "SoftClipping") {
            // On SNDD and SNDE, soft clipping is stored as off whatever value is given.
            if (target == "SNDD" || target == "SNDE")
                value = nonZeroTextAsZero(value);
        }
    } else if (element == "Mixer" && subIndex == noIndex) {
        // Turning AutoFx on recomputes FxSend from the stored volume and pan. While it is on, a
        // new volume or pan recomputes FxSend, and a written FxSend is replaced by the computed
        // one. Example: volume -6 at pan 0 stores "-6.000".
        if (attribute == "AutoFx") {
            if (readInteger(value) != 0) {
                const double send =
                    automaticEffectSend(attributeReal(node, "Volume"), attributeReal(node, "Pan"));
                storeValue(node, element, layerIndex, splitIndex, noIndex, "FxSend",
                           formatRealThreeDecimals(send));
            }
        } else if (isOneOf(attribute, {"Volume", "Pan", "FxSend"}) && attributeInteger(node, "AutoFx") != 0) {
            const double volume = attribute == "Volume" ? readDouble(value) : attributeReal(node, "Volume");
            const double pan = attribute == "Pan" ? readDouble(value) : attributeReal(node, "Pan");
            const std::string send = formatRealThreeDecimals(automaticEffectSend(volume, pan));
            if (attribute == "FxSend")
                value = send;
            else
                storeValue(node, element, layerIndex, splitIndex, noIndex, "FxSend", send);
        }
    } else if (isEnvelope(element)) {
        if (attribute == "Rate" && subIndex >= 2) {
            // The chip's sustaining segments cannot run at full rate.
            if (readDouble(value) >= 1.0)
                value = "0.99";
        } else if (attribute == "CurrentSegment" && subIndex == noIndex) {
            // CurrentSegment is capped at the last segment: with 4 segments, 7 becomes 3.
            const int segments = elementChildCount(node);
            if (readInteger(value) >= segments)
                value = std::to_string(segments - 1);
        }
    }

    const std::string stored = storeValue(node, element, layerIndex, splitIndex, subIndex, attribute, value);
    // Only the current split reports a correction back to setValue.
    if (splitNode == currentSplit_ && stored != given)
        currentResult = stored;
}

void InstrumentDocument::rescaleCutOff(int layerIndex, int splitIndex, std::string_view oldType,
                                       std::string_view oldSlope, std::string_view newType,
                                       std::string_view newSlope) {
    // Settles any pending compilation first; a split that does not exist is left alone.
    settleCompiler();
    const pugi::xml_node splitNode = split(layerIndex, splitIndex);
    if (splitNode)
        rescaleCutOffOf(splitNode, layerIndex, splitIndex, oldType, oldSlope, newType, newSlope);
}

void InstrumentDocument::rescaleCutOffOf(pugi::xml_node splitNode, int layerIndex, int splitIndex,
                                         std::string_view oldType, std::string_view oldSlope,
                                         std::string_view newType, std::string_view newSlope) {
    const pugi::xml_node filter = firstChildNamed(splitNode, "Filter");
    if (!filter)
        return;
    const int oldFactor = stageFactor(oldType, oldSlope);
    const int newFactor = stageFactor(newType, newSlope);
    // An equal factor needs no change, as between 12 dB and 24 dB of the same type.
    if (oldFactor == newFactor)
        return;
    const double frequency = attributeReal(filter, "Frequency");
    const double offset = attributeReal(filter, "FreqOffset");
    // An open low-pass filter stays open.
    if (oldType.starts_with("Low pass") && newType.starts_with("Low pass") && frequency + offset >= 1.0 &&
        attributeReal(filter, "Resonance") == 0.0)
        return;
    // The scale is the old factor over the new one: from "Low pass x2" (2) to "High pass" (1), a
    // Frequency of 0.25 becomes 0.5. Both values are capped at 1.
    const double scale = static_cast<double>(oldFactor) / static_cast<double>(newFactor);
    storeValue(filter, "Filter", layerIndex, splitIndex, noIndex, "Frequency",
               formatReal(std::min(frequency * scale, 1.0)));
    storeValue(filter, "Filter", layerIndex, splitIndex, noIndex, "FreqOffset",
               formatReal(std::min(offset * scale, 1.0)));
}

int InstrumentDocument::loadDocument(pugi::xml_document parsed, std::string_view targetFormat) {
    const pugi::xml_node element = parsed.document_element();
    if (!element)
        return -1;
    // Read before upgradeDocument, so it reflects the file as parsed; it later decides table
    // simplification and modified_.
    const bool olderVersion = attributeReal(element, "Version") < currentVersion;
    if (!upgradeDocument(element))
        return -1;

    // The tree is shaped before it replaces the document; if either check above fails, the current
    // document is kept.
    keepInstrumentContent(parsed, element);
    compilePending_ = false;
    document_ = std::move(parsed);
    currentSplit_ = pugi::xml_node();
    // The layout index and the cached split node would otherwise name nodes of the old tree.
    structureChanged();
    const pugi::xml_node rootNode = root();

    if (olderVersion)
        simplifyKeyboardTables();
    if (compiler_) {
        // A compiler keeps a target it already has; one without a target gets the caller's target,
        // or else the document's.
        if (compiler_->targetFormat().empty())
            compiler_->setTargetFormat(!targetFormat.empty() ? std::string(targetFormat)
                                                             : attributeText(rootNode, "TargetFormat"));
        // With deferral, the compilation waits for the next settleCompiler or compileNow.
        if (deferCompilerOnLoad_)
            compilePending_ = true;
        else
            compiler_->compileDocument(*this);
    }
    // An upgraded document no longer matches its file.
    modified_ = olderVersion;
    return 0;
}

void InstrumentDocument::settleCompiler() {
    if (compilePending_)
        compileNow();
}

void InstrumentDocument::recompile() {
    // With deferral, only the flag is set, and only when a compiler is linked.
    if (deferCompilerOnLoad_)
        compilePending_ = compiler_ != nullptr;
    else
        compileNow();
}

void InstrumentDocument::compileNow() {
    // Cleared before compiling, so any value the compiler writes through storeValue does not
    // settle again and recurse.
    compilePending_ = false;
    if (compiler_)
        compiler_->compileDocument(*this);
}

void InstrumentDocument::simplifyKeyboardTables() {
    settleCompiler();
    for (const pugi::xml_node layerNode : layerNodes(root()))
        for (const char* tag : layerTableElements)
            simplifyTable(firstChildNamed(layerNode, tag));
}

std::string InstrumentDocument::toXmlText() const {
    // pugixml's print of the root writes no declaration, so it is written here with a blank line
    // after it; children are indented by two spaces.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";
    TextWriter writer(text);
    root().print(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    return text;
}

bool InstrumentDocument::saveInstrument(const std::string& file, bool writeSize) {
    settleCompiler();
    if (file.empty())
        return false;
    pugi::xml_node rootNode = root();
    // Size is written only when asked for and a sample pool is linked, while Path always becomes
    // the file's directory. Both are set in the document before writing, so they stay even when
    // the write fails.
    if (writeSize && samplePool_)
        setAttributeText(rootNode, "Size", std::to_string(samplePool_->instrumentSampleBytes(*this)));
    setAttributeText(rootNode, "Path", directoryHoldingFile(file));
    if (!replaceFileContent(file, toXmlText()))
        return false;
    // The document counts as saved only once the file has been replaced.
    modified_ = false;
    return true;
}

} // namespace vtb

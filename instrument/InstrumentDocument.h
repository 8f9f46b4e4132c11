#pragma once
// The instrument document (".vti"): one "instrument" element whose children are the layers followed by
// the tuning table, the auto-sample-variation groups and the insert-effect rack. Every value is an
// attribute text. Layers hold their splits followed by four keyboard tables; a split holds its sound
// source and signal chain elements.

#include "instrument/InstrumentLayout.h"
#include "instrument/InstrumentLinks.h"
#include "kernel/DocumentIndex.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

class InstrumentDocument {
  public:
    // setValue addressing: every layer, every split, every selected split.
    static constexpr int allLayers = -1;
    static constexpr int allSplits = -1;
    static constexpr int selectedSplits = -2;

    static constexpr double currentVersion = 2.03;
    // A load keeps at most this many root children: the most layers and the fixed elements.
    static constexpr int maximumLayers = 127;
    // A layer definition counts its splits in 7 bits; a file whose layer holds more is refused.
    static constexpr int maximumSplitsPerLayer = 127;
    static constexpr int maximumRootChildren = maximumLayers + fixedRootElementCount;
    // Documents nested deeper than this are refused.
    static constexpr int maximumNesting = 64;

    // A new instrument without links.
    InstrumentDocument();
    InstrumentDocument(const InstrumentDocument&) = delete;
    InstrumentDocument& operator=(const InstrumentDocument&) = delete;

    void linkCompiler(InstrumentCompilerLink* compiler) { compiler_ = compiler; }
    void linkSamplePool(InstrumentSampleLink* pool) { samplePool_ = pool; }
    void linkAdaptation(InstrumentAdaptation* adaptation) { adaptation_ = adaptation; }
    [[nodiscard]] InstrumentCompilerLink* compiler() const { return compiler_; }

    // With deferral on, loadDocument leaves a linked compiler as it is, and the document gives it the
    // loaded instrument only when it is first needed: before the document is changed (every change
    // below settles first, and so must a caller about to edit the element tree directly) or when
    // settleCompiler is called. A caller that compiles the whole document anyway once it has loaded
    // and adapted it (compileNow) spares the compiler one translation of every instrument. A new
    // content (resetToDefault, loadDocument) drops what was pending.
    void deferCompilerOnLoad(bool defer) { deferCompilerOnLoad_ = defer; }
    void settleCompiler();
    // Gives a linked compiler the whole document as it stands now.
    void compileNow();
    // The linked compiler no longer matches the document (its structure changed behind it, as when the
    // adaptation removes layers or splits): it is given the whole document again, now, or with deferral
    // on when it is next needed, as after a load.
    void recompile();
    [[nodiscard]] InstrumentSampleLink* samplePool() const { return samplePool_; }
    [[nodiscard]] InstrumentAdaptation* adaptation() const { return adaptation_; }

    // Replaces the whole document by a new instrument with one empty layer. With `notifyCompiler` a
    // linked compiler is cleared and given the new instrument, which is then adapted to the compiler's
    // target. Clears `modified`.
    void resetToDefault(bool notifyCompiler);

    // Inserts a new layer at `index` (held to 0..layerCount) and returns the index used.
    int addLayer(int index);
    // Inserts a new split where it keeps the layer's splits in ascending, non-overlapping key order.
    // endNote -3 lets the split fill the free range around startNote. Returns the new split's index, or
    // -1 (nothing changed) when the range does not fit or the layer does not exist.
    int addSplit(std::string_view algorithm, int layer, int startNote, int endNote);
    // Deletes a layer or split with everything in it; false when it does not exist.
    bool removeLayer(int layer);
    bool removeSplit(int layer, int split);

    // As counted by InstrumentLayout (never below 0).
    [[nodiscard]] int layerCount() const;
    [[nodiscard]] int splitCount(int layer) const;

    // Reads an attribute. layer noIndex reads the root, or with element "TuningTable" the tuning table (its
    // point at subIndex when that is not noIndex); any other element name below the root reads the root
    // itself. split noIndex reads the layer (or its child with the tag `element`), otherwise the split or its
    // first child with the tag `element`, or that element's child at subIndex. The attribute name
    // "SegmentNb" gives the number of children of the element instead. A missing element or attribute
    // gives the empty text.
    [[nodiscard]] std::string getValue(int layer, int split, std::string_view element, int subIndex,
                                       std::string_view attribute) const;
    // Writes an attribute of the split or splits named (layer -1: every layer; split -1: every split of
    // the layer or layers; split -2: every selected split of every layer), applying the value rules of
    // the target format and the linked compiler's corrections. layer noIndex writes the root (or with element
    // "TuningTable" the tuning table, with element "FXRack" and subIndex noIndex the rack's own attribute,
    // which the linked compiler follows through its rack translation), split noIndex a layer or one of its
    // tables (layer -1: of every layer); no value rule applies to these. Returns the text stored
    // for the current split when it differs from `value`, else the empty text.
    std::string setValue(int layer, int split, std::string_view element, int subIndex,
                         std::string_view attribute, std::string_view value);

    // Brings a parsed element tree of an older version up to the current one in place. False when its
    // version cannot be handled (below 0.91, above 2.03) or it is nested too deeply; the tree may then
    // be left partly changed only in the too-deep case, never in the version cases.
    [[nodiscard]] static bool upgradeDocument(pugi::xml_node element);
    // Replaces the content by the upgraded root element of `parsed`, whose tree the document takes over
    // rather than copies. 0, or -1 (document unchanged) when refused.
    [[nodiscard]] int loadDocument(pugi::xml_document parsed, std::string_view targetFormat);
    // Removes keyboard-table points that lie on the straight line through their neighbours.
    void simplifyKeyboardTables();

    // Writes the document to `file` (a complete file or nothing). With `writeSize` and a linked pool,
    // "Size" is set to the bytes of sample data first. "Path" becomes the directory of `file`.
    [[nodiscard]] bool saveInstrument(const std::string& file, bool writeSize);
    // The document as the text saveInstrument writes.
    [[nodiscard]] std::string toXmlText() const;

    // Scales "Frequency" and "FreqOffset" of the split's "Filter" for a change of filter type or slope,
    // so that the cut-off stays where it was (the filter stage count changes the cut-off scale).
    void rescaleCutOff(int layer, int split, std::string_view oldType, std::string_view oldSlope,
                       std::string_view newType, std::string_view newSlope);

    // While one exists, the document remembers the element it last looked up by tag instead of searching
    // its owner again for every value it reads. For readers that change nothing while they hold it (the
    // compiler replaying the whole document): the elements must stay as they are.
    class StructureSnapshot {
      public:
        explicit StructureSnapshot(const InstrumentDocument& document);
        ~StructureSnapshot();
        StructureSnapshot(const StructureSnapshot&) = delete;
        StructureSnapshot& operator=(const StructureSnapshot&) = delete;

      private:
        const InstrumentDocument& document_;
        bool outermost_ = false;
    };

    [[nodiscard]] pugi::xml_node root() const { return document_.document_element(); }
    [[nodiscard]] pugi::xml_node layer(int index) const;
    [[nodiscard]] pugi::xml_node split(int layer, int index) const;
    // The insert-effect rack ("FXRack"), or an empty node.
    [[nodiscard]] pugi::xml_node fxRack() const;

    [[nodiscard]] bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // The split named by "CurrentLayer"/"CurrentSplit", or an empty node.
    [[nodiscard]] pugi::xml_node currentSplit() const { return currentSplit_; }
    // Selects split `split` of layer `layer` when both are in range, else none (noIndex, noIndex); the root's
    // "CurrentLayer" and "CurrentSplit" follow.
    void selectSplit(int layer, int split);

  private:
    // The layers and splits in document order, so that reaching one by index does not walk the tree.
    // Built on first use; every operation that adds or removes a child of the root drops it, one that
    // adds or removes a child of a layer reads that layer's splits again.
    struct LayoutIndex {
        std::vector<pugi::xml_node> layers;
        std::vector<std::vector<pugi::xml_node>> splits;
    };
    [[nodiscard]] const LayoutIndex& layoutIndex() const;
    void structureChanged() {
        layoutIndex_.reset();
        if (snapshot_)
            snapshot_.emplace();
    }
    // Layer `layerIndex` of the index gained or lost a child; the other layers are as they were, so an
    // instrument built split by split is not walked whole for every split.
    void splitsChanged(int layerIndex);

    void clearContent();
    pugi::xml_node newLayer(pugi::xml_node before);
    void fillSplit(pugi::xml_node splitNode, std::string_view algorithm, int startNote, int endNote,
                   bool noteOffLayer);
    [[nodiscard]] pugi::xml_node addressedElement(pugi::xml_node owner, std::string_view element,
                                                  int subIndex) const;
    void writeSplitValue(int layer, int split, pugi::xml_node splitNode, std::string_view element,
                         int subIndex, std::string_view attribute, std::string value,
                         std::string& currentResult);
    void rescaleCutOffOf(pugi::xml_node splitNode, int layer, int split, std::string_view oldType,
                         std::string_view oldSlope, std::string_view newType, std::string_view newSlope);
    std::string writeOwnValue(int layer, pugi::xml_node owner, std::string_view element, int subIndex,
                              std::string_view attribute, std::string_view value);
    // Stores one attribute, lets the compiler correct it and keeps `modified` up to date; returns the
    // stored text.
    std::string storeValue(pugi::xml_node node, std::string_view element, int layer, int split, int subIndex,
                           std::string_view attribute, std::string_view value);

    // What a StructureSnapshot remembers, as the replay reads one element's values in a row, and the
    // element children of the owner it reads from (a split's), with their tags.
    struct Structure {
        pugi::xml_node lastOwner;
        std::string lastTag;
        pugi::xml_node lastElement;
        pugi::xml_node childrenOwner;
        std::vector<std::pair<std::string_view, pugi::xml_node>> children;
    };

    pugi::xml_document document_;
    mutable std::optional<LayoutIndex> layoutIndex_;
    mutable std::optional<Structure> snapshot_;
    pugi::xml_node currentSplit_;
    InstrumentCompilerLink* compiler_ = nullptr;
    bool deferCompilerOnLoad_ = false;
    // A deferred load has not reached the compiler yet.
    bool compilePending_ = false;
    InstrumentSampleLink* samplePool_ = nullptr;
    InstrumentAdaptation* adaptation_ = nullptr;
    bool modified_ = false;
};

} // namespace vtb

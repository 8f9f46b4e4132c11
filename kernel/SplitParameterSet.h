#pragma once
// One split's parameter area: its blocks in emission order, addressed by name, with the flags that say
// which envelope, modulator and keyboard-table blocks the split carries and the size of its last
// layout.

#include "kernel/KernelObject.h"
#include "kernel/TargetFormat.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class SplitParameterSet {
  public:
    // The block templates: "Sample", "Noise" and "FM" splits, and the blocks every split has (any other
    // algorithm text).
    enum class Template { Sample, Noise, FM, Common };
    [[nodiscard]] static Template templateOf(std::string_view algorithm);
    // The block classes a set is made of.
    enum class BlockClass { SplitHeader, MA1, MA2, MA2Xfer, MB, MY, MYXfer, EG, Mod, Kbd, PtrTab };

    // Builds the template of the split's "Algorithm" ("Sample", "Noise", "FM"; any other text gets only
    // the blocks every split has).
    SplitParameterSet(std::string_view algorithm, TargetFormat format);
    ~SplitParameterSet();
    SplitParameterSet(const SplitParameterSet&) = delete;
    SplitParameterSet& operator=(const SplitParameterSet&) = delete;

    [[nodiscard]] Template splitTemplate() const { return template_; }
    [[nodiscard]] TargetFormat format() const { return format_; }
    // Makes this set equal to `fresh`, a set just built for the same template and format, reusing the
    // storage of its blocks.
    void restore(const SplitParameterSet& fresh);

    [[nodiscard]] int blockCount() const { return static_cast<int>(blocks_.size()); }
    [[nodiscard]] std::string_view blockName(int index) const {
        return names_.at(static_cast<std::size_t>(index));
    }
    [[nodiscard]] kernelObject& blockAt(int index) { return *blocks_.at(static_cast<std::size_t>(index)); }
    // The block of that name, or null.
    [[nodiscard]] kernelObject* block(std::string_view name);
    [[nodiscard]] const kernelObject* block(std::string_view name) const;

    // Sets a parameter of the named block (segment names such as "Level2" reach an envelope's
    // segments) and marks the set dirty; false when the set has no such block or the block does not
    // hold the parameter (see kernelObject::setParameter).
    [[nodiscard]] bool setBlockParameter(std::string_view blockName, std::string_view parameter, int value);
    // The name of block `index` of a numbered kind ("EG(1)", "Mod(0)", "Kbd(3)") as every set holds it;
    // empty for an index the sets have no block for.
    [[nodiscard]] static std::string_view numberedBlockName(BlockClass type, int index);
    // Whether some algorithm's set has a block of that name ("MA1(Amp0)" in an FM split only).
    [[nodiscard]] static bool isBlockNameOfAnySet(std::string_view name);
    // 0 when the block or the parameter does not exist.
    [[nodiscard]] int getBlockParameter(std::string_view blockName, std::string_view parameter) const;

    // Stores the used flag of Mod(index) and its Busy parameter; marks the set dirty.
    void setModulatorUsed(int index, bool used);
    // Segments of EG(envelope): a default segment (Code 3) inserted at `index`; removing the last
    // segment makes the new last one Code 3.
    [[nodiscard]] int segmentCount(int envelope) const;
    void insertSegment(int envelope, int index);
    void removeSegment(int envelope, int index);

    // Which of Kbd(0)..Kbd(3), EG(0)..EG(2), Mod(0), Mod(1) the split carries; none after construction.
    std::array<bool, 4> keyboardTableUsed{};
    std::array<bool, 3> envelopeUsed{};
    std::array<bool, 2> modulatorUsed{};

    // The set needs a new layout; a keyboard table needs rebuilding from the layer's table.
    bool dirty = true;
    std::array<bool, 4> keyboardTableDirty{};
    // Words of the last layout.
    int cachedSize = 0;

    // Sample data as last set by the wave attributes (kept for the playback translation, never
    // emitted).
    std::string sampleName;
    std::string samplePath;
    std::string channel;
    int sampleRate = 0;
    int unityNote = 0;

  private:
    // setBlockParameter for the set's own fixed names, which its blocks always hold.
    void setTemplateParameter(std::string_view blockName, std::string_view parameter, int value);
    // `name` must last as long as the program (the templates' and the numbered blocks' literals).
    void addBlock(BlockClass type, std::string_view name);

    Template template_;
    TargetFormat format_;
    std::vector<std::unique_ptr<kernelObject>> blocks_;
    std::vector<BlockClass> classes_;
    std::vector<std::string_view> names_;
};

} // namespace vtb

#pragma once
// What an InstrumentDocument needs from the objects it works with in a compilation: the instrument
// compiler that follows every change, the sample pool that knows the sizes of the samples, and the
// adaptation that rewrites a document for a target format. Each link is optional; a document used alone
// has none of them.

#include <cstdint>
#include <string>
#include <string_view>

namespace vtb {

class InstrumentDocument;

class InstrumentCompilerLink {
  public:
    virtual ~InstrumentCompilerLink() = default;

    // The chip keyword the compiler compiles for; empty while none is set.
    [[nodiscard]] virtual std::string targetFormat() const = 0;
    // Accepts only the six chip keywords; false keeps the previous format.
    virtual bool setTargetFormat(std::string_view keyword) = 0;
    // Forgets the compiled instrument.
    virtual void clear() = 0;
    // Builds the compiled instrument from the whole document: its structure, then every attribute.
    virtual void compileDocument(const InstrumentDocument& document) = 0;
    // Follows one attribute change. `layer` is negative for the root, `split` negative for a layer,
    // `subIndex` -3 when no segment or point is addressed. Returns the value the chip realises when it
    // differs from `value` (the corrected text), else the empty text.
    [[nodiscard]] virtual std::string applyAttribute(std::string_view element, int layer, int split,
                                                     int subIndex, std::string_view attribute,
                                                     std::string_view value) = 0;
    // Follows one attribute change of the insert-effect rack. `slot` is noIndex for the "FXRack" element
    // itself, else the slot whose active effect `element` carries the attribute; `subIndex` is the band
    // of a "ParametricEQ" band attribute, else noIndex. The rack's values are never corrected.
    virtual void applyFxAttribute(int slot, std::string_view element, int subIndex,
                                  std::string_view attribute, std::string_view value) = 0;
    // Whether applyAttribute can change the compiled instrument or correct the value for an attribute of
    // the root (or of its element `element`). A compiler that cannot tell says true.
    [[nodiscard]] virtual bool followsInstrumentAttribute(std::string_view element,
                                                          std::string_view attribute) const {
        (void)element;
        (void)attribute;
        return true;
    }
};

class InstrumentSampleLink {
  public:
    virtual ~InstrumentSampleLink() = default;

    // Bytes of sample data that the splits of `document` use.
    [[nodiscard]] virtual std::uint64_t instrumentSampleBytes(const InstrumentDocument& document) = 0;
};

// The derived sample files the adaptation asks for. A sample is named by a split's "SamplePath" and
// "SampleName" texts; a derived file is returned by its full path, the empty text when none could be made.
class InstrumentLoopLink {
  public:
    virtual ~InstrumentLoopLink() = default;

    // Frames of the sample, plus 8 when it has no loop; negative when it is missing or not a WAV file.
    [[nodiscard]] virtual std::int64_t wavLength(std::string_view samplePath, std::string_view sampleName) = 0;
    // The loop from loopStart to loopEnd played forwards then backwards (negated for `flip`) as a forward loop.
    [[nodiscard]] virtual std::string unwrapLoop(std::string_view samplePath, std::string_view sampleName, bool flip,
                                                 std::int64_t loopStart, std::int64_t loopEnd) = 0;
    // The loop repeated until it is at least 32 frames long.
    [[nodiscard]] virtual std::string extendLoop(std::string_view samplePath, std::string_view sampleName,
                                                 std::int64_t loopStart, std::int64_t loopEnd) = 0;
    // The sample up to endFrame followed by a short silent loop (the source itself when it needs none).
    [[nodiscard]] virtual std::string zeroPad(std::string_view samplePath, std::string_view sampleName,
                                              std::int64_t endFrame) = 0;
};

class InstrumentAdaptation {
  public:
    virtual ~InstrumentAdaptation() = default;

    // Rewrites `document` into the closest form that `targetFormat` can play. True when nothing had to
    // be changed that the designer must be told about.
    virtual bool adaptToTarget(InstrumentDocument& document, std::string_view targetFormat) = 0;
    // Whether the last adaptation deleted layers or splits (the compiled structure is then stale).
    [[nodiscard]] virtual bool removedLayersOrSplits() const = 0;
};

} // namespace vtb

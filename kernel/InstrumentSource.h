#pragma once
// What the instrument compiler reads from an instrument document: attribute texts addressed by layer,
// split, element and child index. The document class implements it; the compiler depends on nothing
// else of the document.

#include "kernel/DocumentIndex.h"

#include <string>
#include <string_view>
#include <vector>

namespace vtb {

class InstrumentSource {
  public:
    virtual ~InstrumentSource() = default;

    // The attribute text, empty when the element or attribute is missing. With layer noIndex and element
    // "TuningTable" the tuning table (or its point at subIndex); with any other element or none, the
    // root's own attribute. With split noIndex the layer's own attribute or the attribute of one of its
    // elements ("KbdTable1", at subIndex for a point). Otherwise the attribute of the split's first
    // child element with that tag (the split itself for an empty element), or of that element's child
    // at subIndex. The attribute name "SegmentNb" gives the element's number of children instead.
    [[nodiscard]] virtual std::string getValue(int layer, int split, std::string_view element, int subIndex,
                                               std::string_view attribute) const = 0;

    // The insert-effect rack: the effect type (tag of the slot's first child) of every slot of
    // "FXRack" in rack order, and an attribute of a slot's effect element. A document without a rack
    // has no slots.
    [[nodiscard]] virtual std::vector<std::string> fxSlotTypes() const { return {}; }
    [[nodiscard]] virtual std::string fxValue(int /*slot*/, std::string_view /*attribute*/) const {
        return {};
    }
};

} // namespace vtb

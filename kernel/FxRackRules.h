#pragma once
// The insert-effect rack of an SNDF instrument: the "FXRack" configuration, the effect parameters of
// its slots, and the rack words appended to the instrument.

#include "kernel/RuleContext.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace vtb {

// One block per effect type that has parameters, in the order InstrumentState::effectBlocks keeps them.
[[nodiscard]] std::array<std::unique_ptr<kernelObject>, 9> createEffectBlocks();
// The rack's type code of an effect type (-1 for an unknown type).
[[nodiscard]] int fxTypeCode(std::string_view name);
// The block of an effect type; none for "Bypass", "BusSend" and unknown types.
[[nodiscard]] kernelObject* fxBlock(InstrumentState& state, std::string_view name);

// Translates one attribute of the rack: slot < 0 for the "FXRack" element itself, else the slot whose
// effect element `element` (the effect type) carries the attribute; subIndex is the band (0..3) of a
// "ParametricEQ" band attribute, else noIndex.
void applyFxAttribute(RuleContext& context, int slot, std::string_view element, int subIndex,
                      std::string_view attribute, std::string_view value);
// An attribute of the rack read back from words: "Off" for the rack's "Configuration", empty for all
// else (instruments rebuilt from words carry no effects).
[[nodiscard]] std::string readFxAttribute(int slot, std::string_view element, int subIndex,
                                          std::string_view attribute);
// Writes the rack at word `position` of the state's instrument words; returns its size.
int writeFxRack(RuleContext& context, int position);

} // namespace vtb

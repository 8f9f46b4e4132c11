#pragma once
// The blocks of an instrument's header and of a split's header: the split header with its table
// pointers, the split and layer definitions, the instrument flags, the auto-sample-variation groups,
// the FX rack pointer and the split's pointer table.

#include "kernel/KernelObject.h"

namespace vtb {

class SplitHeader : public kernelObject {
  public:
    SplitHeader();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    [[nodiscard]] int convertValue(std::string_view name, int value, TargetFormat format,
                                   bool reverse) const override;

    // Numbers of keyboard-table, envelope and modulator pointers the header carries
    // (4 - KbdNb, 4 - EGNb, 2 - ModNb, kept within what the header can hold).
    [[nodiscard]] int keyboardPointerCount() const;
    [[nodiscard]] int envelopePointerCount() const;
    [[nodiscard]] int modulatorPointerCount() const;

  protected:
    [[nodiscard]] int firstEmittedWord(TargetFormat format) const override;
};

class SplitDefinition : public kernelObject {
  public:
    SplitDefinition();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;

    // Sets StartNote, EndNote, MinVel or MaxVel, keeping a disabled or auditioned split silent or
    // full-range: while disabled MaxVel goes to its saved copy, while in audition all four do. Any other
    // name is set as by setParameter. False as setParameter gives it for a name the block does not hold.
    [[nodiscard]] bool setRangeParameter(std::string_view name, int value);
    void setEnabled(bool enabled);
    void setAudition(bool audition);
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    [[nodiscard]] bool isAudition() const { return audition_; }
    // The value a range parameter has outside audition/disabling (the saved copy while one is active).
    [[nodiscard]] int savedRangeValue(std::string_view name) const;

  private:
    bool enabled_ = true;
    bool audition_ = false;
    int savedStartNote_ = -1;
    int savedEndNote_ = -1;
    int savedMinVel_ = 0;
    int savedMaxVel_ = 0;
};

class LayerDefinition : public kernelObject {
  public:
    LayerDefinition();
    // "SplitNb", read where the constructor put it: the splits are counted on every split lookup.
    [[nodiscard]] int splitCount() const { return valueAt(splitCountIndex); }
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;

  private:
    static constexpr std::size_t splitCountIndex = 6;
};

struct InstrumentFlags : kernelObject {
    InstrumentFlags();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

// An auto-sample-variation group (ASV, the chip's name): how the layers of one group take turns.
struct ASV : kernelObject {
    ASV();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct FXRackPointer : kernelObject {
    FXRackPointer();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

// A split's pointer table (PtrTab, the chip's name): the offsets of its mixer blocks and modulators.
class PtrTab : public kernelObject {
  public:
    PtrTab();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

} // namespace vtb

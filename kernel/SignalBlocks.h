/*
 * Declares six kernelObject subclasses for the blocks of a split's signal path. Each overrides
 * writeWords to emit a format-dependent number of 16-bit words, locateField to find a named
 * parameter in one format's layout, and holdsParameter to tell whether a name belongs to the block
 * in any format. MA1, MA2Xfer, MB and MYXfer also override convertValue to move values between the
 * stored and the parameter scale; MA2 and MY do not override it.
 */
#pragma once
// The blocks of a split's signal path: amplitude and frequency modulators (MA1, MA2), the sample
// transfer words (MA2Xfer, MB), the filter and mixer stages (MY, MYXfer). Their word counts follow
// their parameters: a flag that enables an LFO or a velocity curve adds words at once.

#include "kernel/KernelObject.h"

namespace vtb {

// Declared as a struct, so its members are public like those of the classes below.
struct MA1 : kernelObject {
    MA1();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    // reverse picks the direction: false turns a parameter value into its stored form, and true
    // turns a stored value back.
    [[nodiscard]] int convertValue(std::string_view name, int value, TargetFormat format,
                                   bool reverse) const override;
};

class MA2 : public kernelObject {
  public:
    MA2();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

class MA2Xfer : public kernelObject {
  public:
    MA2Xfer();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    [[nodiscard]] int convertValue(std::string_view name, int value, TargetFormat format,
                                   bool reverse) const override;
};

class MB : public kernelObject {
  public:
    MB();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    [[nodiscard]] int convertValue(std::string_view name, int value, TargetFormat format,
                                   bool reverse) const override;
};

class MY : public kernelObject {
  public:
    MY();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

class MYXfer : public kernelObject {
  public:
    MYXfer();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    [[nodiscard]] int convertValue(std::string_view name, int value, TargetFormat format,
                                   bool reverse) const override;
};

} // namespace vtb

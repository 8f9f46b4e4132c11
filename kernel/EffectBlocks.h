/*
 * Declares nine insert-effect blocks, each a kernelObject with a fixed word count kWords and the
 * same three overrides. writeWords fills a word buffer for a format and returns a count.
 * locateField maps a parameter name to its word and bits in that format. holdsParameter says only
 * whether the block has a parameter of that name.
 */
#pragma once
// The insert-effect blocks of the SNDF effect rack. Each starts with the index of the effect it takes
// its input from; every other format has no place for them and gives them no words.

#include "kernel/KernelObject.h"

namespace vtb {

struct Wah : kernelObject {
    // A compile-time word count, eight words here; each block sets its own.
    static constexpr int kWords = 8;
    Wah();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    // Takes the format, since a parameter's place can differ between formats; holdsParameter does
    // not, as it answers for the block whatever the format.
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Tremolo : kernelObject {
    static constexpr int kWords = 5;
    Tremolo();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Rotary : kernelObject {
    static constexpr int kWords = 3;
    Rotary();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct ParametricEQ : kernelObject {
    // ParametricEQ has the largest count, 18 words, then Modulation at 16; Rotary is the smallest
    // at 3.
    static constexpr int kWords = 18;
    ParametricEQ();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Modulation : kernelObject {
    static constexpr int kWords = 16;
    Modulation();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Distortion : kernelObject {
    static constexpr int kWords = 6;
    Distortion();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Delay : kernelObject {
    static constexpr int kWords = 8;
    Delay();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct BitCrusher : kernelObject {
    static constexpr int kWords = 4;
    BitCrusher();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

struct Compressor : kernelObject {
    static constexpr int kWords = 7;
    Compressor();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

} // namespace vtb

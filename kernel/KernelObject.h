#pragma once
// The common base of the chip parameter blocks. A block holds named integer parameters in insertion
// order and packs them into 16-bit words for one target format; its layout (which word and bits a
// parameter occupies, how many words the block takes) is given by the derived class.
//
// Parameter names are views of text that lasts as long as the program (the classes' literals, names
// kept once for every block), so that copying a block copies no text.

#include "kernel/FieldLayout.h"
#include "kernel/TargetFormat.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb {

// Lower-case as the chip documentation names the common block object.
class kernelObject {
  public:
    using Parameter = std::pair<std::string_view, int>;

    virtual ~kernelObject() = default;
    kernelObject(const kernelObject&) = default;
    kernelObject& operator=(const kernelObject&) = default;

    // Number of words the block occupies in `format`; with a destination, packs the block when it is
    // dirty and copies those words to `destination`. Without one, nothing is packed.
    virtual int writeWords(std::int16_t* destination, TargetFormat format) = 0;
    // Where `name` lives in `format`; absent (word < 0) when it has no place there.
    [[nodiscard]] virtual FieldLocation locateField(std::string_view name, TargetFormat format) const = 0;
    // Parameter value to field value (reverse false) or back (reverse true); the identity unless a
    // class converts.
    [[nodiscard]] virtual int convertValue(std::string_view name, int value, TargetFormat format,
                                           bool reverse) const;

    // The value of a parameter, 0 when it was never set. Accepts "Name[h:l]" and "Name[b]" for a bit
    // range of the value (shifted down to bit 0); a malformed range reads 0.
    [[nodiscard]] int getParameter(std::string_view name) const;
    // Stores a value and marks the block dirty. With a bit range only those bits of the stored value
    // change; a malformed range changes nothing and gives false. A plain name the block does not hold
    // (see holdsParameter) is stored all the same, without a place in the words, and gives false.
    [[nodiscard]] bool setParameter(std::string_view name, int value);
    // Whether the plain `name` is a parameter of this block: a field of its layout in some format, or
    // one of the few the class keeps without a field (flags that steer its layout).
    [[nodiscard]] virtual bool holdsParameter(std::string_view name) const = 0;

    // Writes every placed parameter into its field (clearing only that field's bits) and clears the dirty
    // mark; bits no field owns keep their value.
    void pack(TargetFormat format);

    // The inverse of packing: copies up to the allocated word count from `source` (never more than
    // `available`), logs every word, extracts every placed parameter, and returns the number of words
    // the block occupies in `format`, by which the caller advances in the source.
    virtual int loadWords(const std::int16_t* source, int available, TargetFormat format);

    [[nodiscard]] bool isDirty() const { return dirty_; }
    [[nodiscard]] int wordCount() const { return static_cast<int>(words_.size()); }
    [[nodiscard]] std::span<const std::int16_t> words() const { return words_; }
    [[nodiscard]] const std::vector<Parameter>& parameters() const { return parameters_; }

  protected:
    // The names must last as long as the program (string literals).
    kernelObject(int wordCount, std::initializer_list<std::pair<std::string_view, int>> parameters);
    // For a class whose long parameter list is built once and copied into every block; its names must
    // last as long as the program too.
    kernelObject(int wordCount, std::vector<Parameter> parameters);

    // Plain-name access to the stored value; a class that keeps parameters elsewhere (the envelope's
    // segments) overrides both. storeValue gives true when `name` is one of the parameters the block
    // started with, all of which it holds; false for any other, which setParameter asks holdsParameter
    // about.
    [[nodiscard]] virtual int storedValue(std::string_view name) const;
    virtual bool storeValue(std::string_view name, int value);
    // The index in `words` of the first emitted word (the split header leaves out word 0 in some
    // formats); loading fills the words from there.
    [[nodiscard]] virtual int firstEmittedWord(TargetFormat) const { return 0; }

    // Packs when dirty and copies `count` words starting at firstEmittedWord to `destination` (when
    // given); returns `count`.
    int emitWords(std::int16_t* destination, TargetFormat format, int count);
    // Copies words in and extracts the parameters; the shared part of loadWords.
    void loadOwnWords(const std::int16_t* source, int available, TargetFormat format);
    // setParameter for a name the class itself holds; a name it does not hold is a fault of the class.
    void setOwnParameter(std::string_view name, int value);
    void markDirty() { dirty_ = true; }
    // The value of the parameter at `index` of the insertion order, for a class that knows where its
    // own names are; the index must be in range.
    [[nodiscard]] int valueAt(std::size_t index) const { return parameters_[index].second; }
    void setValueAt(std::size_t index, int value) { parameters_[index].second = value; }
    void resizeWords(int count) { words_.assign(static_cast<std::size_t>(count), 0); }

  private:
    [[nodiscard]] const Parameter* find(std::string_view name) const;

    std::vector<Parameter> parameters_;
    // How many of parameters_ the block started with (the rest were set by name later).
    std::size_t startingCount_ = 0;
    std::vector<std::int16_t> words_;
    bool dirty_ = true;
    // The format the words were last packed or loaded for: words of one format are never emitted for
    // another, and packing for another format starts from zero.
    std::optional<TargetFormat> wordsFormat_;
};

// Splits "Name[h:l]" / "Name[b]" into its parts; false for a malformed range. A name without brackets
// gives the whole name with no range.
struct ParameterName {
    std::string_view base;
    bool hasRange = false;
    int highBit = 0;
    int lowBit = 0;
};
[[nodiscard]] bool parseParameterName(std::string_view name, ParameterName& parsed);

} // namespace vtb

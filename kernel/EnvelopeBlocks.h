#pragma once
// Envelopes (EG with its segments), LFO modulators (Mod) and keyboard tables (Kbd).

#include "kernel/KernelObject.h"

#include <vector>

namespace vtb {

class EG : public kernelObject {
  public:
    class Segment : public kernelObject {
      public:
        Segment();
        int writeWords(std::int16_t* destination, TargetFormat format) override;
        [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
        [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    };

    // More segments than an envelope word area could ever hold; indices beyond are ignored.
    static constexpr int kMaximumSegments = 256;

    EG();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
    // Loads word 0, then segments one after another up to the last one (Code 3) or the end of the
    // source; segments beyond the loaded ones are dropped.
    int loadWords(const std::int16_t* source, int available, TargetFormat format) override;

    [[nodiscard]] int segmentCount() const { return static_cast<int>(segments_.size()); }
    [[nodiscard]] const Segment& segment(int index) const {
        return segments_.at(static_cast<std::size_t>(index));
    }
    // A default segment inserted before `index` (appended when index is past the end).
    void insertSegment(int index);
    void removeSegment(int index);
    // Appends default segments or drops trailing ones until there are `count`.
    void setSegmentCount(int count);
    // Sets `field` ("Code", "Level", "Rate" or "JumpBack") of segment `index` (0..kMaximumSegments - 1),
    // as setting the parameter named field + index does, without spelling out that name.
    void setSegmentValue(std::string_view field, int index, int value);

  protected:
    [[nodiscard]] int storedValue(std::string_view name) const override;
    bool storeValue(std::string_view name, int value) override;

  private:
    std::vector<Segment> segments_;
};

class Mod : public kernelObject {
  public:
    Mod();
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;
};

// A keyboard table (Kbd, the chip's name): one signed value per key "0".."127", laid out for the split's key
// range, and six breakpoints ("KLIS-Key"i, "KLIS-Value"i) that describe it and take no words.
class Kbd : public kernelObject {
  public:
    enum class Mode { EightBit, SixteenBit };

    explicit Kbd(Mode mode);
    int writeWords(std::int16_t* destination, TargetFormat format) override;
    [[nodiscard]] FieldLocation locateField(std::string_view name, TargetFormat format) const override;
    [[nodiscard]] bool holdsParameter(std::string_view name) const override;

    // Key range the table covers (each kept within 0..127).
    void setKeyRange(int firstKey, int lastKey);
    void setFirstKey(int key) { setKeyRange(key, lastKey_); }
    void setLastKey(int key) { setKeyRange(firstKey_, key); }
    [[nodiscard]] int firstKey() const { return firstKey_; }
    [[nodiscard]] int lastKey() const { return lastKey_; }
    [[nodiscard]] Mode mode() const { return mode_; }
    // Breakpoints with a key of 0 or more.
    [[nodiscard]] int countBreakpoints() const;
    // Sets the value of `key` (0..127), as setting the parameter named by the key's number does.
    void setKeyValue(int key, int value);

  protected:
    // The keys and breakpoints sit at fixed places of the parameter list, found without a search.
    [[nodiscard]] int storedValue(std::string_view name) const override;
    bool storeValue(std::string_view name, int value) override;

  private:
    Mode mode_;
    int firstKey_ = 0;
    int lastKey_ = 127;
};

} // namespace vtb

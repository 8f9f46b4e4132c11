#pragma once
// Unique tuning records of the entries of a compilation.

#include <vector>

namespace vtb {

struct TuningRecord {
    double volume = 0;
    double coarseTune = 0;
    double fineTune = 0;
    double pan = 0;
    double decay = 0;
    double fx = 0;

    // Adds another record value by value.
    TuningRecord& operator+=(const TuningRecord& other);
    friend bool operator==(const TuningRecord&, const TuningRecord&) = default;
};

class TuningList {
  public:
    // Index of the equal record (compared exactly), appended when new.
    int add(const TuningRecord& record);
    [[nodiscard]] int size() const { return static_cast<int>(records_.size()); }
    [[nodiscard]] const TuningRecord& record(int index) const {
        return records_[static_cast<std::size_t>(index)];
    }

  private:
    std::vector<TuningRecord> records_;
};

} // namespace vtb

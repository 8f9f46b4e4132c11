/*
 * Stands in for the instrument document and the sample pool the compiler reads. FakeDocument keeps
 * attribute texts keyed by layer, split, element, sub-index and attribute, and its set helpers
 * fill the coordinates they omit with noIndex. Any lookup of a key that was never set returns an
 * empty string. Tests fill the effect slot types and per-slot effect values directly through the
 * public fields. FakePool keeps samples in insertion order, so a sample's index is its position in
 * that order.
 */
#pragma once
// Stand-ins for the instrument document and the sample pool that the instrument compiler reads.

#include "kernel/InstrumentSource.h"
#include "kernel/SamplePoolView.h"

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vtb::test {

// An instrument document reduced to its attribute texts.
class FakeDocument : public InstrumentSource {
  public:
    void set(int layer, int split, std::string element, int subIndex, std::string attribute,
             std::string value) {
        // Setting the same five coordinates again replaces the earlier text.
        values_[{layer, split, std::move(element), subIndex, std::move(attribute)}] = std::move(value);
    }
    void setRoot(std::string attribute, std::string value) {
        set(noIndex, noIndex, "", noIndex, std::move(attribute), std::move(value));
    }
    void setLayer(int layer, std::string attribute, std::string value) {
        set(layer, noIndex, "", noIndex, std::move(attribute), std::move(value));
    }
    void setSplit(int layer, int split, std::string attribute, std::string value) {
        set(layer, split, "", noIndex, std::move(attribute), std::move(value));
    }
    void setElement(int layer, int split, std::string element, std::string attribute, std::string value) {
        set(layer, split, std::move(element), noIndex, std::move(attribute), std::move(value));
    }

    std::string getValue(int layer, int split, std::string_view element, int subIndex,
                         std::string_view attribute) const override {
        const auto it = values_.find({layer, split, std::string(element), subIndex, std::string(attribute)});
        // An unset attribute reads as an empty string rather than failing.
        return it == values_.end() ? std::string() : it->second;
    }

    std::vector<std::string> fxSlotTypes() const override { return fxSlots; }
    std::string fxValue(int slot, std::string_view attribute) const override {
        const auto it = fxValues.find({slot, std::string(attribute)});
        return it == fxValues.end() ? std::string() : it->second;
    }

    std::vector<std::string> fxSlots;
    std::map<std::pair<int, std::string>, std::string> fxValues;

  private:
    // Root and layer-level entries carry noIndex for the coordinates they lack, so they never
    // collide with split entries.
    std::map<std::tuple<int, int, std::string, int, std::string>, std::string> values_;
};

// A pool of named samples with integer properties.
class FakePool : public SamplePoolView {
  public:
    void add(std::string path, std::map<std::string, int> values) {
        // Duplicate paths are kept, and findSample's forward scan returns the earlier one.
        samples_.emplace_back(std::move(path), std::move(values));
    }
    int findSample(std::string_view path) const override {
        for (std::size_t index = 0; index < samples_.size(); ++index)
            if (samples_[index].first == path)
                return static_cast<int>(index);
        return -1;
    }
    int getSampleValue(int index, std::string_view key) const override {
        // An index outside the pool yields 0, including the -1 that findSample returns for an
        // unknown path.
        if (index < 0 || index >= static_cast<int>(samples_.size()))
            return 0;
        const auto& values = samples_[static_cast<std::size_t>(index)].second;
        const auto it = values.find(std::string(key));
        // An unknown key also yields 0.
        return it == values.end() ? 0 : it->second;
    }

  private:
    std::vector<std::pair<std::string, std::map<std::string, int>>> samples_;
};

} // namespace vtb::test

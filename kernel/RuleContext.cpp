#include "kernel/RuleContext.h"

#include "kernel/SamplePoolView.h"
#include "platform/NameHash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace vtb {

std::string RuleContext::documentValue(int layer, int split, std::string_view element, int subIndex,
                                       std::string_view attribute) const {
    return document != nullptr ? document->getValue(layer, split, element, subIndex, attribute)
                               : std::string();
}

std::string RuleContext::splitValue(const AttributeCall& call, std::string_view element,
                                    std::string_view attribute) const {
    return documentValue(call.layer, call.split, element, noIndex, attribute);
}

namespace {

// The sample file of a split: its path, a backslash when the path does not end with one, its name.
std::string sampleFile(std::string path, std::string_view name) {
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += name;
    return path;
}

template <typename Row> std::vector<Row> joinGroups(std::initializer_list<std::vector<Row>> groups) {
    std::vector<Row> rows;
    for (const std::vector<Row>& group : groups)
        rows.insert(rows.end(), group.begin(), group.end());
    return rows;
}

// The rows of a rule table by scope, element family and attribute, built once: an attribute finds the
// row naming it, else the element's row for every attribute (the first of each in table order).
template <typename Row> class RowIndex {
  public:
    explicit RowIndex(const std::vector<Row>& table) {
        std::size_t slots = 16;
        while (slots < 4 * table.size())
            slots *= 2;
        slots_.resize(slots);
        for (const Row& row : table) {
            insert(Key{row.scope, row.element, row.attribute}, &row);
            if (row.attribute.empty())
                insert(Key{row.scope, row.element, anyAttribute}, &row);
        }
    }

    [[nodiscard]] const Row* find(RuleScope scope, std::string_view elementFamily, std::string_view attribute,
                                  bool orElementRow) const {
        if (const Row* found = lookUp(Key{scope, elementFamily, attribute}))
            return found;
        return orElementRow ? lookUp(Key{scope, elementFamily, anyAttribute}) : nullptr;
    }

  private:
    // Stands for "every attribute" in a key; no attribute is named so.
    static constexpr std::string_view anyAttribute = "\x01*";

    // Views of the table's own texts, which live as long as the table.
    struct Key {
        RuleScope scope;
        std::string_view element;
        std::string_view attribute;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        const Row* row = nullptr;
    };

    // Every attribute of every instrument is looked up here: open addressing in a table at most a
    // quarter full finds most keys in their first slot.
    [[nodiscard]] std::size_t firstSlot(const Key& key) const {
        const std::uint64_t hash = (nameHash(key.element) * 31 + nameHash(key.attribute)) * 4 +
                                   static_cast<std::uint64_t>(key.scope);
        return finishHash(hash) & (slots_.size() - 1);
    }
    [[nodiscard]] const Row* lookUp(const Key& key) const {
        for (std::size_t slot = firstSlot(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            const Slot& held = slots_[slot];
            if (held.row == nullptr || held.key == key)
                return held.row;
        }
    }
    // The first row of each key is kept.
    void insert(const Key& key, const Row* row) {
        for (std::size_t slot = firstSlot(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            Slot& held = slots_[slot];
            if (held.row == nullptr) {
                held = {key, row};
                return;
            }
            if (held.key == key)
                return;
        }
    }

    std::vector<Slot> slots_;
};

} // namespace

int RuleContext::sampleIndex(const AttributeCall& call) const {
    if (pool == nullptr)
        return -1;
    return pool->findSample(
        sampleFile(splitValue(call, "Wave", "SamplePath"), splitValue(call, "Wave", "SampleName")));
}

int RuleContext::rememberedSampleIndex(const SplitParameterSet& set) const {
    return pool != nullptr ? pool->findSample(sampleFile(set.samplePath, set.sampleName)) : -1;
}

const std::vector<RuleRow>& ruleTable() {
    static const std::vector<RuleRow> table =
        joinGroups({instrumentRules(), modulationRules(), fmRules(), levelRules(), waveRules()});
    return table;
}

namespace {
const RowIndex<RuleRow>& ruleIndex() {
    static const RowIndex<RuleRow> index(ruleTable());
    return index;
}
} // namespace

const RuleRow* findRule(RuleScope scope, std::string_view elementFamily, std::string_view attribute) {
    return ruleIndex().find(scope, elementFamily, attribute, true);
}

const std::vector<ReverseRow>& reverseRuleTable() {
    static const std::vector<ReverseRow> table =
        joinGroups({instrumentReverseRules(), modulationReverseRules(), fmReverseRules(), levelReverseRules(),
                    waveReverseRules()});
    return table;
}

const ReverseRow* findReverseRule(RuleScope scope, std::string_view elementFamily,
                                  std::string_view attribute) {
    static const RowIndex<ReverseRow> index(reverseRuleTable());
    return index.find(scope, elementFamily, attribute, true);
}

std::string keyboardTableText(const kernelObject& client) {
    return client.getParameter("Kbd") != 0 ? std::to_string(client.getParameter("KbdNb") + 1) : "Off";
}

std::string reapply(RuleContext& context, const AttributeCall& call, std::string_view element,
                    std::string_view attribute) {
    const std::string value = context.splitValue(call, element, attribute);
    if (value.empty())
        return {};
    AttributeCall again = call;
    again.element = element;
    again.elementFamily = element;
    again.attribute = attribute;
    again.value = value;
    const RuleRow* row = ruleIndex().find(RuleScope::Split, element, attribute, false);
    return row != nullptr ? row->rule(context, again) : std::string();
}

} // namespace vtb

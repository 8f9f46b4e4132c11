#include "kernel/RuleContext.h"

#include "kernel/SamplePoolView.h"
#include "platform/NameHash.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>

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
        for (const Row& row : table) {
            rows_.try_emplace(Key{row.scope, row.element, row.attribute}, &row);
            if (row.attribute.empty())
                rows_.try_emplace(Key{row.scope, row.element, anyAttribute}, &row);
        }
    }

    [[nodiscard]] const Row* find(RuleScope scope, std::string_view elementFamily, std::string_view attribute,
                                  bool orElementRow) const {
        if (const auto found = rows_.find(Key{scope, elementFamily, attribute}); found != rows_.end())
            return found->second;
        if (!orElementRow)
            return nullptr;
        const auto any = rows_.find(Key{scope, elementFamily, anyAttribute});
        return any != rows_.end() ? any->second : nullptr;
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
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return finishHash((nameHash(key.element) * 31 + nameHash(key.attribute)) * 4 +
                              static_cast<std::uint64_t>(key.scope));
        }
    };
    std::unordered_map<Key, const Row*, KeyHash> rows_;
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

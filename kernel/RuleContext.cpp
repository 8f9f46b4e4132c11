#include "kernel/RuleContext.h"

#include "kernel/SamplePoolView.h"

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

// The row naming the attribute, else the element's row for every attribute.
template <typename Row>
const Row* findRow(const std::vector<Row>& table, RuleScope scope, std::string_view elementFamily,
                   std::string_view attribute) {
    const Row* match = nullptr;
    for (const Row& row : table) {
        if (row.scope != scope || row.element != elementFamily)
            continue;
        if (row.attribute == attribute)
            return &row;
        if (row.attribute.empty() && match == nullptr)
            match = &row;
    }
    return match;
}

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

const RuleRow* findRule(RuleScope scope, std::string_view elementFamily, std::string_view attribute) {
    return findRow(ruleTable(), scope, elementFamily, attribute);
}

const std::vector<ReverseRow>& reverseRuleTable() {
    static const std::vector<ReverseRow> table =
        joinGroups({instrumentReverseRules(), modulationReverseRules(), fmReverseRules(), levelReverseRules(),
                    waveReverseRules()});
    return table;
}

const ReverseRow* findReverseRule(RuleScope scope, std::string_view elementFamily,
                                  std::string_view attribute) {
    return findRow(reverseRuleTable(), scope, elementFamily, attribute);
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
    for (const RuleRow& row : ruleTable())
        if (row.scope == RuleScope::Split && row.element == element && row.attribute == attribute)
            return row.rule(context, again);
    return {};
}

} // namespace vtb

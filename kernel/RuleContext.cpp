#include "kernel/RuleContext.h"

#include "kernel/SamplePoolView.h"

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

int RuleContext::sampleIndex(const AttributeCall& call) const {
    if (pool == nullptr)
        return -1;
    std::string file = splitValue(call, "Wave", "SamplePath");
    if (!file.empty() && file.back() != '\\')
        file += '\\';
    file += splitValue(call, "Wave", "SampleName");
    return pool->findSample(file);
}

const std::vector<RuleRow>& ruleTable() {
    static const std::vector<RuleRow> table = [] {
        std::vector<RuleRow> rows;
        for (std::vector<RuleRow> group :
             {instrumentRules(), modulationRules(), fmRules(), levelRules(), waveRules()})
            rows.insert(rows.end(), group.begin(), group.end());
        return rows;
    }();
    return table;
}

const RuleRow* findRule(RuleScope scope, std::string_view elementFamily, std::string_view attribute) {
    const RuleRow* match = nullptr;
    for (const RuleRow& row : ruleTable()) {
        if (row.scope != scope || row.element != elementFamily)
            continue;
        if (row.attribute == attribute)
            return &row;
        if (row.attribute.empty() && match == nullptr)
            match = &row;
    }
    return match;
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

/*
 * Helpers for the instrument tests. A recording compiler link logs each attribute change instead
 * of compiling. Further helpers flatten XML nodes into string lists that EXPECT_EQ can compare,
 * and others parse instrument text and load it into a document. A node returned by parseRoot
 * belongs to the caller's pugi document, which must outlive it.
 */
#pragma once
// Small helpers shared by the instrument document tests.

#include "instrument/InstrumentDocument.h"
#include "instrument/InstrumentFile.h"
#include "instrument/InstrumentLinks.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtb::test {

// A compiler stand-in that records the attribute changes it is given and corrects one attribute.
class RecordingCompiler : public InstrumentCompilerLink {
  public:
    // Returned by targetFormat and replaced by setTargetFormat, which always reports success.
    std::string target;
    // One entry per call, as "element|layer|split|subIndex|attribute=value"; effect-rack changes
    // start with "rack|" and put the slot where the layer would be.
    std::vector<std::string> applied;
    // applyAttribute returns `correction` only for this attribute name, and an empty string for
    // every other one.
    std::string correctedAttribute;
    std::string correction;
    // Counts of compileDocument and clear calls, so tests can check how often the document was
    // recompiled or cleared.
    int compiled = 0;
    int cleared = 0;

    std::string targetFormat() const override { return target; }
    bool setTargetFormat(std::string_view keyword) override {
        target = keyword;
        return true;
    }
    void clear() override { ++cleared; }
    void compileDocument(const InstrumentDocument&) override { ++compiled; }
    std::string applyAttribute(std::string_view element, int layer, int split, int subIndex,
                               std::string_view attribute, std::string_view value) override {
        applied.push_back(std::string(element) + "|" + std::to_string(layer) + "|" + std::to_string(split) +
                          "|" + std::to_string(subIndex) + "|" + std::string(attribute) + "=" +
                          std::string(value));
        return attribute == correctedAttribute ? correction : std::string();
    }
    void applyFxAttribute(int slot, std::string_view element, int subIndex, std::string_view attribute,
                          std::string_view value) override {
        applied.push_back("rack|" + std::string(element) + "|" + std::to_string(slot) + "|" +
                          std::to_string(subIndex) + "|" + std::string(attribute) + "=" + std::string(value));
    }
};

// Attribute names in document order, so tests can check both presence and order.
inline std::vector<std::string> attributeNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_attribute attribute : node.attributes())
        names.emplace_back(attribute.name());
    return names;
}

// Element children only; text, comments and processing instructions are skipped.
inline std::vector<std::string> childTags(pugi::xml_node node) {
    std::vector<std::string> tags;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            tags.emplace_back(child.name());
    return tags;
}

// "key:value" for every point of a table.
inline std::vector<std::string> tablePoints(pugi::xml_node table) {
    // A point without Key or Value gives an empty string on that side, because pugixml returns ""
    // for a missing attribute.
    std::vector<std::string> points;
    for (pugi::xml_node point : table.children())
        if (point.type() == pugi::node_element)
            points.push_back(std::string(point.attribute("Key").value()) + ":" +
                             point.attribute("Value").value());
    return points;
}

// Parses `xml` (an instrument document) into `parsed`; fails the test when it does not parse.
inline pugi::xml_node parseRoot(pugi::xml_document& parsed, std::string_view xml) {
    std::string message;
    // EXPECT rather than ASSERT, so the test goes on; on failure the returned node can be null.
    EXPECT_TRUE(parseInstrumentText(xml, "test.vti", parsed, message)) << message;
    return parsed.document_element();
}

// Loads `xml` into `document`; returns loadDocument's result.
inline int loadText(InstrumentDocument& document, std::string_view xml, std::string_view target = {}) {
    pugi::xml_document parsed;
    const pugi::xml_node rootNode = parseRoot(parsed, xml);
    // -99 is returned when the text did not parse, so loadDocument is never given an empty
    // document. `parsed` is moved into the document, and rootNode is not used after that.
    return rootNode ? document.loadDocument(std::move(parsed), target) : -99;
}

} // namespace vtb::test

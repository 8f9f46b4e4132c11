#pragma once
// Reading and writing the attribute texts of instrument documents, and walking their element children.
// Every value of a document is text; these helpers give the numbers the way the documents spell them.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace vtb {

// The shortest decimal text that reads back to the same double ("0.99", "-5.17", "1", "1e-07").
// Negative zero is written "0"; a value that is not finite is written "0".
[[nodiscard]] std::string formatReal(double value);
// Exactly three digits after the point ("-16.021", "-6.000"); not finite gives "0.000".
[[nodiscard]] std::string formatRealThreeDecimals(double value);

// True when the first character is "1", "T", "Y", "t" or "y".
[[nodiscard]] bool readBoolean(std::string_view text);

// 20·log10(x) for x above 0, else -96: the level of a linear amplitude in decibels.
[[nodiscard]] double decibelsOrFloor(double linear);

// A double turned into an int with its fraction dropped, held to the int range (NaN gives 0).
[[nodiscard]] int truncateToInt(double value);

// Attribute text, empty when the attribute is absent.
[[nodiscard]] std::string attributeText(pugi::xml_node node, std::string_view name);
[[nodiscard]] int attributeInteger(pugi::xml_node node, std::string_view name);
[[nodiscard]] double attributeReal(pugi::xml_node node, std::string_view name);
// Sets (or adds at the end) the attribute.
void setAttributeText(pugi::xml_node node, std::string_view name, std::string_view value);
void setAttributeInteger(pugi::xml_node node, std::string_view name, long long value);
void setAttributeReal(pugi::xml_node node, std::string_view name, double value);
void removeAttribute(pugi::xml_node node, std::string_view name);

// Element children only; text and other nodes are not part of the document model.
[[nodiscard]] int elementChildCount(pugi::xml_node node);
// The element child at `index`, or an empty node.
[[nodiscard]] pugi::xml_node elementChild(pugi::xml_node node, int index);
// The first element child with this tag, or an empty node.
[[nodiscard]] pugi::xml_node firstChildNamed(pugi::xml_node node, std::string_view tag);
[[nodiscard]] pugi::xml_node lastElementChild(pugi::xml_node node);
[[nodiscard]] pugi::xml_node nextElement(pugi::xml_node node);
[[nodiscard]] pugi::xml_node previousElement(pugi::xml_node node);

// The full path of the directory that holds `file` (made absolute against the working directory).
[[nodiscard]] std::string directoryHoldingFile(const std::string& file);

// True when elements below `node` (counting `node` as level 1) reach deeper than `levels`. Walks the tree
// without recursion, so it is safe on any tree the parser built.
[[nodiscard]] bool nestedDeeperThan(pugi::xml_node node, int levels);

} // namespace vtb

#pragma once
// Keyboard and tuning tables: "Segment" children with "Key" (integer 0..127) and "Value" (real), in
// ascending key order.

#include <pugixml.hpp>

#include <string_view>

namespace vtb {

// Appends a point (a "Segment" element) at the end of the table.
pugi::xml_node appendTablePoint(pugi::xml_node table, int key, std::string_view value);

// Keeps the points inside [startNote, endNote] and adds points at the ends of the range, where they fall
// between two points, with the value interpolated between them, so the table keeps its course there.
void clipTableToRange(pugi::xml_node table, int startNote, int endNote);

// Walking from the last point down, removes each middle point of three that lies on the straight line
// through the other two (within 0.001). The first and last points are always kept.
void simplifyTable(pugi::xml_node table);

} // namespace vtb

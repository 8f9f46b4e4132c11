/*
 * Edits keyboard tables in place as pugixml nodes. tablePoints takes a snapshot of the element
 * children of a table, keeping each node beside its key and value. clipTableToRange and
 * simplifyTable use that snapshot, or sibling walks, to decide which nodes to remove or insert,
 * and interpolate gives the values of any new end points. appendTablePoint builds a point from a
 * key and a value that is already text.
 */
#include "instrument/KeyboardTables.h"

#include "instrument/DocumentValues.h"

#include <cmath>
#include <vector>

namespace vtb {
namespace {

// Keeps the node beside its parsed key and value, so a point read from the snapshot can still be
// removed from the table afterwards.
struct Point {
    pugi::xml_node node;
    int key;
    double value;
};

std::vector<Point> tablePoints(pugi::xml_node table) {
    std::vector<Point> points;
    // Only element children count as points, so text or comment nodes in the table never shift the
    // pairing of neighbours.
    for (pugi::xml_node point = table.first_child(); point; point = point.next_sibling())
        if (point.type() == pugi::node_element)
            points.push_back({point, attributeInteger(point, "Key"), attributeReal(point, "Value")});
    return points;
}

double interpolate(const Point& lower, const Point& upper, int key) {
    // Equal keys would divide by zero, so the lower point's value is used. Example: (10, 0) and
    // (20, 100) at key 15 give 0 + 100 × 5 / 10 = 50.
    if (upper.key == lower.key)
        return lower.value;
    return lower.value + (upper.value - lower.value) * static_cast<double>(key - lower.key) /
                             static_cast<double>(upper.key - lower.key);
}

void setPoint(pugi::xml_node point, int key, double value) {
    setAttributeInteger(point, "Key", key);
    setAttributeReal(point, "Value", value);
}

} // namespace

pugi::xml_node appendTablePoint(pugi::xml_node table, int key, std::string_view value) {
    pugi::xml_node point = table.append_child("Segment");
    setAttributeInteger(point, "Key", key);
    setAttributeText(point, "Value", value);
    return point;
}

void clipTableToRange(pugi::xml_node table, int startNote, int endNote) {
    // A null table, such as a split without that element, is left alone.
    if (!table)
        return;
    // The snapshot is taken before any removal, because removing nodes changes the sibling chain
    // the loop would otherwise walk.
    const std::vector<Point> points = tablePoints(table);
    // An inverted range keeps no key, so every point is removed and the table element stays behind
    // empty.
    if (startNote > endNote) {
        for (const Point& point : points)
            table.remove_child(point.node);
        return;
    }

    // The points that enclose each end of the range, when the end falls strictly between two of them.
    bool addStart = false;
    bool addEnd = false;
    double startValue = 0.0;
    double endValue = 0.0;
    // The checks are strict, so an end that sits exactly on an existing point keeps that point and
    // adds nothing. Example: points 0:0 and 127:127 clipped to 60..72 add 60:60 and 72:72 and
    // remove both originals.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (!addStart && points[i].key < startNote && startNote < points[i + 1].key) {
            addStart = true;
            startValue = interpolate(points[i], points[i + 1], startNote);
        }
        if (!addEnd && points[i].key < endNote && endNote < points[i + 1].key) {
            addEnd = true;
            endValue = interpolate(points[i], points[i + 1], endNote);
        }
    }
    if (startNote == endNote)
        addEnd = false; // one point serves both ends

    pugi::xml_node firstKept;
    for (const Point& point : points) {
        if (point.key < startNote || point.key > endNote)
            table.remove_child(point.node);
        else if (!firstKept)
            firstKept = point.node;
    }
    // The start point goes before the first kept point, or is appended when none is kept, so
    // ascending key order holds. The end point is always last.
    if (addStart) {
        pugi::xml_node point =
            firstKept ? table.insert_child_before("Segment", firstKept) : table.append_child("Segment");
        setPoint(point, startNote, startValue);
    }
    if (addEnd)
        setPoint(table.append_child("Segment"), endNote, endValue);
}

void simplifyTable(pugi::xml_node table) {
    // Walks downward from the last point with three neighbours at a time. `high` is moved down
    // only when its middle neighbour is kept.
    pugi::xml_node high = lastElementChild(table);
    while (high) {
        const pugi::xml_node middle = previousElement(high);
        if (!middle)
            break;
        const pugi::xml_node low = previousElement(middle);
        if (!low)
            break;
        const int kh = attributeInteger(high, "Key");
        const int km = attributeInteger(middle, "Key");
        const int kl = attributeInteger(low, "Key");
        const double vh = attributeReal(high, "Value");
        const double vm = attributeReal(middle, "Value");
        const double vl = attributeReal(low, "Value");
        bool onLine = false;
        // Equal outer keys give no line, so the middle point stays.
        if (kl != kh) {
            const double slope = (vl - vh) / (static_cast<double>(kl) - static_cast<double>(kh));
            // This is the line through the low and high points, evaluated at the middle key.
            // Example: keys 0, 64, 127 with values 0, 64, 127 put the middle point on the line, so
            // it is removed.
            onLine = std::fabs(vm - slope * (static_cast<double>(km) - static_cast<double>(kh)) - vh) < 0.001;
        }
        // After a removal the next lower index names the same high point, now with new neighbours.
        if (onLine)
            table.remove_child(middle);
        else
            high = middle;
    }
}

} // namespace vtb

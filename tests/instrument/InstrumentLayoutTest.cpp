/*
 * Checks, over a table of XML cases, that the layout functions find layers and splits by position
 * and not by tag. The cases expect the root's element children before its last three to be layers,
 * and a layer's element children before its last four to be its splits. Each case is parsed with
 * comments and processing instructions kept, so that those nodes are really present and must be
 * skipped. Counts, indexed access and out-of-range indices are each checked against the node
 * lists.
 */
#include "instrument/InstrumentLayout.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace vtb {
namespace {

// The "Name" attribute of each node, to show which elements the layout picked.
std::vector<std::string> names(const std::vector<pugi::xml_node>& nodes) {
    std::vector<std::string> result;
    for (const pugi::xml_node node : nodes)
        result.emplace_back(node.attribute("Name").value());
    return result;
}

// One parameter row: a label, the XML to parse, and the expected Name of each layer, in order.
struct LayoutCase {
    const char* description;
    const char* xml;
    std::vector<std::string> layers;
    // Splits of the first layer.
    std::vector<std::string> splits;
};

class InstrumentLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InstrumentLayoutTest, FindsLayersAndSplitsBeforeTheFixedElements) {
    const LayoutCase& c = GetParam();
    pugi::xml_document document;
    // parse_comments and parse_pi keep those nodes in the tree; without them pugixml drops them,
    // and the second case would not show that they are skipped.
    ASSERT_TRUE(document.load_string(c.xml, pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    const pugi::xml_node root = document.document_element();

    const std::vector<pugi::xml_node> layers = layerNodes(root);
    EXPECT_EQ(names(layers), c.layers);
    EXPECT_EQ(layerCount(root), static_cast<int>(c.layers.size()));
    const pugi::xml_node first = layerAt(root, 0);
    // layerAt(0) must match the first node of layerNodes, and must be a null node when there are
    // no layers.
    EXPECT_EQ(first, layers.empty() ? pugi::xml_node() : layers.front());
    // Both one past the last index and -1 give a null node rather than wrapping around.
    EXPECT_EQ(layerAt(root, layerCount(root)), pugi::xml_node());
    EXPECT_EQ(layerAt(root, -1), pugi::xml_node());

    // With no layers, `first` is null and splitNodes on it must give an empty list, as in the last
    // two cases.
    EXPECT_EQ(names(splitNodes(first)), c.splits);
    EXPECT_EQ(splitCount(first), static_cast<int>(c.splits.size()));
    EXPECT_EQ(splitAt(first, splitCount(first)), pugi::xml_node());
    EXPECT_EQ(splitAt(first, -1), pugi::xml_node());
    for (int index = 0; index < splitCount(first); ++index)
        EXPECT_EQ(splitAt(first, index).attribute("Name").value(), c.splits[static_cast<std::size_t>(index)]);
}

// Test names are "case" plus the index because the descriptions hold spaces and semicolons, which
// gtest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentLayoutTest,
    ::testing::Values(
        LayoutCase{"two layers; the first with two splits",
                   "<i><L Name='a'><S Name='s1'/><S Name='s2'/><K/><K/><K/><K/></L>"
                   "<L Name='b'><K/><K/><K/><K/></L><T/><A/><F/></i>",
                   {"a", "b"},
                   {"s1", "s2"}},
        LayoutCase{"comments, text and instructions are not elements",
                   "<i><!-- c --><L Name='a'>text<S Name='s1'/><?p?><K/><K/><!-- c --><K/><K/></L>"
                   "<?p?><T/><A/><F/></i>",
                   {"a"},
                   {"s1"}},
        LayoutCase{"the tags do not matter, only the position",
                   "<i><X Name='a'><Y Name='s1'/><KbdTable1 Name='s2'/><Z/><Z/><Z/><Z/></X>"
                   "<Layer Name='b'/><Layer/><Layer/><Layer/></i>",
                   {"a", "b"},
                   {"s1", "s2"}},
        LayoutCase{"fewer than the fixed elements give no layers", "<i><L Name='a'/><T/></i>", {}, {}},
        LayoutCase{"a layer with fewer than the keyboard tables has no splits",
                   "<i><L Name='a'><S Name='s1'/><K/></L><T/><A/><F/></i>",
                   {"a"},
                   {}},
        LayoutCase{"an empty root", "<i/>", {}, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace vtb

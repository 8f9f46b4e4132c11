/*
 * Tests the Drumset document: its default root attributes and their order, how load() upgrades or
 * refuses a document by its Version, group lookup through the Group/Order list, new instrument
 * entries and the editor's column ranges. Each test writes its documents to a scratch directory
 * and reads them back with load().
 */
#include "bank/Drumset.h"
#include "platform/Version.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vtb {
namespace {

// Collects the attribute names of `node` in document order, so a test checks both which attributes
// are present and in what order.
std::vector<std::string> attributeNames(pugi::xml_node node) {
    std::vector<std::string> names;
    for (pugi::xml_attribute attribute : node.attributes())
        names.emplace_back(attribute.name());
    return names;
}

class DrumsetTest : public ::testing::Test {
protected:
    Drumset drumset;
    test::ScratchDirectory scratch;
};

// A new drumset has format version 1.02, the running editor's version and Size "N/A", with an
// empty Group/Order and no instruments.
TEST_F(DrumsetTest, DefaultContent) {
    const std::vector<std::string> expected{"Version", "EditorVersion", "Path",    "Type",
                                            "Style",   "Size",          "Comment", "PublicComment"};
    EXPECT_EQ(attributeNames(drumset.root()), expected);
    EXPECT_EQ(std::string(drumset.root().name()), "drumset");
    EXPECT_EQ(drumset.property("Version"), "1.02");
    EXPECT_EQ(drumset.property("EditorVersion"), vtb::versionText);
    EXPECT_EQ(drumset.property("Size"), "N/A");
    EXPECT_TRUE(drumset.root().child("Group").child("Order"));
    EXPECT_EQ(drumset.entryCount("InstrumentList"), 0);
}

// A 1.00 document loses its PublicComment and is raised to 1.02 with the current editor version,
// while a 1.01 document keeps its PublicComment.
TEST_F(DrumsetTest, OldDocumentGetsEmptyPublicComment) {
    ASSERT_TRUE(drumset.load(scratch.write("kit.vtd", R"(<drumset Version="1.00" PublicComment="old">
        <InstrumentList/></drumset>)")));
    EXPECT_EQ(drumset.property("PublicComment"), "");
    EXPECT_EQ(drumset.property("Version"), "1.02");
    EXPECT_EQ(drumset.property("EditorVersion"), vtb::versionText);

    ASSERT_TRUE(drumset.load(scratch.write("kit2.vtd", R"(<drumset Version="1.01" PublicComment="kept"/>)")));
    EXPECT_EQ(drumset.property("PublicComment"), "kept");
}

// A version above 1.02 makes load() fail with the update message, and Type does not take the
// refused document's "X".
TEST_F(DrumsetTest, NewerDocumentIsRefused) {
    EXPECT_FALSE(drumset.load(scratch.write("kit.vtd", R"(<drumset Version="1.03" Type="X"/>)")));
    EXPECT_EQ(drumset.lastMessage(),
              "Software update required: this drumset was made with a more recent version of the Velto Drumset Editor "
              "than this one.\n Its format is incompatible with this version of the Velto Drumset Editor. Please "
              "update to the most recent version of this editor.");
    EXPECT_EQ(drumset.property("Type"), "");
}

// Group indices count from 0 in the order of the children of Group/Order; an empty or unknown name
// gives -1.
TEST_F(DrumsetTest, GroupIndexIsThePositionInTheOrderList) {
    ASSERT_TRUE(drumset.load(scratch.write("kit.vtd", R"(<drumset Version="1.02">
  <InstrumentList MultiSelection="0"/>
  <Group><Order><HiHat/><Toms/><Cymbals/></Order></Group></drumset>)")));
    EXPECT_EQ(drumset.groupIndex("HiHat"), 0);
    EXPECT_EQ(drumset.groupIndex("Cymbals"), 2);
    EXPECT_EQ(drumset.groupIndex(""), -1);
    EXPECT_EQ(drumset.groupIndex("Cowbell"), -1);
}

// The entry's Name is the file name without its extension, and Size stays "N/A" until it is
// computed.
TEST_F(DrumsetTest, NewDrumInstrumentEntry) {
    pugi::xml_node entry = drumset.createEntry(drumset.list("InstrumentList"), scratch.file("Kick.vti"));
    const std::vector<std::string> expected{"Name",       "Path",     "Active", "Group", "Type",
                                            "Style",      "CoarseTune", "FineTune", "Volume", "Decay",
                                            "Size",       "Comment",  "Selected"};
    EXPECT_EQ(attributeNames(entry), expected);
    EXPECT_EQ(std::string(entry.attribute("Name").value()), "Kick");
    EXPECT_EQ(std::string(entry.attribute("Size").value()), "N/A");
}

TEST_F(DrumsetTest, ColumnRanges) {
    EXPECT_EQ(drumset.columnMinimum("Key"), 1);
    EXPECT_EQ(drumset.columnMaximum("Key"), 127);
    EXPECT_EQ(drumset.columnMinimum("FineTune"), -100);
    EXPECT_EQ(drumset.columnMaximum("Pan"), 1);
}

} // namespace
} // namespace vtb

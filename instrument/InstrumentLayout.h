#pragma once
// Where the layers and splits of an instrument element tree are. The layers are the element children of
// the root less the fixed elements that follow them; the splits of a layer are its element children less
// the keyboard tables that follow them. Everything that walks layers or splits finds them here.

#include <pugixml.hpp>

#include <array>
#include <vector>

namespace vtb {

// The fixed elements that follow the layers of the root, and the tables that follow the splits of a layer.
inline constexpr std::array<const char*, 3> rootFixedElements{"TuningTable", "AutoSampleVariation", "FXRack"};
inline constexpr std::array<const char*, 4> layerTableElements{"KbdTable1", "KbdTable2", "KbdTable3",
                                                               "KbdTable4"};

inline constexpr int fixedRootElementCount = static_cast<int>(rootFixedElements.size());
inline constexpr int keyboardTableCount = static_cast<int>(layerTableElements.size());

// Counts never fall below 0, whatever the tree holds.
[[nodiscard]] int layerCount(pugi::xml_node root);
[[nodiscard]] int splitCount(pugi::xml_node layer);

// The layer or split at `index`, or an empty node when there is none.
[[nodiscard]] pugi::xml_node layerAt(pugi::xml_node root, int index);
[[nodiscard]] pugi::xml_node splitAt(pugi::xml_node layer, int index);

// In document order.
[[nodiscard]] std::vector<pugi::xml_node> layerNodes(pugi::xml_node root);
[[nodiscard]] std::vector<pugi::xml_node> splitNodes(pugi::xml_node layer);

} // namespace vtb

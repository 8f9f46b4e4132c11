#pragma once
// How an attribute of an instrument document is addressed by layer, split and child index.

namespace vtb {

// Index value meaning "not this level": layer noIndex addresses the root, split noIndex the layer
// itself, subIndex noIndex the element itself rather than one of its children.
inline constexpr int noIndex = -3;

} // namespace vtb

#pragma once
// The estimate, made while the instruments are loaded, of where each definition will lie in the
// instrument part: its 64K-word page, without and with the instrument names in front of the
// definitions. The instrument part itself places the definitions later; the estimate lets the reports
// and the size checks work before that.

#include <cstdint>
#include <string>
#include <string_view>

namespace vtb {

class InstrumentRegistry;
struct RegistryEntry;

// Words of one page of the instrument part; no definition may cross a page boundary.
inline constexpr std::uint64_t estimatePageWords = 0x10000;
// Largest definition or drumset (in words) that the chip can address.
inline constexpr std::uint64_t largestDefinitionWords = 0x10000;

// Words of the name area in front of a definition when names are stored: a length word and the name's
// bytes two to a word, exactly as the instrument part writes it (a name counted in characters would
// make the estimate short for any non-ASCII name and push definitions behind the samples).
[[nodiscard]] std::uint32_t nameAreaEstimate(std::string_view displayName);

// Places a definition of `words` words behind the `length` words already used of the part that starts
// at word `first`: when it would cross a page boundary, `length` moves up to the boundary first. Returns
// the page of the definition; `length` grows by `words`.
int estimateDefinitionPage(std::uint64_t first, std::uint32_t& length, std::uint32_t words);

// The estimates of an instrument entry whose `size` is known: `pageEstimate` on the registry's
// `partLength` and `namedPageEstimate` on its `namedPartLength`.
void estimateInstrumentPages(InstrumentRegistry& registry, RegistryEntry& entry, std::uint64_t first);

// The estimates of a drumset entry whose members were sized before it. A drumset larger than the chip
// can address is a load error (`drumsetFile` names it in the message) except on SNDF (`sndf`), where it
// takes one more word per key; members that would lie on another page than the drumset are estimated
// again next to it. A drumset without instruments is left alone.
void estimateDrumsetPages(InstrumentRegistry& registry, RegistryEntry& entry, std::uint64_t first,
                          const std::string& drumsetFile, bool sndf);

} // namespace vtb

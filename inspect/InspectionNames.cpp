/*
 * Turns the coded values of an inspected image into the words both the text and the JSON accounts
 * print. Header flags are matched bit by bit against a fixed table of known bits. Every other
 * helper maps one code or enum to a fixed string, with a fallback for values it does not
 * recognise.
 */
#include "inspect/InspectionNames.h"

#include "compiler/image/HeaderFlags.h"
#include "sample/SampleFormatCode.h"

#include <fmt/format.h>

#include <array>

namespace vtb {

namespace {

// One known header flag: its single-bit mask and the name printed for it.
struct FlagName {
    std::uint16_t bit;
    std::string_view name;
};

// clang-format off
constexpr std::array<FlagName, 6> flagNames{{
    {settings_flags::relocatable,     "relocatable"},
    {settings_flags::no32BitKey,      "no 32-bit key"},
    {settings_flags::encryption,      "encryption"},
    {settings_flags::nandFlash,       "NAND flash"},
    {settings_flags::nandFlash4k,     "NAND flash 4k pages"},
    {settings_flags::instrumentNames, "instrument names"},
}};
// clang-format on

} // namespace

// Walks all 16 bits from the lowest up, so names come out in bit order. A set bit with no entry in
// flagNames keeps its four-digit hex value as its name, so bit 15 without an entry reads "0x8000".
std::vector<std::string> headerFlagNames(std::uint16_t flags) {
    std::vector<std::string> names;
    for (unsigned bit = 0; bit < 16; ++bit) {
        const auto value = static_cast<std::uint16_t>(1u << bit);
        if ((flags & value) == 0)
            continue;
        std::string name = fmt::format("0x{:04X}", value);
        for (const FlagName& known : flagNames)
            if (known.bit == value)
                name = known.name;
        names.push_back(std::move(name));
    }
    return names;
}

// The no32BitKey bit only matters when the encryption bit is set; with encryption clear the answer
// is "none" whatever no32BitKey holds.
std::string_view encryptionName(std::uint16_t flags) {
    if ((flags & settings_flags::encryption) == 0)
        return "none";
    return (flags & settings_flags::no32BitKey) != 0 ? "128-bit key, sample data encrypted" : "32-bit key";
}

std::string_view targetName(const InspectedHeader& header) {
    return header.target ? targetFormatName(*header.target) : "unknown";
}

// Only type 1 counts as "free"; every other value, unknown ones included, is shown as "file".
std::string_view memoryTableTypeName(int type) {
    return type == 1 ? "free" : "file";
}

std::string_view definitionKindName(DefinitionKind kind) {
    switch (kind) {
    case DefinitionKind::Instrument:
        return "instrument";
    case DefinitionKind::Drumset:
        return "drumset";
    case DefinitionKind::DrumInstrument:
        return "drum instrument";
    }
    // Reached only for a value outside the listed enumerators, which then reads as "instrument".
    return "instrument";
}

std::string_view definitionEndName(DefinitionEnd end) {
    switch (end) {
    case DefinitionEnd::Layout:
        return "layout";
    case DefinitionEnd::NextDefinition:
        return "next definition";
    case DefinitionEnd::SamplePart:
        return "sample part";
    case DefinitionEnd::ImageEnd:
        return "image end";
    case DefinitionEnd::Unknown:
        return "unknown";
    }
    return "unknown";
}

// The width test comes first, so a code with both output16 and highByte reads "16-bit". A channel
// word is added only when the stereo bit is set, e.g. stereo with rightChannel gives "8-bit low
// right" if neither width bit is set.
std::string sampleFormatName(int code) {
    using namespace sampleformat;
    std::string name = (code & output16) != 0   ? "16-bit"
                       : (code & highByte) != 0 ? "8-bit high"
                                                : "8-bit low";
    if ((code & stereo) != 0)
        name += (code & rightChannel) != 0 ? " right" : " left";
    return name;
}

} // namespace vtb

// libFuzzer target: the sample map reader on arbitrary bytes, as the text of a map file. Every entry it
// takes must come back unchanged through the writer's line, and the package encodings must undo
// themselves.

#include "sample/SampleMapScrambling.h"
#include "sample/SampleMapText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vtb::MapTextContent content = vtb::parseMapText(text, 24);
    if (content.problems.size() > vtb::maxMapProblemsKept ||
        content.problemCount < static_cast<int>(content.problems.size()))
        __builtin_trap();
    for (const vtb::ReadMapEntry& entry : content.entries) {
        const vtb::MapLineFields& fields = entry.fields;
        if (fields.length < 1 || fields.address + static_cast<std::uint64_t>(fields.length) > (1ull << 32))
            __builtin_trap();
        const std::string line = vtb::mapEntryLine(fields, 24, vtb::mapNameWidth);
        if (fields.isPackage && line.size() >= vtb::mapPackageLineLimit)
            continue;
        const vtb::MapTextContent again = vtb::parseMapText(line, 24);
        if (again.problemCount != 0 || again.entries.size() != 1)
            __builtin_trap();
        const vtb::MapLineFields& back = again.entries.front().fields;
        if (back.address != fields.address || back.length != fields.length || back.code != fields.code ||
            back.removed != fields.removed || back.isPackage != fields.isPackage || back.dir != fields.dir)
            __builtin_trap();
    }
    const std::optional<std::string> decoded = vtb::decodePrintableMapText(vtb::printableMapText(text));
    if (!decoded || *decoded != text)
        __builtin_trap();
    return 0;
}

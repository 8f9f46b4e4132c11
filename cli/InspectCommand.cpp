/*
 * Implements the inspect subcommand of vtbc: it takes one image path and an optional --json flag,
 * then reads the image and, if present, the .map file with the same stem, each within a size
 * limit. Both are handed to inspectImage, and the resulting inspection is printed either as JSON
 * or as text preceded by the paths used. The exit status follows the inspection: 1 when it reports
 * damage, even though the readable part is still printed, and 2 for usage errors or an unreadable
 * image.
 */
#include "cli/InspectCommand.h"

#include "compiler/samplepart/MapList.h"
#include "inspect/ImageInspection.h"
#include "inspect/InspectionJson.h"
#include "inspect/InspectionText.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vtb {

namespace {

// The largest image a chip can address: 2^32 words.
constexpr std::uintmax_t maxImageBytes = std::uintmax_t{1} << 33;

void printInspectUsage(std::ostream& stream) {
    stream
        << "Usage: vtbc inspect [--json] BANK.bin\n"
           "Prints the header, memory table, MIDI mapping table, definitions, drumsets and, with the\n"
           "BANK.map beside it, the sample ranges of a compiled soundbank image.\n"
           "Exit status: 0 readable, 1 damaged (what could be read is printed), 2 bad usage or unreadable.\n";
}

// The whole file, or nothing when it is not a regular file of at most `limit` bytes that can be read.
std::optional<std::string> readFile(const std::filesystem::path& path, std::uintmax_t limit) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    // The size is checked before the buffer is allocated, so an oversized file is never read into
    // memory; a missing path or a directory has already failed above.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > limit)
        return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string content(static_cast<std::size_t>(size), '\0');
    // A file that shrank after its size was taken fails this read.
    if (!stream.read(content.data(), static_cast<std::streamsize>(size)))
        return std::nullopt;
    return content;
}

} // namespace

int runInspectCommand(int argumentCount, char** arguments) {
    bool json = false;
    std::optional<std::filesystem::path> imagePath;
    // Indexing starts at 0, so every element of arguments is treated as an inspect argument.
    for (int index = 0; index < argumentCount; ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "--json") {
            json = true;
        } else if (argument == "-h" || argument == "--help") {
            printInspectUsage(std::cout);
            return 0;
        } else if ((argument.size() > 1 && argument.front() == '-') || imagePath) {
            std::cerr << "vtbc inspect: unexpected argument '" << argument << "'\n";
            printInspectUsage(std::cerr);
            return 2;
        } else {
            imagePath = std::filesystem::path(argument);
        }
    }
    // An empty string argument yields an empty path, which is treated as missing.
    if (!imagePath || imagePath->empty()) {
        printInspectUsage(std::cerr);
        return 2;
    }
    const std::optional<std::string> image = readFile(*imagePath, maxImageBytes);
    if (!image) {
        std::cerr << "vtbc inspect: '" << imagePath->string() << "' is not a readable file\n";
        return 2;
    }
    std::filesystem::path mapPath = *imagePath;
    // bank.bin becomes bank.map, and a name without an extension gets .map appended.
    mapPath.replace_extension(".map");
    // A missing or oversized map just leaves map empty; the inspection then runs without sample
    // ranges.
    const std::optional<std::string> map = readFile(mapPath, maxMapFileBytes);

    const ImageInspection inspection =
        inspectImage({reinterpret_cast<const std::uint8_t*>(image->data()), image->size()},
                     map ? std::optional<std::string_view>(*map) : std::nullopt);
    if (json) {
        std::cout << inspectionJson(inspection);
    } else {
        std::cout << "Image: " << imagePath->string() << '\n';
        if (map)
            std::cout << "Map:   " << mapPath.string() << '\n';
        std::cout << inspectionText(inspection);
    }
    return inspection.damaged() ? 1 : 0;
}

} // namespace vtb

// Feeds arbitrary bytes to the image decoder, as the image and as the text of its sample map, and writes
// both accounts of what it read.

#include "inspect/ImageInspection.h"
#include "inspect/InspectionJson.h"
#include "inspect/InspectionText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vtb::ImageInspection inspection = vtb::inspectImage({data, size}, text);
    (void)vtb::inspectionText(inspection);
    (void)vtb::inspectionJson(inspection);
    const vtb::ImageInspection withoutMap = vtb::inspectImage({data, size});
    (void)vtb::inspectionText(withoutMap);
    return 0;
}

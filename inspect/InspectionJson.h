#pragma once
// The account of an inspected image as JSON, for scripts: the same values as the text account, with
// addresses and sizes as numbers.

#include "inspect/ImageInspection.h"

#include <string>

namespace vtb {

[[nodiscard]] std::string inspectionJson(const ImageInspection& inspection);

} // namespace vtb

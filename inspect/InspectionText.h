#pragma once
// The readable account of an inspected image, as `vtbc inspect` prints it.

#include "inspect/ImageInspection.h"

#include <string>

namespace vtb {

[[nodiscard]] std::string inspectionText(const ImageInspection& inspection);

} // namespace vtb

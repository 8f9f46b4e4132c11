#include "compiler/PipelineStages.h"

namespace vtb {

PipelineStages defaultPipelineStages() {
    // Instrument loading, the sample pool and part, the memory image, the binary output and the
    // reports are wired in here as they become available.
    return PipelineStages{};
}

} // namespace vtb

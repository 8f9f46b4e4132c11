#pragma once
// The pipeline operations of instrument loading, bound to the loading session of one compilation: the
// target of the instrument compiler and document (stage 0), the loading of every registered instrument
// and the load-error log (stage 3), and the instrument compiler behind the instrument part (stage 8).

#include "compiler/loading/LoadingSession.h"

#include <functional>
#include <memory>

namespace vtb {

class DefinitionCompiler;
struct PipelineContext;
struct PipelineStages;

// Sets `configureSubsystems` (keeping an operation already set, which runs first), `loadInstruments`
// and `writeLoadErrors`. The sample pool has no usage statistics to flush, so `flushSampleStatistics`
// is left as it is.
void addLoadingStages(PipelineStages& stages, const std::shared_ptr<LoadingSession>& session);

// The image's instrument compiler: loads the entry's instrument again, applies its tuning record and
// compiles it at the definition's address.
[[nodiscard]] std::function<std::unique_ptr<DefinitionCompiler>(PipelineContext&)>
loadingDefinitionCompiler(const std::shared_ptr<LoadingSession>& session);

} // namespace vtb

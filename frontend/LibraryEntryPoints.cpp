/*
 * Fills a CompilerEntryPoints table with all five vtblib exports, so the window calls the real
 * library through it.
 */
#include "frontend/LibraryEntryPoints.h"

#include "vtblib.h"

namespace vtb::frontend {

CompilerEntryPoints vtblibEntryPoints() {
    CompilerEntryPoints entries;
    entries.compile = &veltoCompile;
    entries.getProgress = &veltoGetProgress;
    entries.getStage = &veltoGetStage;
    entries.getFinalStageNb = &veltoGetFinalStageNb;
    entries.abortCompilation = &veltoAbortCompilation;
    return entries;
}

} // namespace vtb::frontend

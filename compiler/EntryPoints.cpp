// The five exported functions: thin C wrappers over the compile service.

#include "include/vtblib.h"

#include "compiler/CompileService.h"

extern "C" {

bool veltoCompile(const char* path) { return vtb::compileBankFile(path); }

double veltoGetProgress(void) { return vtb::currentJobProgress(); }

int veltoGetStage(void) { return vtb::currentJobStage(); }

int veltoGetFinalStageNb(void) { return vtb::currentJobFinalStage(); }

void veltoAbortCompilation(void) { vtb::requestAbortOfCurrentJob(); }

} // extern "C"

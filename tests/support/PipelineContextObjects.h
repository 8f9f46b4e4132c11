#pragma once
// The per-compilation objects the pipeline's stage operations read and change, with a context over them
// whose bank file is "bank.vtb" in a scratch directory. Tests of stage operations derive their fixture
// from it.

#include "bank/BankMap.h"
#include "bank/Diagnostics.h"
#include "bank/DirectoryList.h"
#include "bank/Drumset.h"
#include "bank/InstrumentRegistry.h"
#include "bank/SoundBank.h"
#include "bank/TuningList.h"
#include "compiler/CompileJob.h"
#include "compiler/CompileSettings.h"
#include "compiler/StageOperations.h"
#include "support/ScratchDirectory.h"

namespace vtb::test {

struct PipelineContextObjects {
    PipelineContextObjects()
        : bank(drumset), job(bank, drumset),
          context{job,    settings, registry, bankMap, diagnostics, directories, partDirectories,
                  tunings, {},      {},       {},      true,        [] { return false; }} {
        context.bankPath = scratch.file("bank.vtb");
        context.base = scratch.file("bank");
    }

    ScratchDirectory scratch;
    Drumset drumset;
    SoundBank bank;
    CompileJob job;
    CompileSettings settings;
    InstrumentRegistry registry;
    Diagnostics diagnostics;
    BankMap bankMap{diagnostics};
    DirectoryList directories;
    DirectoryList partDirectories;
    TuningList tunings;
    PipelineContext context;
};

} // namespace vtb::test

#pragma once
// The compile service behind the exported C functions.

#include "compiler/CompileJob.h"
#include "compiler/JobMessages.h"

#include <string>

namespace vtb {

// Compiles the bank definition file at `utf8Path`; true when the soundbank was generated.
[[nodiscard]] bool compileBankFile(const char* utf8Path);

// What an interactive host learns of a compilation besides its result.
struct CompileOutcome {
    bool generated = false;
    // Why the bank file could not be loaded, naming the file; empty once it was loaded.
    std::string loadFailure;
    // Every stage and error message of the compilation.
    std::string messages;
    // The log beside the bank and what it holds after a generated soundbank.
    std::string logPath;
    CompileJob::LogCounts logCounts;
};

// The same compilation for an interactive host: `listener`, when given, hears every message as it is
// added, on the calling thread. The status functions below follow it as they follow compileBankFile.
[[nodiscard]] CompileOutcome compileBankFileForHost(const char* utf8Path, JobMessages::Listener listener);

// Status of the published job, safe from any thread at any time.
[[nodiscard]] double currentJobProgress();
[[nodiscard]] int currentJobStage();
[[nodiscard]] int currentJobFinalStage();
void requestAbortOfCurrentJob();

// Makes a job reachable for the status functions for its lifetime. Withdrawing waits until no status
// call is reading the job, so the job may be destroyed right after.
class JobPublication {
public:
    explicit JobPublication(CompileJob& job);
    ~JobPublication();
    JobPublication(const JobPublication&) = delete;
    JobPublication& operator=(const JobPublication&) = delete;
};

} // namespace vtb

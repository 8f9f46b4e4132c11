#pragma once
// The compile service behind the exported C functions.

namespace vtb {

class CompileJob;

// Compiles the bank definition file at `utf8Path`; true when the soundbank was generated.
[[nodiscard]] bool compileBankFile(const char* utf8Path);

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

#include "compiler/CompileService.h"

#include "bank/Drumset.h"
#include "bank/SoundBank.h"
#include "compiler/CompileJob.h"
#include "compiler/OutputFiles.h"
#include "platform/Paths.h"
#include "compiler/PipelineDriver.h"
#include "platform/FileQueries.h"

#include <memory>
#include <mutex>
#include <string>

namespace vtb {
namespace {

// The one published job. Status calls read it under the guard; the compile thread takes the guard
// only to publish and withdraw, so a status call can never see a job that is being destroyed.
std::mutex currentJobGuard;
CompileJob* currentJob = nullptr;

template <typename Result, typename Read>
Result readCurrentJob(Result whenNone, Read read) {
    std::lock_guard lock(currentJobGuard);
    return currentJob != nullptr ? read(*currentJob) : whenNone;
}

// Why `path` cannot be loaded as a bank before its content is read; empty when it names a file.
std::string pathFailure(const std::string& path) {
    if (path.empty())
        return "no bank file given";
    switch (pathKind(path)) {
    case PathKind::File:
        return {};
    case PathKind::Missing:
        return path + ": no such file";
    case PathKind::Directory:
        return path + ": is a directory, not a bank file";
    case PathKind::Other:
        break;
    }
    return path + ": is not a regular file";
}

} // namespace

JobPublication::JobPublication(CompileJob& job) {
    std::lock_guard lock(currentJobGuard);
    currentJob = &job;
}

JobPublication::~JobPublication() {
    std::lock_guard lock(currentJobGuard);
    currentJob = nullptr;
}

double currentJobProgress() {
    return readCurrentJob(-1.0, [](const CompileJob& job) { return job.progress.load(std::memory_order_relaxed); });
}

int currentJobStage() {
    return readCurrentJob(-1, [](const CompileJob& job) { return job.stage.load(std::memory_order_acquire); });
}

int currentJobFinalStage() {
    return readCurrentJob(-1, [](const CompileJob&) { return CompileJob::finalStage; });
}

void requestAbortOfCurrentJob() {
    readCurrentJob(0, [](CompileJob& job) {
        job.abortRequested.store(true, std::memory_order_relaxed);
        return 0;
    });
}

bool compileBankFile(const char* utf8Path) { return compileBankFileForHost(utf8Path, {}).generated; }

CompileOutcome compileBankFileForHost(const char* utf8Path, JobMessages::Listener listener) {
    Drumset drumset;
    SoundBank bank(drumset);
    drumset.reset();
    bank.reset();

    CompileOutcome outcome;
    {
        auto job = std::make_unique<CompileJob>(bank, drumset);
        job->messages.setListener(std::move(listener));
        JobPublication publication(*job);
        drumset.setCompileJob(job.get());
        bank.setCompileJob(job.get());
        drumset.reset();
        bank.reset();

        // Linux paths are byte strings: the UTF-8 text reaches the file system unchanged.
        // The outputs and the header name the bank by its full path.
        const std::string path = utf8Path != nullptr && *utf8Path != '\0' ? absoluteHostPath(utf8Path) : "";
        outcome.loadFailure = pathFailure(path);
        if (outcome.loadFailure.empty() && !bank.load(path))
            outcome.loadFailure = path + ": " + (bank.lastMessage().empty() ? "the bank could not be loaded"
                                                                             : bank.lastMessage());
        // An abort asked for while the bank loads stops here: the job started with the flag clear.
        if (outcome.loadFailure.empty() && !job->abortRequested.load(std::memory_order_relaxed)) {
            outcome.logPath = OutputFiles(outputBase(bank.file())).log();
            job->takeTargetFormatFromBank();
            outcome.generated = runPipeline(*job, false);
        }
        outcome.messages = job->messages.text();
        outcome.logCounts = job->logCounts;
        drumset.setCompileJob(nullptr);
        bank.setCompileJob(nullptr);
        // The publication ends before the job is destroyed.
    }
    return outcome;
}

} // namespace vtb

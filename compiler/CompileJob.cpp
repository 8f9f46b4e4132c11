/*
 * Ties a job to its bank and drumset and copies the bank's "TargetFormat" text in at construction.
 */
#include "compiler/CompileJob.h"

#include "bank/SoundBank.h"

namespace vtb {

CompileJob::CompileJob(SoundBank& bank, Drumset& drumsetDocument) : drumset(&drumsetDocument), soundBank(&bank) {
    takeTargetFormatFromBank();
}

void CompileJob::takeTargetFormatFromBank() { targetFormat = soundBank->property("TargetFormat"); }

} // namespace vtb

// The consistency check that turns the pool into the sample part's entries.

#include "platform/Paths.h"
#include "sample/SampleEntrySink.h"
#include "sample/SampleFormatCode.h"
#include "sample/SamplePart.h"
#include "sample/SamplePool.h"

namespace vtb {

namespace {

// The remarks about a channel's width name their directory only when it changes, after a header that
// starts the first of them.
class WidthRemarks {
public:
    // Keeps a reference to the sink, which must outlive this object; every remark goes to it
    // through addRemark.
    WidthRemarks(SampleEntrySink& part) : part_(part) {}

    // Three forms: the first remark of the check carries the header line and the directory, later
    // ones in the same directory as the last remark leave the directory out, and a remark in
    // another directory names it again.
    void bothWidths(const std::string& name, const std::string& dir, bool right) {
        const std::string channel = right ? "(right channel) " : "";
        if (!headerWritten_) {
            report("Check consistency in instrument definition about the following samples:\n  '" + name + "'\t " +
                       channel + "is both used in 16bits and 8bits by instrument definition. {'" + dir + "'}",
                   dir);
        } else if (dir == lastDir_) {
            part_.addRemark("  '" + name + "'\t " + channel + "is both used in 16bits and 8bits by instrument definition.");
        } else {
            report("  '" + name + "'\t " + channel + "is both used in 16bits and 8bits by instrument definition. {'" +
                       dir + "'}",
                   dir);
        }
    }

    // Same three forms as bothWidths, with the '!' marker and the NEITHER text.
    void neitherWidth(const std::string& name, const std::string& dir, bool right) {
        const std::string channel = right ? "(right channel) " : "";
        if (!headerWritten_) {
            report("Check consistency in instrument definition about the following samples:\n! " + name + "\t " +
                       channel + "NEITHER used in 16bits NOR 8bits! {'" + dir + "'}",
                   dir);
        } else if (dir == lastDir_) {
            part_.addRemark("! '" + name + "'\t " + channel + "NEITHER used in 16bits NOR 8bits!");
        } else {
            report("! '" + name + "'\t " + channel + "NEITHER used in 16bits NOR 8bits! {'" + dir + "'}", dir);
        }
    }

private:
    // Each remark that names its directory goes through here, so the next remark compares against
    // that directory; remarks without it leave the state unchanged.
    void report(const std::string& message, const std::string& dir) {
        part_.addRemark(message);
        headerWritten_ = true;
        lastDir_ = dir;
    }

    SampleEntrySink& part_;
    bool headerWritten_ = false;
    std::string lastDir_;
};

} // namespace

// Visits the records in pool order, and the loop index becomes each entry's poolIndex. A missing
// file yields only a message; otherwise a stereo record yields up to two entries and a mono one up
// to one.
void SamplePool::checkSampleConsistency(SampleEntrySink& part, bool warnBothWidths, bool sndfTarget) const {
    WidthRemarks widthRemarks(part);
    for (int index = 0; index < size(); ++index) {
        const SampleRecord& record = *records_[static_cast<std::size_t>(index)];
        const SampleProperties& properties = record.properties;
        const std::string name = fileName(properties.path);
        const std::string dir = parentDirectory(properties.path);
        if (!properties.fileExists) {
            // Names the sound package holding the directory when there is one, else the directory
            // itself.
            part.addMissing("  '" + name + "' \t{'" + soundPackageOf(dir).value_or(dir) + "'} not found!");
            continue;
        }

        // Starts from the source-width bit alone; settleChannel adds output16 and the stereo
        // branch adds the stereo bit.
        int code = sampleformat::sourceWidthFor(properties.bits);
        // Sets the output width of one channel; false when the channel gets no entry.
        auto settleChannel = [&](const ChannelUsage& usage, bool right, const std::string& discarded) {
            // Equal first and last frames: both -1 means no split uses the channel, which is
            // skipped silently; any other equal pair is a zero-length range, reported as
            // discarded.
            if (usage.firstUsedSample == usage.lastUsedSample) {
                if (usage.firstUsedSample != -1)
                    part.addRemark(discarded);
                return false;
            }
            // Any 16-bit use makes the output 16-bit; a channel used only in 8 bits keeps 8-bit
            // output.
            if (usage.usedIn16bits) {
                code |= sampleformat::output16;
                if (usage.usedIn8bits && warnBothWidths)
                    widthRemarks.bothWidths(name, dir, right);
            } else if (!usage.usedIn8bits) {
                // A channel that is used but in neither width is remarked, and on SNDF still gets
                // 16-bit output.
                widthRemarks.neitherWidth(name, dir, right);
                if (sndfTarget)
                    code |= sampleformat::output16;
            }
            return true;
        };
        auto addEntry = [&](const ChannelUsage& usage, int entryCode) {
            part.addEntry({name, dir, index, usage.firstUsedSample, usage.firstLoopedSample, usage.lastUsedSample,
                           usage.looped(), entryCode});
        };

        const std::string discardedTail = "' used by instrument with StartSmp= EndSmp! discarded!   {'" + dir + "'}";
        if (properties.stereo) {
            code |= sampleformat::stereo;
            // The right channel is settled first and its entry gets the rightChannel bit added;
            // the bit never reaches code itself, so the left entry lacks it.
            if (settleChannel(record.usage.right, true, "! right channel of '" + name + discardedTail))
                addEntry(record.usage.right, code + sampleformat::rightChannel);
            // The left entry continues from the right one's code: a 16-bit right channel makes it 16-bit.
            if (settleChannel(record.usage.left, false, "! Left channel of '" + name + discardedTail))
                addEntry(record.usage.left, code);
        } else if (settleChannel(record.usage.left, false, "! '" + name + discardedTail)) {
            addEntry(record.usage.left, code);
        }
    }
}

} // namespace vtb

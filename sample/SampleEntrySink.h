#pragma once
// Where the sample pool's consistency check delivers its results: the sample part, which turns each
// used channel of each sample into an entry and keeps the messages in its lists.

#include <string>

namespace vtb {

struct SampleEntryRequest {
    std::string name;     // file name of the sample
    std::string dir;      // its directory
    int poolIndex = -1;   // the sample's record in the pool
    int first = -1;       // first frame used (-1: none recorded)
    int firstLooped = -1; // loop start used
    int last = -1;        // last frame used
    bool looped = false;  // some split loops this channel
    int code = 0;         // sample format code
};

class SampleEntrySink {
public:
    virtual ~SampleEntrySink() = default;
    virtual void addEntry(const SampleEntryRequest& entry) = 0;
    // A sample that cannot be found ("not found!" texts).
    virtual void addMissing(const std::string& message) = 0;
    // A consistency remark about a sample's use.
    virtual void addRemark(const std::string& message) = 0;
};

} // namespace vtb

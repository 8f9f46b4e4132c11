#pragma once
// The entries of a bank or drumset document as plain records: what the compilation reads of each
// instrument and drumset entry, with its path made usable on this host and its display name.

#include "bank/TuningList.h"

#include <string>
#include <vector>

namespace vtb {

class InstrumentList;
class SoundBank;

struct DocumentEntry {
    bool active = false;
    std::string name;
    // The entry's "Path" expanded against the document (InstrumentList::expandEntryPath).
    std::string path;
    std::string displayName;
    int program = 0;
    int variation = 0;
    // "Volume", "CoarseTune", "FineTune", "Pan", "Decay" and "Fx".
    TuningRecord tuning;
    // A drum instrument's "Key", -1 when the entry has none; its "Group" name.
    int key = -1;
    std::string group;
    // A drumset entry's key range ("StartKey", "EndKey"), as converted bank lists give it; -1 when the
    // entry has none and the range is the span of the keys its instruments use.
    int startKey = -1;
    int endKey = -1;
};

// The element children of the document's list ("InstrumentList" or "DrumsetList"), in order.
[[nodiscard]] std::vector<DocumentEntry> documentEntries(const InstrumentList& document,
                                                         const char* listName);

// Applies the compiled sizes to the bank's entries: every entry whose "Size" is not "N/A" and for whose
// program and variation `sizeOf` gives a size takes it as its new "Size".
template <typename SizeOf> void updateEntrySizes(InstrumentList& document, SizeOf sizeOf);

} // namespace vtb

#include "bank/InstrumentList.h"
#include "platform/TextNumbers.h"

namespace vtb {

template <typename SizeOf> void updateEntrySizes(InstrumentList& document, SizeOf sizeOf) {
    // One walk over each list: fetching entries by index would walk the list again for every entry.
    for (const char* listName : {"InstrumentList", "DrumsetList"}) {
        for (pugi::xml_node entry : document.list(listName).children()) {
            if (entry.type() != pugi::node_element || std::string_view(entry.attribute("Size").value()) == "N/A")
                continue;
            const auto size = sizeOf(readInteger(entry.attribute("Program").value()),
                                     readInteger(entry.attribute("Variation").value()));
            if (size)
                document.setEntryAttribute(entry, "Size", std::to_string(*size));
        }
    }
}

} // namespace vtb

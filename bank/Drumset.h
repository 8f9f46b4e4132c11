#pragma once
// The drumset definition document (VTD): drum instruments on MIDI keys with their tuning, level, pan,
// decay, effect send and exclusion group.

#include "bank/InstrumentList.h"
#include "platform/Version.h"

#include <string>
#include <vector>

namespace vtb {

class Drumset : public InstrumentList {
public:
    static constexpr std::string_view documentVersion = "1.02";
    static constexpr std::string_view editorVersion = versionText;

    Drumset();

    void reset() override;
    [[nodiscard]] double columnMinimum(std::string_view column) const override;
    [[nodiscard]] double columnMaximum(std::string_view column) const override;
    pugi::xml_node createEntry(pugi::xml_node list, const std::string& file) override;
    [[nodiscard]] bool upgrade(pugi::xml_node root) override;

    // Position of the named exclusion group in the "Group"/"Order" list; -1 when the name is empty or
    // not listed.
    [[nodiscard]] int groupIndex(std::string_view groupName) const;

    // Group mute modes ("MuteSameGroup", "MuteDifferentGroup") kept for editors; compilation ignores them.
    std::vector<std::string> groupMuteModes;

protected:
    [[nodiscard]] std::string_view entryExtension(std::string_view listName) const override;
};

} // namespace vtb

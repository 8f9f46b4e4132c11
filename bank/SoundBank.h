#pragma once
// The bank definition document (VTB): settings in the root's attributes, instrument and drumset entries
// in the "InstrumentList" and "DrumsetList" children.

#include "bank/InstrumentList.h"
#include "platform/Version.h"

#include <string>

namespace vtb {

class Drumset;

class SoundBank : public InstrumentList {
public:
    static constexpr std::string_view documentVersion = "1.05";
    static constexpr std::string_view compilerVersion = versionText;

    // `drumset` is the document the compiler reads drumset files into (not owned).
    explicit SoundBank(Drumset& drumset);

    void reset() override;
    [[nodiscard]] double columnMinimum(std::string_view column) const override;
    [[nodiscard]] double columnMaximum(std::string_view column) const override;
    pugi::xml_node createEntry(pugi::xml_node list, const std::string& file) override;
    [[nodiscard]] bool upgrade(pugi::xml_node root) override;
    // Converts a ".vtl", ".sal" or ".sbl" bank list, writing the bank and its drumsets beside it.
    [[nodiscard]] bool importLegacy(const std::string& path) override;

    [[nodiscard]] Drumset& drumset() const { return *drumset_; }

protected:
    [[nodiscard]] std::string_view entryExtension(std::string_view listName) const override;

private:
    Drumset* drumset_;
};

} // namespace vtb

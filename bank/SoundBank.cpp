/*
 * Builds and maintains the bank definition document. reset fills the root with the default
 * settings and two empty lists. The column bounds limit Program, Variation and Volume, and
 * createEntry adds an entry with default attributes. upgrade brings an older document's root
 * attributes up to documentVersion, one version step after another. importLegacy passes ".vtl",
 * ".sal" and ".sbl" lists to importLegacyBankList and keeps its messages.
 */
#include "bank/SoundBank.h"

#include "bank/LegacyBankImport.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <array>
#include <limits>
#include <utility>

namespace vtb {
namespace {

using Attribute = std::pair<std::string_view, std::string_view>;

// The root attributes of a new bank, in document order.
constexpr std::array<Attribute, 24> defaultSettings{{
    {"Version", SoundBank::documentVersion},
    {"CompilerVersion", SoundBank::compilerVersion},
    {"Path", ""},
    {"TargetFormat", "SNDF"},
    {"TargetMemory", "Standard"},
    {"TargetSampleRate", "48000"},
    {"Relocatable", "0"},
    {"Encryption", "0"},
    {"EncryptionKey", ""},
    {"InstrumentNames", "0"},
    {"StartAddress", "80000"},
    {"EndAddressFlag", "0"},
    {"EndAddress", ""},
    {"SeparateBinaries", "0"},
    {"CompileSamples", "0"},
    {"SampleStartAddress", ""},
    {"CompileParameters", "0"},
    {"MapFile", ""},
    {"Vendor", "Velto"},
    {"Product", ""},
    {"Comment", ""},
    {"Copyright", ""},
    {"BankVersion", ""},
    {"Build", "Never"},
}};

// The attributes of a new entry, in document order; "Name" and "Path" come from the file.
constexpr std::array<Attribute, 9> newEntryAttributes{{
    {"Program", "0"},
    {"Variation", "0"},
    {"Active", "1"},
    {"Volume", "0"},
    {"Type", ""},
    {"Style", ""},
    {"Size", "N/A"},
    {"Comment", ""},
    {"Selected", "0"},
}};

// Set as the last message when a document's Version is above documentVersion; upgrade then returns
// false without changing the document.
constexpr std::string_view refusedMessage =
    "Software update required: this sound bank was made with a more recent version of the Velto Soundbank "
    "Comp\xC3\xAEler than this one.\n Its format is incompatible with this version of the Velto Soundbank "
    "Compiler. Please update to the most recent version of this compiler.";

// Set by upgrade when a document older than 1.01 still targets SNDE and is switched to SNDD.
constexpr std::string_view obsoleteTargetMessage =
    "Obsolete target format: target format in this sound bank was set to SNDE, which is no longer supported. It "
    "was changed to SNDD format.";

} // namespace

// reset runs here so a new bank already holds every default setting and both lists.
SoundBank::SoundBank(Drumset& drumset) : InstrumentList("soundbank"), drumset_(&drumset) { reset(); }

void SoundBank::reset() {
    // The document is cleared first because append_attribute adds a second attribute of the same
    // name instead of replacing the first, so a repeated reset would otherwise duplicate every
    // setting.
    clearDocument();
    pugi::xml_node rootNode = root();
    for (const auto& [name, value] : defaultSettings)
        rootNode.append_attribute(std::string(name).c_str()).set_value(std::string(value).c_str());
    for (const char* listName : {"InstrumentList", "DrumsetList"})
        rootNode.append_child(listName).append_attribute("MultiSelection").set_value("0");
}

// Program and Variation range from 0 to 127 and Volume from -12 to 12; any other column is
// unbounded, using the extremes of double.
double SoundBank::columnMinimum(std::string_view column) const {
    if (column == "Program" || column == "Variation")
        return 0;
    if (column == "Volume")
        return -12;
    return std::numeric_limits<double>::lowest();
}

double SoundBank::columnMaximum(std::string_view column) const {
    if (column == "Program" || column == "Variation")
        return 127;
    if (column == "Volume")
        return 12;
    return std::numeric_limits<double>::max();
}

pugi::xml_node SoundBank::createEntry(pugi::xml_node list, const std::string& file) {
    return appendEntry(list, file, newEntryAttributes);
}

// Versions are compared as numbers and each step applies to every older version. A "1.03" document
// skips the 1.01 step but gets BankVersion and InstrumentNames reset, then is stamped "1.05" with
// the current compiler version.
bool SoundBank::upgrade(pugi::xml_node rootNode) {
    const double version = readDouble(rootNode.attribute("Version").value());
    if (version > readDouble(documentVersion)) {
        setLastMessage(std::string(refusedMessage));
        return false;
    }
    if (version < 1.01) {
        if (std::string_view(rootNode.attribute("TargetFormat").value()) == "SNDE") {
            setAttribute(rootNode, "TargetFormat", "SNDD");
            setLastMessage(std::string(obsoleteTargetMessage));
        }
        setAttribute(rootNode, "TargetMemory", "Standard");
    }
    if (version < 1.04)
        setAttribute(rootNode, "BankVersion", "");
    if (version < 1.05)
        setAttribute(rootNode, "InstrumentNames", "0");
    setAttribute(rootNode, "CompilerVersion", compilerVersion);
    setAttribute(rootNode, "Version", documentVersion);
    return true;
}

// The conversion messages are kept only when the import succeeds; on failure they are dropped and
// false is returned.
bool SoundBank::importLegacy(const std::string& path) {
    std::vector<std::string> messages;
    if (!importLegacyBankList(*this, path, messages))
        return false;
    setConversionMessages(std::move(messages));
    return true;
}

// Gives the file extension of the entries in each list; any other list name gets an empty view.
std::string_view SoundBank::entryExtension(std::string_view listName) const {
    if (listName == "InstrumentList")
        return ".vti";
    if (listName == "DrumsetList")
        return ".vtd";
    return {};
}

} // namespace vtb

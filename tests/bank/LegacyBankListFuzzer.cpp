// Feeds arbitrary bytes through the bank list reader and the documents built from it, in memory: every
// input must give documents that read back as XML, with programs, variations and keys in their ranges.

#include "bank/Drumset.h"
#include "bank/LegacyBankImport.h"
#include "bank/LegacyBankList.h"
#include "bank/SoundBank.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

// A directory that holds no file, so that no display attribute is read from the disk.
constexpr std::string_view listDirectory = "/nonexistent-vtb-fuzz";

void requireReadable(const vtb::InstrumentList& document) {
    std::ostringstream text;
    document.root().print(text);
    pugi::xml_document reread;
    if (!reread.load_string(text.str().c_str()))
        std::abort();
}

void requireMidiRange(int value, int lowest) {
    if (value < lowest || value > 127)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vtb::LegacyBankList list = vtb::readLegacyBankList(text, "fuzz.sal", "SNDA");
    for (const vtb::LegacyInstrumentLine& instrument : list.instruments) {
        requireMidiRange(instrument.program, 0);
        requireMidiRange(instrument.variation, 0);
    }
    for (const vtb::LegacyDrumset& drumset : list.drumsets) {
        requireMidiRange(drumset.startKey, 0);
        requireMidiRange(drumset.endKey, 0);
        if (!drumset.definesDocument && !drumset.drums.empty())
            std::abort();
        for (const vtb::LegacyDrumLine& drum : drumset.drums)
            requireMidiRange(drum.key, -1);
        vtb::Drumset document;
        vtb::fillDrumsetDocument(document, drumset, listDirectory);
        requireReadable(document);
    }
    vtb::Drumset drumsetDocument;
    vtb::SoundBank bank(drumsetDocument);
    vtb::fillBankDocument(bank, list, listDirectory);
    requireReadable(bank);
    return 0;
}

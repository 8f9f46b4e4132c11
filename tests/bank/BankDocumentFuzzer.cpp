// Feeds arbitrary bytes to the bank and drumset document readers, as files on disk: the input up to its
// first NUL byte is the bank (.vtb), the rest the instrument and drumset files its entries may name
// ("entry.vti", "entry.vtd"), so that the entry refresh reads fuzzed documents too. Every input must load
// or be refused without a crash; a loaded bank's entries, sizes and settings are read as a compilation
// reads them.

#include "bank/BankEntries.h"
#include "bank/Diagnostics.h"
#include "bank/Drumset.h"
#include "bank/SoundBank.h"
#include "compiler/CompileSettings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A private directory for the fuzzed files, made once per process.
const std::string& scratchDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/vtb-bank-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return directory;
}

std::string writeFile(std::string_view name, std::string_view contents) {
    const std::string path = scratchDirectory() + "/" + std::string(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view bankText = input.substr(0, split);
    const std::string_view entryText = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    writeFile("entry.vti", entryText);
    writeFile("entry.vtd", entryText);
    const std::string bankPath = writeFile("fuzz.vtb", bankText);

    vtb::Drumset drumset;
    vtb::SoundBank bank(drumset);
    if (bank.load(bankPath)) {
        (void)vtb::documentEntries(bank, "InstrumentList");
        (void)vtb::documentEntries(bank, "DrumsetList");
        vtb::updateEntrySizes(bank, [](int program, int variation) -> std::optional<int> {
            return program + variation;
        });
        vtb::CompileSettings settings;
        std::string messages;
        vtb::Diagnostics diagnostics;
        (void)vtb::readCompileSettings(bank, scratchDirectory() + "/fuzz", settings, messages, diagnostics,
                                       [](std::string_view) { return false; });
    }
    const std::string drumsetPath = writeFile("fuzz.vtd", bankText);
    (void)drumset.load(drumsetPath);
    return 0;
}

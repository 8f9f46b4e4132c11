/*
 * Turns the bank document's root properties into the settings of one compilation.
 * readCompileSettings first resets the settings and picks the target and block size. It then sets
 * the address layout and compile mode, then encryption, NAND memory and instrument names. Last, it
 * reconciles the sample start with the start address and checks the map file. Only key problems
 * return false; address and map file problems go to diagnostics as issues and the compilation goes
 * on.
 */
#include "compiler/CompileSettings.h"

#include "bank/Diagnostics.h"
#include "bank/SoundBank.h"
#include "platform/FileQueries.h"
#include "platform/Paths.h"
#include "platform/TextNumbers.h"

#include <cstdio>

namespace vtb {
namespace {

constexpr const char* keyMustNotBeZero = "Error: Encryption key must be different than 0!\n";
constexpr const char* keyLengthInvalid = "Error: Encryption key must be 32 or 128 bits!\n";

// Lowercase hexadecimal without leading zeros or prefix, as the key line prints it: 0x1F2E becomes
// "1f2e".
[[nodiscard]] std::string lowerHex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// A 32-bit key: its hexadecimal digits give the value; 0 stops the compilation.
[[nodiscard]] bool take32BitKey(std::string_view keyText, CompileSettings& settings, std::string& messages,
                                Diagnostics& diagnostics) {
    settings.key32 = readHex(keyText);
    if (settings.key32 == 0) {
        messages += keyMustNotBeZero;
        return false;
    }
    const std::string line = "Encryption key used: 0x" + lowerHex(settings.key32);
    messages += line + "\n";
    diagnostics.information.add(line);
    return true;
}

} // namespace

std::string_view targetKeyword(int targetId) {
    return targetOfId(targetId).keyword;
}

int targetIdOf(std::string_view targetFormat) {
    return compiledTargetOf(targetFormat).id;
}

std::uint32_t blockSizeOf(int targetId) {
    return targetOfId(targetId).blockSize;
}

bool readCompileSettings(const SoundBank& bank, std::string_view base, CompileSettings& settings,
                         std::string& messages, Diagnostics& diagnostics, const NandBootKeyTest& nandBootKeyTest) {
    // Starts from defaults so that nothing from an earlier call survives, whichever branches are
    // taken below.
    settings = CompileSettings{};
    settings.targetId = targetIdOf(bank.property("TargetFormat"));
    settings.blockSize = blockSizeOf(settings.targetId);

    // A relocatable bank ignores the address properties and separate binaries: start 0, both parts
    // compiled, and an end address given only for the SNDD target.
    if (readInteger(bank.property("Relocatable")) != 0) {
        settings.startAddress = 0;
        settings.flags = settings_flags::relocatable;
        settings.endAddress = settings.targetId == targetSNDD ? 0x1000000 : 0;
        settings.compileMode = compileBoth;
    } else {
        settings.flags = 0;
        settings.startAddress = readHex(bank.property("StartAddress"));
        // Without the flag the end address stays 0, left for the memory image to compute.
        if (readInteger(bank.property("EndAddressFlag")) != 0) {
            settings.endAddress = readHex(bank.property("EndAddress"));
        }
        if (readInteger(bank.property("SeparateBinaries")) == 0) {
            settings.compileMode = compileBoth;
        } else {
            // Both flags give compileBoth and neither falls back to it too, so only one flag alone
            // yields a separate binary.
            const bool samples = readInteger(bank.property("CompileSamples")) != 0;
            const bool parameters = readInteger(bank.property("CompileParameters")) != 0;
            if (samples) {
                settings.compileMode = compileSamples;
                const std::string sampleStart = bank.property("SampleStartAddress");
                settings.sampleStartAddress = sampleStart.empty() ? 0 : readHex(sampleStart);
            }
            if (parameters) {
                if (!samples) {
                    // The map file is only needed, and only set, when parameters are compiled
                    // without samples.
                    const std::string mapFile = bank.property("MapFile");
                    // A relative map file is taken from the bank's directory.
                    settings.mapFile = mapFile.empty() ? std::string(base) + ".map"
                                                       : resolveDocumentPath(bank.directory(), mapFile);
                    settings.compileMode = compileParameters;
                } else {
                    settings.compileMode = compileBoth;
                }
            }
            if (!samples && !parameters) {
                settings.compileMode = compileBoth;
            }
        }
    }

    if (readInteger(bank.property("Encryption")) != 0) {
        settings.flags |= settings_flags::encryption;
        const std::string keyText = bank.property("EncryptionKey");
        // Only SNDF takes a 128-bit key, as 32 hexadecimal digits, besides the 8-digit 32-bit one;
        // other targets read any key text as 32-bit.
        if (settings.targetId == targetSNDF) {
            if (keyText.size() == 32) {
                if (keyText == std::string(32, '0')) {
                    messages += keyMustNotBeZero;
                    return false;
                }
                settings.key128 = keyText;
                const std::string line = "Encryption key used: 0x" + keyText;
                messages += line + "\n";
                diagnostics.information.add(line);
                // Set both here and when encryption is off: it is clear only when a 32-bit key was
                // taken.
                settings.flags |= settings_flags::no32BitKey;
                // A key that fails the NAND boot test is only warned about; the compilation goes
                // on.
                if (!nandBootKeyTest(keyText)) {
                    const std::string warning =
                        "\t! this key is not compatible with NandFlash Boot ! See Korvis/Doc";
                    messages += warning + "\n";
                    diagnostics.information.add(warning);
                }
            } else if (keyText.size() == 8) {
                if (!take32BitKey(keyText, settings, messages, diagnostics)) {
                    return false;
                }
            } else {
                messages += keyLengthInvalid;
                return false;
            }
        } else if (!take32BitKey(keyText, settings, messages, diagnostics)) {
            return false;
        }
    } else {
        settings.flags |= settings_flags::no32BitKey;
    }

    if (settings.targetId == targetSNDF) {
        const std::string memory = bank.property("TargetMemory");
        // Any other memory text leaves nandType at nandNone and sets no NAND flag.
        if (memory == "NAND 2k") {
            settings.flags |= settings_flags::nandFlash;
            settings.nandType = nand2k;
        } else if (memory == "NAND 4k") {
            settings.flags |= settings_flags::nandFlash | settings_flags::nandFlash4k;
            settings.nandType = nand4k;
        }
    }

    if (readInteger(bank.property("InstrumentNames")) != 0) {
        settings.flags |= settings_flags::instrumentNames;
    }

    // Samples only: the two addresses are made equal, a given sample start winning. Sample start
    // 0x2000 moves startAddress to 0x2000; sample start 0 takes startAddress instead.
    if (settings.compileMode == compileSamples) {
        if (settings.sampleStartAddress != 0) {
            settings.startAddress = settings.sampleStartAddress;
        } else {
            settings.sampleStartAddress = settings.startAddress;
        }
    } else if (settings.compileMode == compileBoth && settings.startAddress != 0 &&
               settings.startAddress == settings.sampleStartAddress) {
        // Equal nonzero addresses when compiling both are reported as an issue, not a stop.
        diagnostics.issues.add("Mistake Samplestartaddress = startaddress");
    }

    // Only a parameters-only compilation sets mapFile, so only it is checked; a missing file is an
    // issue and true is still returned.
    if (!settings.mapFile.empty() && !isFile(settings.mapFile)) {
        diagnostics.issues.add("Map file '" + settings.mapFile + " does not exist!");
    }
    return true;
}

} // namespace vtb

/*
 * Produces the readable account of an inspection. A TextAccount appends each section to one
 * string, in the same order as the JSON account, using the shared names from InspectionNames and
 * local helpers for addresses, quoting and joining. It differs from the JSON form by skipping the
 * mapping table when the page table is empty and by leaving out the problems section when there
 * are none. The account holds a reference to the inspection, so it lives only for the single
 * write() call in inspectionText.
 */
#include "inspect/InspectionText.h"

#include "inspect/InspectionNames.h"

#include <fmt/format.h>

namespace vtb {

namespace {

// Pads to at least eight uppercase hex digits; larger values simply print wider, e.g. 0x1000 gives
// "0x00001000".
std::string address(std::uint64_t value) {
    return fmt::format("0x{:08X}", value);
}

// A text from the image between double quotes, control characters and quotes escaped.
std::string quoted(std::string_view text) {
    // Unlike jsonString, bytes from 0x80 up pass through unchanged, so non-ASCII text is printed
    // as the raw bytes it holds.
    std::string result = "\"";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        // Control bytes and DEL become \xHH, e.g. a tab becomes "\x09", so each item stays on one
        // line.
        if (byte < 0x20 || byte == 0x7F)
            result += fmt::format("\\x{:02X}", byte);
        else if (character == '"' || character == '\\')
            result += std::string{'\\', character};
        else
            result += character;
    }
    result += '"';
    return result;
}

// The separator goes between parts only, so {"a", "b"} with ", " gives "a, b" and an empty list
// gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (const std::string& part : parts) {
        if (!result.empty())
            result += separator;
        result += part;
    }
    return result;
}

// Collects the whole account in out_ and returns it from write(). The inspection is held by
// reference, so the inspection must outlive the account.
class TextAccount {
  public:
    explicit TextAccount(const ImageInspection& inspection) : inspection_(inspection) {}

    // Assigning rather than appending the first line starts out_ afresh on each call.
    std::string write() {
        out_ = fmt::format("Soundbank image: {} bytes\n", inspection_.fileBytes);
        if (inspection_.sampleHeader)
            writeSampleHeader(*inspection_.sampleHeader);
        if (inspection_.header) {
            writeHeader(*inspection_.header);
            writeMemoryTable();
            // With an empty page table the whole mapping section is skipped, while the JSON
            // account still writes it.
            if (inspection_.pageTableSize != 0)
                writeMappingTable();
            writeDefinitions();
            for (const InspectedDrumset& drumset : inspection_.drumsets)
                writeDrumset(drumset);
        }
        if (inspection_.mapRead)
            writeSamples();
        writeProblems();
        return out_;
    }

  private:
    // Left-aligns the label in 17 columns after a two-space indent so the values line up in one
    // column.
    void line(std::string_view label, std::string_view value) {
        out_ += fmt::format("  {:<17} {}\n", label, value);
    }

    // The stored name of the definition at `at`, after a space; empty without one.
    std::string nameAt(std::uint32_t at) const {
        const std::optional<std::string> name = inspection_.nameAt(at);
        return name ? fmt::format(" {}", quoted(*name)) : std::string();
    }

    void writeSampleHeader(const InspectedSampleHeader& header) {
        out_ += "Sample part header (an image of samples only)\n";
        line("sample start", address(header.sampleStartAddress));
        line("end address", address(header.usedEnd));
        line("block size", address(header.blockSize));
    }

    void writeHeader(const InspectedHeader& header) {
        out_ += "Header\n";
        line("target", fmt::format("{} ({})", targetName(header), quoted(header.targetDigits)));
        const std::vector<std::string> flags = headerFlagNames(header.flags);
        // The colon and the names follow the raw value only when some bit is set; a zero word
        // prints just "0x0000".
        line("flags",
             fmt::format("0x{:04X}{}{}", header.flags, flags.empty() ? "" : ": ", joined(flags, ", ")));
        line("encryption", encryptionName(header.flags));
        line("start address", address(header.startAddress));
        line("end address", address(header.usedEnd));
        line("block size", address(header.blockSize));
        line("header version", fmt::format("{}.{}", header.formatMajor, header.formatMinor));
        line("compiler version", fmt::format("{}.{}", header.compilerMajor, header.compilerMinor));
        line("bank version", quoted(header.bankVersion));
        line("samples", header.samplesCompiled ? "compiled into this image" : "not in this image");
        line("path", quoted(header.bankPath));
        line("copyright", header.copyright.empty() ? "none" : quoted(header.copyright));
    }

    void writeMemoryTable() {
        out_ += fmt::format("Memory table: {} entries, {} used\n", inspection_.memoryTableEntries,
                            inspection_.memoryTable.size());
        for (const MemoryTableRow& row : inspection_.memoryTable)
            out_ += fmt::format("  {:<5} {} + 0x{:X} words\n", memoryTableTypeName(row.type),
                                address(row.start), row.length);
    }

    void writeMappingTable() {
        out_ += fmt::format("MIDI mapping table at {}: {} words, page table of {} entries\n",
                            address(inspection_.mappingTableAddress), inspection_.mappingTableWords,
                            inspection_.pageTableSize);
        // Each page entry is shown with the address it stands for, the entry shifted left by 16,
        // so entry 0x0012 reads "from 0x00120000".
        for (std::size_t index = 0; index < inspection_.pageTable.size(); ++index)
            out_ += fmt::format("  page {:<3} 0x{:04X} (from {})\n", index, inspection_.pageTable[index],
                                address(static_cast<std::uint64_t>(inspection_.pageTable[index]) << 16));
        if (inspection_.key32Mark)
            out_ += "  32-bit key mark: one free word before the variation lists\n";
        for (const MappingRow& row : inspection_.mappings) {
            const std::string entry = fmt::format("  {:<8} program {:>3} variation {:>3} -> ",
                                                  row.drumset ? "drumset" : "", row.program, row.variation);
            // A row with no resolved address is shown by its page index and its low address bits
            // instead.
            if (row.address)
                out_ += fmt::format("{}{} (page {}){}\n", entry, address(*row.address), row.pageIndex,
                                    nameAt(*row.address));
            else
                out_ += fmt::format("{}page {} (beyond the page table), address 0x{:04X}\n", entry,
                                    row.pageIndex, row.addressLow);
        }
    }

    void writeDefinitions() {
        out_ += fmt::format("Definitions: {}\n", inspection_.definitions.size());
        for (const InspectedDefinition& definition : inspection_.definitions) {
            std::string size = "size unknown";
            // Without a known word count the size stays "size unknown"; the suffix names which
            // bound ended the size when it was not the next definition or the layout.
            if (definition.words) {
                size = fmt::format("{} words", *definition.words);
                if (definition.end == DefinitionEnd::SamplePart)
                    size += " (up to the sample part)";
                else if (definition.end == DefinitionEnd::ImageEnd)
                    size += " (up to the image end)";
            }
            out_ += fmt::format("  {}  {:<15}  {}{}\n", address(definition.address),
                                definitionKindName(definition.kind), size, nameAt(definition.address));
        }
    }

    void writeDrumset(const InspectedDrumset& drumset) {
        out_ += fmt::format("Drumset of program {} variation {} at {}{}: keys {}..{}, {} form, {} words\n",
                            drumset.program, drumset.variation, address(drumset.address),
                            nameAt(drumset.address), drumset.firstKey, drumset.lastKey,
                            drumset.longForm ? "long" : "short", drumset.words);
        for (const DrumKeySlot& slot : drumset.slots) {
            if (slot.empty)
                out_ += fmt::format("  key {:>3} -> empty\n", slot.key);
            else
                out_ += fmt::format("  key {:>3} -> {}{}\n", slot.key, address(slot.address),
                                    nameAt(slot.address));
        }
        // Exclusion groups are numbered from 0 in the order the drumset lists them, with their
        // keys separated by spaces.
        for (std::size_t group = 0; group < drumset.exclusionGroups.size(); ++group) {
            std::vector<std::string> keys;
            for (const int key : drumset.exclusionGroups[group])
                keys.push_back(std::to_string(key));
            out_ += fmt::format("  exclusion group {}: keys {}\n", group, joined(keys, " "));
        }
    }

    void writeSamples() {
        out_ += fmt::format("Sample part (from the map): {} samples\n", inspection_.samples.size());
        for (const SampleRange& sample : inspection_.samples)
            out_ +=
                fmt::format("  {}..{}  {:<16} {}{}\n", address(sample.first), address(sample.last),
                            sampleFormatName(sample.code), quoted(sample.name),
                            sample.dir.empty() ? std::string() : fmt::format(" in {}", quoted(sample.dir)));
        for (const MapLineProblem& problem : inspection_.mapProblems)
            out_ += fmt::format("  map line {} not read: {}\n", problem.line, problem.reason);
    }

    void writeProblems() {
        // Nothing at all is written for an inspection without problems, not even a zero count.
        if (inspection_.problems.empty())
            return;
        out_ += fmt::format("Problems: {}\n", inspection_.problems.size());
        for (const InspectionProblem& problem : inspection_.problems)
            out_ += fmt::format("  at byte 0x{:X}: {}\n", problem.offset, problem.message);
    }

    const ImageInspection& inspection_;
    std::string out_;
};

} // namespace

std::string inspectionText(const ImageInspection& inspection) {
    return TextAccount(inspection).write();
}

} // namespace vtb

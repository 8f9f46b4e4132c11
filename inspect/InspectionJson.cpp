/*
 * Builds the JSON form of an image inspection with one JsonWriter. inspectionJson opens a single
 * top-level object and passes the writer to one helper per section. Each helper writes one key and
 * then its object or array, so the helpers only work while that outer object is open. Which
 * sections appear depends on the inspection: the sample header when present, the header-dependent
 * tables only when a header was read, and the sample list only when the map was read. The file
 * size, the problems list and the damaged flag are always written. A missing section leaves its
 * key out, while a missing single value inside a section is written as null.
 */
#include "inspect/InspectionJson.h"

#include "inspect/InspectionNames.h"
#include "inspect/JsonWriter.h"

#include <fmt/format.h>

namespace vtb {

namespace {

// Writes the header under the key "header". The flag word appears twice, as the raw number and as
// its names in bit order from headerFlagNames, so a script can test either form.
void writeHeader(JsonWriter& json, const InspectedHeader& header) {
    json.key("header");
    json.beginObject();
    json.member("target", targetName(header));
    json.member("targetId", header.targetDigits);
    // The brace conversions to unsigned or std::uint64_t select the matching unsigned overload of
    // JsonWriter::value, and they refuse to compile if the field were wider than the target type.
    json.member("flags", unsigned{header.flags});
    json.key("flagNames");
    json.beginArray();
    for (const std::string& name : headerFlagNames(header.flags))
        json.value(name);
    json.endArray();
    json.member("encryption", encryptionName(header.flags));
    json.member("startAddress", unsigned{header.startAddress});
    json.member("endAddress", unsigned{header.usedEnd});
    json.member("blockSize", unsigned{header.blockSize});
    // Versions become "major.minor" strings rather than numbers, so major 2 with minor 10 reads
    // "2.10" and stays distinct from "2.1".
    json.member("headerVersion", fmt::format("{}.{}", header.formatMajor, header.formatMinor));
    json.member("compilerVersion", fmt::format("{}.{}", header.compilerMajor, header.compilerMinor));
    json.member("bankVersion", header.bankVersion);
    json.member("samplesCompiled", header.samplesCompiled);
    json.member("path", header.bankPath);
    json.member("copyright", header.copyright);
    json.endObject();
}

// Written only for an image that carries a sample part header; its endAddress is that header's own
// used end.
void writeSampleHeader(JsonWriter& json, const InspectedSampleHeader& header) {
    json.key("sampleHeader");
    json.beginObject();
    json.member("sampleStartAddress", unsigned{header.sampleStartAddress});
    json.member("endAddress", unsigned{header.usedEnd});
    json.member("blockSize", unsigned{header.blockSize});
    json.endObject();
}

// Lists only the used rows, while "entries" is the count stored for the table, so the two numbers
// can differ.
void writeMemoryTable(JsonWriter& json, const ImageInspection& inspection) {
    json.key("memoryTable");
    json.beginObject();
    json.member("entries", inspection.memoryTableEntries);
    json.key("used");
    json.beginArray();
    for (const MemoryTableRow& row : inspection.memoryTable) {
        json.beginObject();
        json.member("type", memoryTableTypeName(row.type));
        json.member("start", unsigned{row.start});
        json.member("length", unsigned{row.length});
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// Writes the mapping table's address and size, then the page table as plain numbers, then one
// object per mapping row.
void writeMappingTable(JsonWriter& json, const ImageInspection& inspection) {
    json.key("mappingTable");
    json.beginObject();
    json.member("address", unsigned{inspection.mappingTableAddress});
    json.member("words", std::uint64_t{inspection.mappingTableWords});
    json.member("pageTableSize", inspection.pageTableSize);
    json.key("pages");
    json.beginArray();
    for (const std::uint32_t page : inspection.pageTable)
        json.value(unsigned{page});
    json.endArray();
    json.member("key32Mark", inspection.key32Mark);
    json.key("entries");
    json.beginArray();
    for (const MappingRow& row : inspection.mappings) {
        json.beginObject();
        // A row that is not a drumset is reported as "instrument"; there is no third kind here.
        json.member("kind", row.drumset ? "drumset" : "instrument");
        json.member("program", row.program);
        json.member("variation", row.variation);
        json.member("pageIndex", row.pageIndex);
        json.member("address", row.address);
        // name is null both when the row has no resolved address and when nameAt finds no stored
        // name at that address.
        json.member("name", row.address ? inspection.nameAt(*row.address) : std::nullopt);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// words is an optional and comes out as null when the size is unknown; sizeEnd names what bounded
// the size.
void writeDefinitions(JsonWriter& json, const ImageInspection& inspection) {
    json.key("definitions");
    json.beginArray();
    for (const InspectedDefinition& definition : inspection.definitions) {
        json.beginObject();
        json.member("address", unsigned{definition.address});
        json.member("kind", definitionKindName(definition.kind));
        json.member("name", definition.name);
        json.member("words", definition.words);
        json.member("sizeEnd", definitionEndName(definition.end));
        json.endObject();
    }
    json.endArray();
}

void writeDrumsets(JsonWriter& json, const ImageInspection& inspection) {
    json.key("drumsets");
    json.beginArray();
    for (const InspectedDrumset& drumset : inspection.drumsets) {
        json.beginObject();
        json.member("address", unsigned{drumset.address});
        json.member("program", drumset.program);
        json.member("variation", drumset.variation);
        json.member("firstKey", drumset.firstKey);
        json.member("lastKey", drumset.lastKey);
        json.member("longForm", drumset.longForm);
        json.member("words", std::uint64_t{drumset.words});
        json.key("slots");
        json.beginArray();
        for (const DrumKeySlot& slot : drumset.slots) {
            json.beginObject();
            json.member("key", slot.key);
            // The slot address is not optional, so the key is written first and the null or number
            // by hand; an empty slot is never passed to nameAt.
            json.key("address");
            if (slot.empty)
                json.null();
            else
                json.value(unsigned{slot.address});
            // Both branches convert to std::optional<std::string>, so the optional overload of
            // member writes null for an empty slot.
            json.member("name", slot.empty ? std::nullopt : inspection.nameAt(slot.address));
            json.endObject();
        }
        json.endArray();
        json.key("exclusionGroups");
        json.beginArray();
        // Each exclusion group becomes a nested array of key numbers, giving an array of arrays.
        for (const std::vector<int>& group : drumset.exclusionGroups) {
            json.beginArray();
            for (const int key : group)
                json.value(key);
            json.endArray();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

// Writes two members, samples and mapProblems, into the enclosing object. Because it is called
// only when the map was read, both keys are absent otherwise rather than empty.
void writeSamples(JsonWriter& json, const ImageInspection& inspection) {
    json.key("samples");
    json.beginArray();
    for (const SampleRange& sample : inspection.samples) {
        json.beginObject();
        json.member("name", sample.name);
        json.member("dir", sample.dir);
        json.member("first", std::uint64_t{sample.first});
        json.member("last", std::uint64_t{sample.last});
        json.member("format", sampleFormatName(sample.code));
        json.endObject();
    }
    json.endArray();
    json.key("mapProblems");
    json.beginArray();
    for (const MapLineProblem& problem : inspection.mapProblems) {
        json.beginObject();
        json.member("line", problem.line);
        json.member("reason", problem.reason);
        json.endObject();
    }
    json.endArray();
}

} // namespace

// The call order here fixes the member order of the output. Every helper relies on the object
// opened on the next lines and closed before text() is taken.
std::string inspectionJson(const ImageInspection& inspection) {
    JsonWriter json;
    json.beginObject();
    json.member("fileBytes", std::uint64_t{inspection.fileBytes});
    if (inspection.sampleHeader)
        writeSampleHeader(json, *inspection.sampleHeader);
    if (inspection.header) {
        writeHeader(json, *inspection.header);
        writeMemoryTable(json, inspection);
        writeMappingTable(json, inspection);
        writeDefinitions(json, inspection);
        writeDrumsets(json, inspection);
    }
    if (inspection.mapRead)
        writeSamples(json, inspection);
    // problems is always present, as an empty array for an image with none, unlike the text
    // account, which leaves that section out.
    json.key("problems");
    json.beginArray();
    for (const InspectionProblem& problem : inspection.problems) {
        json.beginObject();
        json.member("offset", std::uint64_t{problem.offset});
        json.member("message", problem.message);
        json.endObject();
    }
    json.endArray();
    json.member("damaged", inspection.damaged());
    json.endObject();
    // The outermost object has just closed, so the text ends with the writer's final line feed.
    return json.text();
}

} // namespace vtb

#include "inspect/InspectionJson.h"

#include "inspect/InspectionNames.h"
#include "inspect/JsonWriter.h"

#include <fmt/format.h>

namespace vtb {

namespace {

void writeHeader(JsonWriter& json, const InspectedHeader& header) {
    json.key("header");
    json.beginObject();
    json.key("target");
    json.value(targetName(header));
    json.key("targetId");
    json.value(header.targetDigits);
    json.key("flags");
    json.value(unsigned{header.flags});
    json.key("flagNames");
    json.beginArray();
    for (const std::string& name : headerFlagNames(header.flags))
        json.value(name);
    json.endArray();
    json.key("encryption");
    json.value(encryptionName(header.flags));
    json.key("startAddress");
    json.value(unsigned{header.startAddress});
    json.key("endAddress");
    json.value(unsigned{header.usedEnd});
    json.key("blockSize");
    json.value(unsigned{header.blockSize});
    json.key("headerVersion");
    json.value(fmt::format("{}.{}", header.formatMajor, header.formatMinor));
    json.key("compilerVersion");
    json.value(fmt::format("{}.{}", header.compilerMajor, header.compilerMinor));
    json.key("bankVersion");
    json.value(header.bankVersion);
    json.key("samplesCompiled");
    json.value(header.samplesCompiled);
    json.key("path");
    json.value(header.bankPath);
    json.key("copyright");
    json.value(header.copyright);
    json.endObject();
}

void writeSampleHeader(JsonWriter& json, const InspectedSampleHeader& header) {
    json.key("sampleHeader");
    json.beginObject();
    json.key("sampleStartAddress");
    json.value(unsigned{header.sampleStartAddress});
    json.key("endAddress");
    json.value(unsigned{header.usedEnd});
    json.key("blockSize");
    json.value(unsigned{header.blockSize});
    json.endObject();
}

void writeMemoryTable(JsonWriter& json, const ImageInspection& inspection) {
    json.key("memoryTable");
    json.beginObject();
    json.key("entries");
    json.value(inspection.memoryTableEntries);
    json.key("used");
    json.beginArray();
    for (const MemoryTableRow& row : inspection.memoryTable) {
        json.beginObject();
        json.key("type");
        json.value(memoryTableTypeName(row.type));
        json.key("start");
        json.value(unsigned{row.start});
        json.key("length");
        json.value(unsigned{row.length});
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void writeMappingTable(JsonWriter& json, const ImageInspection& inspection) {
    json.key("mappingTable");
    json.beginObject();
    json.key("address");
    json.value(unsigned{inspection.mappingTableAddress});
    json.key("words");
    json.value(std::uint64_t{inspection.mappingTableWords});
    json.key("pageTableSize");
    json.value(inspection.pageTableSize);
    json.key("pages");
    json.beginArray();
    for (const std::uint32_t page : inspection.pageTable)
        json.value(unsigned{page});
    json.endArray();
    json.key("key32Mark");
    json.value(inspection.key32Mark);
    json.key("entries");
    json.beginArray();
    for (const MappingRow& row : inspection.mappings) {
        json.beginObject();
        json.key("kind");
        json.value(row.drumset ? "drumset" : "instrument");
        json.key("program");
        json.value(row.program);
        json.key("variation");
        json.value(row.variation);
        json.key("pageIndex");
        json.value(row.pageIndex);
        json.key("address");
        if (row.address)
            json.value(unsigned{*row.address});
        else
            json.null();
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void writeDefinitions(JsonWriter& json, const ImageInspection& inspection) {
    json.key("definitions");
    json.beginArray();
    for (const InspectedDefinition& definition : inspection.definitions) {
        json.beginObject();
        json.key("address");
        json.value(unsigned{definition.address});
        json.key("kind");
        json.value(definitionKindName(definition.kind));
        json.key("name");
        if (definition.name)
            json.value(*definition.name);
        else
            json.null();
        json.key("words");
        if (definition.words)
            json.value(std::uint64_t{*definition.words});
        else
            json.null();
        json.key("sizeEnd");
        json.value(definitionEndName(definition.end));
        json.endObject();
    }
    json.endArray();
}

void writeDrumsets(JsonWriter& json, const ImageInspection& inspection) {
    json.key("drumsets");
    json.beginArray();
    for (const InspectedDrumset& drumset : inspection.drumsets) {
        json.beginObject();
        json.key("address");
        json.value(unsigned{drumset.address});
        json.key("program");
        json.value(drumset.program);
        json.key("variation");
        json.value(drumset.variation);
        json.key("firstKey");
        json.value(drumset.firstKey);
        json.key("lastKey");
        json.value(drumset.lastKey);
        json.key("longForm");
        json.value(drumset.longForm);
        json.key("words");
        json.value(std::uint64_t{drumset.words});
        json.key("slots");
        json.beginArray();
        for (const DrumKeySlot& slot : drumset.slots) {
            json.beginObject();
            json.key("key");
            json.value(slot.key);
            json.key("address");
            if (slot.empty)
                json.null();
            else
                json.value(unsigned{slot.address});
            json.endObject();
        }
        json.endArray();
        json.key("exclusionGroups");
        json.beginArray();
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

void writeSamples(JsonWriter& json, const ImageInspection& inspection) {
    json.key("samples");
    json.beginArray();
    for (const SampleRange& sample : inspection.samples) {
        json.beginObject();
        json.key("name");
        json.value(sample.name);
        json.key("dir");
        json.value(sample.dir);
        json.key("first");
        json.value(std::uint64_t{sample.first});
        json.key("last");
        json.value(std::uint64_t{sample.last});
        json.key("format");
        json.value(sampleFormatName(sample.code));
        json.endObject();
    }
    json.endArray();
    json.key("mapProblems");
    json.beginArray();
    for (const MapLineProblem& problem : inspection.mapProblems) {
        json.beginObject();
        json.key("line");
        json.value(problem.line);
        json.key("reason");
        json.value(problem.reason);
        json.endObject();
    }
    json.endArray();
}

} // namespace

std::string inspectionJson(const ImageInspection& inspection) {
    JsonWriter json;
    json.beginObject();
    json.key("fileBytes");
    json.value(std::uint64_t{inspection.fileBytes});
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
    json.key("problems");
    json.beginArray();
    for (const InspectionProblem& problem : inspection.problems) {
        json.beginObject();
        json.key("offset");
        json.value(std::uint64_t{problem.offset});
        json.key("message");
        json.value(problem.message);
        json.endObject();
    }
    json.endArray();
    json.key("damaged");
    json.value(inspection.damaged());
    json.endObject();
    return json.text();
}

} // namespace vtb

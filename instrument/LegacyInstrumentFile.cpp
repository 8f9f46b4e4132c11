#include "instrument/LegacyInstrumentFile.h"

#include "platform/LittleEndian.h"

#include <algorithm>

namespace vtb {
namespace {

constexpr std::size_t sampleEntryBytes = 36;
constexpr std::size_t sampleNameOffset = 8;
constexpr std::size_t sampleNameBytes = 13;
constexpr std::size_t sampleExtensionOffset = 21;
constexpr std::size_t sampleExtensionBytes = 3;
constexpr std::size_t sampleSplitOffset = 34;
constexpr std::size_t tableHeaderBytes = 4;
constexpr int firstKey = 0;
constexpr int lastKey = 127;

// Reads the bytes in order; what lies past the end reads as zeros.
class ByteReader {
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    [[nodiscard]] std::size_t position() const { return position_; }
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }

    // A view of the next `count` bytes (fewer where the data ends), skipped over.
    std::string_view take(std::size_t count) {
        const std::size_t taken = std::min(count, remaining());
        const std::string_view part = bytes_.substr(position_, taken);
        position_ += taken;
        return part;
    }
    std::uint32_t u32() { return static_cast<std::uint32_t>(fieldOf(take(4))); }

    // A little-endian field of up to four bytes; the bytes a short view lacks count as zeros.
    static std::uint32_t fieldOf(std::string_view bytes) {
        std::uint8_t field[4] = {0, 0, 0, 0};
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 4), field);
        return getU32LE(field);
    }

  private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

std::int16_t signed16(std::string_view bytes) {
    return static_cast<std::int16_t>(ByteReader::fieldOf(bytes.substr(0, 2)) & 0xFFFF);
}

// The text up to its first zero byte.
std::string textOf(std::string_view field) {
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

// A chunk's payload: its length as declared, but never past the end of the data.
std::string_view payloadOf(ByteReader& reader) {
    (void)reader.take(4);
    const std::uint32_t length = reader.u32();
    return reader.take(length);
}

std::vector<LegacySampleEntry> samplesOf(std::string_view payload) {
    std::vector<LegacySampleEntry> samples;
    for (std::size_t at = 0; at + sampleEntryBytes <= payload.size(); at += sampleEntryBytes) {
        const std::string_view entry = payload.substr(at, sampleEntryBytes);
        LegacySampleEntry sample;
        sample.fileName = textOf(entry.substr(sampleNameOffset, sampleNameBytes)) + "." +
                          textOf(entry.substr(sampleExtensionOffset, sampleExtensionBytes));
        sample.splitNumber = signed16(entry.substr(sampleSplitOffset, 2));
        samples.push_back(std::move(sample));
    }
    return samples;
}

std::vector<LegacyKeyPoint> pointsOf(std::string_view points) {
    std::vector<LegacyKeyPoint> table;
    for (std::size_t at = 0; at + 2 <= points.size(); at += 2)
        table.push_back({static_cast<std::int8_t>(points[at]), static_cast<std::int8_t>(points[at + 1])});
    if (!table.empty() && table.front().key > firstKey)
        table.insert(table.begin(), {firstKey, table.front().value});
    if (!table.empty() && table.back().key < lastKey)
        table.push_back({lastKey, table.back().value});
    return table;
}

std::vector<LegacyTableGroup> tableGroupsOf(std::string_view payload) {
    std::vector<LegacyTableGroup> groups;
    ByteReader reader(payload);
    while (reader.remaining() > 0) {
        const std::string_view table = payloadOf(reader);
        const int splitNumber = signed16(table);
        const int tableNumber = signed16(table.substr(std::min<std::size_t>(2, table.size())));
        if (tableNumber == 0 || groups.empty() || groups.back().splitNumber != splitNumber)
            groups.push_back({splitNumber, {}});
        std::vector<std::vector<LegacyKeyPoint>>& tables = groups.back().tables;
        // Tables are expected in order; one numbered past the end is added at the end.
        const auto position =
            static_cast<std::size_t>(std::clamp<int>(tableNumber, 0, static_cast<int>(tables.size())));
        tables.insert(tables.begin() + static_cast<std::ptrdiff_t>(position),
                      pointsOf(table.substr(std::min(tableHeaderBytes, table.size()))));
        // Tables past those a split uses are never read; keeping them would make every insertion longer.
        if (tables.size() > legacyTablesPerSplit)
            tables.pop_back();
    }
    return groups;
}

std::vector<std::int16_t> wordsOf(std::string_view payload) {
    std::vector<std::int16_t> words;
    words.reserve(payload.size() / 2);
    for (std::size_t at = 0; at + 2 <= payload.size(); at += 2)
        words.push_back(signed16(payload.substr(at, 2)));
    return words;
}

} // namespace

LegacyInstrumentFile parseLegacyInstrument(std::string_view bytes) {
    ByteReader reader(bytes);
    LegacyInstrumentFile file;
    file.samples = samplesOf(payloadOf(reader));
    file.tableGroups = tableGroupsOf(payloadOf(reader));
    file.words = wordsOf(payloadOf(reader));
    return file;
}

} // namespace vtb

/*
 * Writes the bank's source files as XML text and WAV data into the scratch directory, compiles
 * `bank.vtb` through `compileBankFile` and turns the resulting `bank.bin` into 16-bit words. A
 * test writes its samples first, then instruments or drumsets that name them, then the bank that
 * lists those, and only then calls `compile`. The split, instrument and bank writers put caller
 * strings into attribute values as given, so they must hold no quotes or angle brackets. All paths
 * are relative to `scratch`, so each test's bank is self-contained.
 */
#include "BankFixture.h"
#include "platform/Version.h"

#include "compiler/CompileService.h"
#include "support/WavFiles.h"

#include <filesystem>

namespace vtb::test {

namespace {

// The rate the splits name (SampleRate="48000") and the instruments target.
constexpr std::uint32_t sampleRate = 48000;

// The attributes that decide the layout of a split's parameter area: no LFO amount, no envelope 3
// amount, no keyboard table and one envelope with the document defaults. Envelope 1 and modulator 0
// are then the only optional blocks of the area. The fixed keyboard mode keeps the sample's
// transposition at 0, so that no target adaptation note is raised for it.
std::string splitXml(const SplitSetup& split) {
    // `sampleStart` and `sampleDirectory` are not constructor arguments, so they keep 0 and "smp"
    // unless set afterwards. The "../" prefix works because instruments lie one directory below
    // the scratch root, beside the sample directories.
    return "<Split Algorithm=\"Sample\" StartNote=\"" + std::to_string(split.startNote) + "\" EndNote=\"" +
           std::to_string(split.endNote) + "\" MinVel=\"1\" MaxVel=\"127\">" + "<Wave SampleName=\"" +
           split.sample + "\" SamplePath=\"../" + split.sampleDirectory +
           "\" SampleRate=\"48000\" UnityNote=\"60\"" + " Channel=\"" + split.channel + "\" Bits=\"" +
           std::to_string(split.bits) + "\" SampleStart=\"" + std::to_string(split.sampleStart) + "\"" +
           " LoopType=\"" + split.loopType + "\" LoopStart=\"" + std::to_string(split.loopStart) +
           "\" LoopEnd=\"" + std::to_string(split.loopEnd) +
           "\" KbdType=\"Fixed\" Env3Amount=\"0\" LFO1Amount=\"0\"/>"
           "<Amplifier LFO2Amount=\"0\"/>"
           "<Envelope1 SustainPoint=\"2\" LoopStart=\"-3\"><Segment Level=\"1\" Rate=\"1\"/>"
           "<Segment Level=\"1\" Rate=\"0.99\"/><Segment Level=\"1\" Rate=\"0.99\"/>"
           "<Segment Level=\"0\" Rate=\"0.9\"/></Envelope1>"
           "</Split>";
}

// Two segments at keys 0 and 127, both with value 0, so the table gives 0 for every key in
// between.
std::string flatTable(const std::string& tag) {
    return "<" + tag + "><Segment Key=\"0\" Value=\"0\"/><Segment Key=\"127\" Value=\"0\"/></" + tag + ">";
}

// Every entry is written active and at volume 0; only name, path, program, variation and comment
// vary.
std::string entryXml(const BankEntry& entry) {
    return "<Instrument Name=\"" + entry.name + "\" Path=\"" + entry.path + "\" Program=\"" +
           std::to_string(entry.program) + "\" Variation=\"" + std::to_string(entry.variation) +
           "\" Active=\"1\" Volume=\"0\" Comment=\"" + entry.comment + "\"/>";
}

} // namespace

void BankFixture::writeWav16(const std::string& file, const std::vector<std::int16_t>& samples, int channels,
                             const std::string& directory) const {
    // The samples are widened to `int` for `pcmWav`; with `channels` above 1 they are taken as
    // already interleaved frames.
    scratch.write(directory + "/" + file,
                  pcmWav(channels, 16, std::vector<int>(samples.begin(), samples.end()), sampleRate));
}

void BankFixture::writeWav24(const std::string& file, const std::vector<std::int32_t>& samples) const {
    // Always mono and always in "smp", unlike `writeWav16`.
    scratch.write("smp/" + file, pcmWav(1, 24, std::vector<int>(samples.begin(), samples.end()), sampleRate));
}

void BankFixture::writeWav8(const std::string& file, const std::vector<std::uint8_t>& bytes) const {
    // The bytes go in as the raw data string with no conversion, so unsigned 8-bit values are
    // stored exactly as given.
    scratch.write("smp/" + file, wavFile({1, 1, 8, sampleRate}, std::string(bytes.begin(), bytes.end())));
}

void BankFixture::writeInstrument(const std::string& directory, const std::string& name,
                                  const std::vector<SplitSetup>& splits, const std::string& rack) const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<instrument Version=\"2.03\" EditorVersion=\"" + std::string(vtb::versionText) + "\" TargetSampleRate=\"48000\" NoLegato=\"0\""
        " KillSameNote=\"1\"><Layer Trigger=\"Note on\" AutoSampleVarGroup=\"Off\">";
    for (const SplitSetup& split : splits)
        xml += splitXml(split);
    // The four flat keyboard tables are written after all splits, still inside the layer.
    for (const char* table : {"KbdTable1", "KbdTable2", "KbdTable3", "KbdTable4"})
        xml += flatTable(table);
    // `rack` is inserted verbatim just before the closing tag.
    xml += "</Layer>" + flatTable("TuningTable") +
           "<AutoSampleVariation><AutoSampleVarGroup1 Mode=\"Random\"/><AutoSampleVarGroup2 Mode=\"Random\"/>"
           "<AutoSampleVarGroup3 Mode=\"Random\"/></AutoSampleVariation>" +
           rack + "</instrument>\n";
    scratch.write(directory + "/" + name + ".vti", xml);
}

void BankFixture::writeDrumset(const std::string& name, const std::vector<DrumEntry>& drums,
                               const std::vector<std::string>& groups) const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<drumset Version=\"1.02\" EditorVersion=\"" + std::string(vtb::versionText) + "\"><InstrumentList MultiSelection=\"0\">";
    for (const DrumEntry& drum : drums)
        xml += "<Instrument Name=\"" + drum.name + "\" Path=\".\" Active=\"1\" Key=\"" +
               std::to_string(drum.key) + "\" Group=\"" + drum.group + "\"/>";
    xml += "</InstrumentList><Group><Order>";
    for (const std::string& group : groups)
        xml += "<" + group + "/>";
    xml += "</Order></Group></drumset>\n";
    // Drumsets always go to "drums", and each drum entry uses Path ".", so its instrument file
    // must be written into "drums" too.
    scratch.write("drums/" + name + ".vtd", xml);
}

void BankFixture::writeBank(const std::string& target, const std::vector<BankEntry>& instruments,
                            const std::vector<BankEntry>& drumsets, const std::string& settings) const {
    // The memory is standard and the end address computed unless the settings say otherwise.
    const std::string memory =
        settings.find("TargetMemory=") == std::string::npos ? "TargetMemory=\"Standard\" " : "";
    // A default is added only when `settings` lacks that attribute, so it is never written twice.
    // With `standardSettings` both defaults are added; with `EndAddressFlag="1"` appended, only
    // the memory default is.
    const std::string endAddress =
        settings.find("EndAddressFlag=") == std::string::npos ? "EndAddressFlag=\"0\" " : "";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<soundbank Version=\"1.05\" CompilerVersion=\"" + std::string(vtb::versionText) + "\" TargetFormat=\"" +
                      target + "\" " + memory + endAddress + settings +
                      ">"
                      "<InstrumentList MultiSelection=\"0\">";
    for (const BankEntry& entry : instruments)
        xml += entryXml(entry);
    xml += "</InstrumentList><DrumsetList MultiSelection=\"0\">";
    for (const BankEntry& entry : drumsets)
        xml += entryXml(entry);
    xml += "</DrumsetList></soundbank>\n";
    scratch.write("bank.vtb", xml);
}

bool BankFixture::compile() const {
    // The compiler names its outputs after the bank file, which is why `output` and `outputExists`
    // look for "bank" plus a suffix.
    return compileBankFile(bankPath().c_str());
}

bool BankFixture::outputExists(const std::string& suffix) const {
    return std::filesystem::exists(scratch.file("bank" + suffix));
}

std::vector<std::uint16_t> BankFixture::binaryWords() const {
    const std::string bytes = output(".bin");
    // An odd trailing byte is dropped by the integer division.
    std::vector<std::uint16_t> words(bytes.size() / 2);
    // Bytes are read little-endian: for the pair 0x00, 0x83 the word is 0x8300.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                              static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return words;
}

} // namespace vtb::test

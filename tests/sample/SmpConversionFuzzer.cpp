// libFuzzer target: the ".SMP" conversion on arbitrary bytes, written in memory. Whatever sample count
// the header claims, a conversion writes only what the bytes hold, and what it writes is a WAV file that
// reads back with the same number of frames.

#include "platform/LittleEndian.h"
#include "sample/SampleProperties.h"
#include "sample/SmpConversion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Where a ".SMP" file keeps its sample count, and the bytes of its header and trailer.
constexpr std::size_t smpCountOffset = 112;
constexpr std::size_t smpHeaderAndTrailer = 116 + 215;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view smp(reinterpret_cast<const char*>(data), size);
    std::string wav;
    const bool converted = vtb::writeSmpAsWav(smp, [&wav](const char* bytes, std::size_t count) {
        wav.append(bytes, count);
        return true;
    });
    if (!converted)
        return 0;
    if (size < smpHeaderAndTrailer || wav.size() > size)
        __builtin_trap(); // the WAV headers are smaller than what the ".SMP" layout wraps the samples in
    const std::uint32_t sampleCount = vtb::getU32LE(data + smpCountOffset);
    const auto properties = vtb::readSamplePropertiesFromMemory(wav, "fuzz.wav", false);
    if (!properties || static_cast<std::uint32_t>(properties->length) != sampleCount ||
        properties->bits != 16 || properties->stereo)
        __builtin_trap();
    return 0;
}

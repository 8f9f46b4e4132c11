// libFuzzer target: the sample property reader and the chunk parsers on arbitrary bytes. The first byte
// picks the file name (and so the reader); the rest is the file.

#include "sample/ByteSource.h"
#include "sample/SampleMetadata.h"
#include "sample/SampleProperties.h"
#include "sample/WavSampler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static const char* const names[] = {"fuzz.wav", "fuzz-KC060-VL010.bwf", "fuzz C3.aif", "fuzz.aiff"};
    const std::string name = names[data[0] % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // The chunk parsers also see files that libsndfile refuses.
    vtb::MemoryByteSource source(bytes);
    (void)vtb::readWavMetadata(source);
    (void)vtb::readWavSampler(source);
    (void)vtb::readAiffMetadata(source);
    for (bool playBothLoopPoints : {false, true}) {
        const auto properties = vtb::readSamplePropertiesFromMemory(bytes, name, playBothLoopPoints);
        if (properties && properties->loopType.empty())
            __builtin_trap(); // every readable file gets a loop type
    }
    return 0;
}

// libFuzzer target: the frame readers of the sample part and of the loop processing on arbitrary bytes.
// The stream reads the bytes in memory; the operations that take a path (readSampleFrames and the
// derived files of the loop processing) read them from a file in a private directory made once per
// process. Whatever the headers claim, no read returns more frames than the bytes hold, and every
// derived file written reads back as a WAV file.

#include "sample/ByteSource.h"
#include "sample/LoopProcessing.h"
#include "sample/SampleFrames.h"
#include "sample/SamplePartFrames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t framesPerRead = 4096;

const std::filesystem::path& scratchDirectory() {
    static const std::filesystem::path directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sample_frames_fuzzer.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::atexit([] { std::filesystem::remove_all(scratchDirectory()); });
        return std::filesystem::path(pattern);
    }();
    return directory;
}

// Reads every frame both ways the stream offers, then again from the middle.
void readStream(std::string_view bytes) {
    vtb::SampleFrameStream stream(std::make_unique<vtb::MemoryByteSource>(bytes));
    if (!stream.valid())
        return;
    if (stream.frames() < 0 || static_cast<std::uint64_t>(stream.frames()) > bytes.size())
        __builtin_trap(); // every frame takes at least one byte of the file
    const auto channels = static_cast<std::size_t>(stream.channels());
    const auto bytesPerFrame = channels * static_cast<std::size_t>(stream.bitsPerSample() / 8);
    std::vector<std::vector<std::int32_t>> frames;
    std::int64_t total = 0;
    while (const std::size_t got = stream.read(framesPerRead, frames)) {
        if (got > framesPerRead || frames.size() != channels)
            __builtin_trap();
        for (const auto& channel : frames)
            if (channel.size() != got)
                __builtin_trap();
        total += static_cast<std::int64_t>(got);
    }
    if (total > stream.frames())
        __builtin_trap();
    std::vector<std::uint8_t> stored;
    for (const std::int64_t first : {std::int64_t{0}, stream.frames() / 2}) {
        if (!stream.seek(first))
            continue;
        while (const std::size_t got = stream.readStored(framesPerRead, stored))
            if (got > framesPerRead || stored.size() != got * bytesPerFrame)
                __builtin_trap();
    }
}

void checkDerived(const std::string& derived, const std::string& source) {
    if (derived.empty() || derived == source)
        return;
    if (vtb::wavLength(derived) < 0)
        __builtin_trap(); // a derived file that does not read back
    std::filesystem::remove(derived);
}

// The operations that read a file by its path.
void processFile(std::string_view bytes) {
    const std::string path = (scratchDirectory() / "fuzz.wav").string();
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const auto frames = vtb::readSampleFrames(path, 0, static_cast<std::int64_t>(bytes.size()) + 1);
    if (frames && frames->frameCount() > bytes.size())
        __builtin_trap();
    const std::int64_t length = vtb::wavLength(path);
    if (length < 0)
        return;
    for (const bool both : {false, true}) {
        checkDerived(vtb::unwrapLoop(both, path, both, -1, -1), path);
        checkDerived(vtb::extendLoop(both, path, -1, -1), path);
    }
    // Loop points of the operations' own choosing, inside and at the end of the sample.
    checkDerived(vtb::unwrapLoop(false, path, false, length / 4, length / 2), path);
    checkDerived(vtb::extendLoop(false, path, length / 2, length / 2 + 3), path);
    checkDerived(vtb::zeroPad(path, -1), path);
    checkDerived(vtb::zeroPad(path, length / 3), path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readStream(bytes);
    processFile(bytes);
    return 0;
}

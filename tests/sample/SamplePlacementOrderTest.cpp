// The order and the choices of sample placement on thousands of generated entries: 16- and 8-bit, mono
// and stereo, lengths from none to longer than a block with many equal ones, the same file names in
// several directories, several blocks and more data than fits. The result (the entry order, the
// same-name flags, the waste estimate, every entry's address and lane, and the order in which entries
// were placed, which the missing and remark lists show) is pinned by a hash, so that no rework of the
// placement for speed can change a choice or a tie unnoticed. Every sample file holds one frame, so that
// reading stays quick while an entry still takes its whole length in the image (the frames past the
// file's end are filled); some files are absent, and entries in a sound package are never read.

#include "compiler/samplepart/SamplePlacement.h"

#include "sample/SamplePart.h"
#include "sample/SamplePool.h"

#include "support/Fnv1a.h"
#include "support/ScratchDirectory.h"
#include "support/WavFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vtb {
namespace {

// The entries: `requests` mono channels or stereo pairs drawn from `seed`, four in ten of them 8-bit data
// (seven in ten in the mostly 8-bit banks).
struct GeneratedEntries {
    std::uint32_t seed;
    int requests;
    bool mostlyEightBit;
};

struct PlacementCase {
    const char* label;
    GeneratedEntries entries;
    int target;
    int nandType;
    std::uint64_t blockSize;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t limit;
    std::uint64_t hash;
    // Figures pinned beside the hash, so that a failure says more than "different".
    std::int64_t waste;
    int unplaced;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.label;
}

// Deterministic pseudo-random numbers (a linear congruential generator).
class Numbers {
  public:
    explicit Numbers(std::uint32_t seed) : state_(seed) {}
    // A number in [0, bound).
    int below(int bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(bound));
    }

  private:
    std::uint32_t state_;
};

// Format codes: source width bits, 16-bit output, stereo and right channel.
constexpr int formatCodes[] = {0x12, 0x12, 0x12, 0x10, 0x10, 0x00, 0x02, 0x22, 0x16, 0x14};
constexpr int mostlyEightBitCodes[] = {0x12, 0x02, 0x10, 0x10, 0x10, 0x00, 0x00, 0x14, 0x14, 0x16};
constexpr int stereoBit = 0x04;
constexpr int rightBit = 0x08;

int generatedLength(Numbers& numbers, std::uint64_t blockSize, bool oversize) {
    static constexpr int common[] = {25, 64, 250, 512, 750};
    const int kind = numbers.below(100);
    if (kind < 30)
        return 1 + numbers.below(16);
    if (kind < 65)
        return 16 + numbers.below(234);
    if (kind < 85)
        return 250 + numbers.below(750);
    if (kind < 98)
        return common[numbers.below(5)];
    const int beyondBlock = numbers.below(80);
    if (kind < 99 || !oversize)
        return 0;
    return static_cast<int>(blockSize) + beyondBlock;
}

// Adds the generated entries, their directories below `scratch`, and writes those of their sample files
// that are not in `written` yet.
void addGeneratedEntries(SamplePart& part, const GeneratedEntries& shape, std::uint64_t blockSize,
                         const test::ScratchDirectory& scratch, std::set<std::string>& written) {
    // On SNDF an entry longer than a block cannot be placed behind data: its prefix goes into the first
    // block of its run, which need not have room for it.
    const bool oversize = !part.sndf();
    const std::string oneFrame = test::pcmWav(1, 16, {1234});
    const int* codes = shape.mostlyEightBit ? mostlyEightBitCodes : formatCodes;
    Numbers numbers(shape.seed);
    for (int i = 0; i < shape.requests; ++i) {
        SampleEntryRequest request;
        const int nameNumber = numbers.below(700);
        request.name = (numbers.below(4) == 0 ? "SMP" : "smp") + std::to_string(nameNumber) +
                       (numbers.below(3) == 0 ? ".WAV" : ".wav");
        // Directories 0 to 11 hold their files, 12 is absent, 13 is a sound package.
        const int dirNumber = numbers.below(14);
        std::string directory;
        if (dirNumber == 13)
            directory = "Set.SPK|inner" + std::to_string(numbers.below(3));
        else
            directory = (numbers.below(5) == 0 ? "DIR" : "dir") + std::to_string(dirNumber);
        request.dir = scratch.file(directory);
        if (dirNumber < 12 && written.insert(request.dir + "/" + request.name).second)
            (void)scratch.write(directory + "/" + request.name, oneFrame);
        request.first = numbers.below(10) < 3 ? -1 : numbers.below(500);
        const int first = request.first < 0 ? 0 : request.first;
        request.last = first + generatedLength(numbers, blockSize, oversize) - 1;
        request.looped = numbers.below(2) == 0;
        request.firstLooped = request.looped ? first + numbers.below(request.last - first + 2) : -1;
        request.code = codes[numbers.below(10)];
        if (request.code & stereoBit) {
            // The consistency check adds the right channel of a stereo file first.
            SampleEntryRequest right = request;
            right.code |= rightBit;
            part.addEntry(right);
        }
        part.addEntry(request);
    }
}

class SamplePlacementOrderTest : public ::testing::TestWithParam<PlacementCase> {
  protected:
    // Every case names the same files: they are written once.
    static void SetUpTestSuite() {
        scratch = std::make_unique<test::ScratchDirectory>();
        written = std::make_unique<std::set<std::string>>();
    }
    static void TearDownTestSuite() {
        scratch.reset();
        written.reset();
    }

    static std::unique_ptr<test::ScratchDirectory> scratch;
    static std::unique_ptr<std::set<std::string>> written;
};

std::unique_ptr<test::ScratchDirectory> SamplePlacementOrderTest::scratch;
std::unique_ptr<std::set<std::string>> SamplePlacementOrderTest::written;

TEST_P(SamplePlacementOrderTest, OrderAndChoicesArePinned) {
    const PlacementCase& c = GetParam();
    SamplePart part;
    part.setTarget(c.target);
    part.setNandType(c.nandType);
    (void)part.checkBlockSize(static_cast<std::int64_t>(c.blockSize));
    addGeneratedEntries(part, c.entries, c.blockSize, *scratch, *written);

    // Texts are hashed without the scratch directory, which differs from run to run.
    test::Fnv1a hash;
    const auto add = [&](const auto&... fields) {
        for (std::string text : {std::string(fields)...}) {
            const std::string& root = scratch->path();
            for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root))
                text.erase(at, root.size());
            hash.add(text);
            hash.add(std::uint8_t{0});
        }
    };
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    for (const SampleEntry& entry : part.entries())
        add(entry.name, entry.dir, number(entry.code), number(entry.first), number(entry.last),
            number(entry.firstLooped), number(entry.sameNameCount), number(entry.sameName));
    for (const SampleDirectoryCount& directory : part.directories())
        add(directory.directory, number(directory.count));
    for (const std::string& text : part.large().texts())
        add(text);
    const std::int64_t waste = part.estimateWaste(c.start);
    add(number(waste), number(part.estimateWaste(0)), number(part.estimateWaste(c.blockSize - 1)));

    SamplePool pool;
    MemoryImage image;
    ASSERT_TRUE(image.setUp("bank", c.start, c.end, c.blockSize, c.target, 0));
    SamplePlacer placer(part, pool, image);
    ASSERT_EQ(placer.placeSamples(c.limit), 0);
    for (const SampleEntry& entry : part.entries())
        add(number(entry.address), number(entry.code));
    // Both lists grow in placement order.
    for (const MessageList* list : {&part.missing(), &part.remarks()})
        for (const std::string& text : list->texts())
            add(text);

    EXPECT_EQ(waste, c.waste);
    EXPECT_EQ(part.unplacedCount(), c.unplaced);
    EXPECT_EQ(hash.value(), c.hash) << std::hex << "0x" << hash.value();
}

constexpr GeneratedEntries large{20261213u, 2000, false};
// Small blocks of mostly 8-bit data, where a pair of 8-bit entries replaces a pair of 16-bit ones as the
// best fill of a block several times.
constexpr GeneratedEntries mostlyEightBit{71u, 227, true};

INSTANTIATE_TEST_SUITE_P(
    Targets, SamplePlacementOrderTest,
    ::testing::Values(PlacementCase{"SNDD", large, targetSNDD, nandNone, 0x1000, 0x1000, 0x6F000, 0,
                                    0x2a22a633817cad5dull, 0, 366},
                      PlacementCase{"SNDD_limit", large, targetSNDD, nandNone, 0xC00, 0x2345, 0x6E000, 0x4000,
                                    0xdef6e3406952981aull, 0, 344},
                      PlacementCase{"SNDD_mostly_8_bit", mostlyEightBit, targetSNDD, nandNone, 0x500, 0x1000,
                                    0xA800, 0, 0xb8d7a377300c7289ull, 1, 39},
                      PlacementCase{"SNDB", large, targetSNDB, nandNone, 0x2000, 0x800, 0x82000, 0,
                                    0xd32fcac734e5d034ull, 0, 424},
                      PlacementCase{"SNDF", large, targetSNDF, nandNone, 0x1000, 0x1000, 0x72000, 0,
                                    0x801a23c84f9b4f8aull, 0, 311},
                      PlacementCase{"SNDF_NAND2k", large, targetSNDF, nand2k, 0x1000, 0x1000, 0x26C000, 0,
                                    0xf4871456f94e4ff7ull, 1542419, 17},
                      PlacementCase{"SNDF_NAND4k", large, targetSNDF, nand4k, 0x2000, 0x1000, 0x4D0000, 0,
                                    0xd6abf42f1f70cc64ull, 267540, 20}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace vtb

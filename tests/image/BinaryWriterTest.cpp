/*
 * Checks how a memory image is written out as soundbank files. writeOutput takes a MemoryImage
 * built from blocks and file regions and writes either one .bin or a numbered series; it reports
 * progress, polls for abort and returns 0, -1 or 17 along with the files it wrote. Each test
 * builds an image in a ScratchDirectory, writes it through an OutputRequest and reads the words
 * back with fileWords. The directory listing is compared too, to show that no temporary or partial
 * file is left. ImageFile is also driven directly, and the naming and log helpers are checked on
 * fixed strings.
 */
#include "compiler/image/BinaryWriter.h"

#include "compiler/image/ImageFile.h"
#include "compiler/image/MemoryImage.h"

#include "ImageTestSupport.h"
#include "support/ScratchDirectory.h"
#include "kernel/TargetFormat.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vtb {
namespace {

using test::fileWords;

// Names are sorted because directory_iterator gives no order, which keeps listings comparable; any
// temporary file left behind would show up in the list.
std::vector<std::string> directoryListing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A small image: 16 header words at 0x1000 and 4 words of content after them.
void makeSmallImage(MemoryImage& image) {
    // Block 0 is the 16 reserved header words 1 to 16 at 0x1000 and block 1 is four 0xAAAA words,
    // so the used image is 20 words ending before 0x1014.
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x3000, 0x1000000, targetSNDD, 0));
    ASSERT_TRUE(image.reserveHeaderRoom(0x10));
    std::vector<std::uint16_t> header(16);
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<std::uint16_t>(i + 1);
    ASSERT_TRUE(image.writeReservedWords(0x1000, header.data(), header.size()));
    ASSERT_TRUE(image.fillWords(1, 0xAAAA, 4));
}

TEST(BinaryWriter, SingleFileHoldsTheImageUpToItsUsedEnd) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    makeSmallImage(image);
    std::vector<double> progress;
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    // Every progress report is recorded; the expected sequence is one report at halfway and one at
    // the end.
    request.progress = [&](double value) { progress.push_back(value); };
    const OutputResult result = writeOutput(image, request);
    ASSERT_EQ(result.code, 0);
    // With no split length, exactly one bank.bin is written and no allocation lines are produced.
    EXPECT_EQ(result.files, (std::vector<std::string>{scratch.file("bank.bin")}));
    EXPECT_TRUE(result.allocationLines.empty());
    // The file holds 20 words: header words 1 to 16, then the four 0xAAAA words, and nothing past
    // the used end.
    EXPECT_EQ(fileWords(scratch.file("bank.bin")),
              (std::vector<std::uint16_t>{1,  2,  3,  4,  5,  6,  7,      8,      9,      10,
                                          11, 12, 13, 14, 15, 16, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}));
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"bank.bin"}));
}

TEST(BinaryWriter, BoundaryWordsAndUnwrittenWordsAreFilled) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    // Block 0 starts at 0x3FF00, 0x100 words below 0x40000, and block 1 receives 0x3333.
    ASSERT_TRUE(image.setUp("bank", 0x3FF00, 0x80000, 0x40000, 12, 0));
    const std::uint16_t first[] = {0x1111, 0x2222};
    const std::uint16_t third = 0x3333;
    ASSERT_TRUE(image.writeWords(0, first, 2));
    ASSERT_TRUE(image.writeWords(1, &third, 1));
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    ASSERT_EQ(writeOutput(image, request).code, 0);

    // Worked: 0x3FF00 + 0xF0 = 0x3FFF0. Sixteen 0xB0D1 words start there and sixteen more follow
    // 0x40000, so 0x3333 sits at 0x40010, which is file word 0x110.
    std::vector<std::uint16_t> expected{0x1111, 0x2222};
    expected.resize(0xF0, 0x0000);      // unwritten rest of the first block
    expected.resize(0xF0 + 32, 0xB0D1); // reserved words on both sides of 0x40000
    expected.push_back(0x3333);
    EXPECT_EQ(fileWords(scratch.file("bank.bin")), expected);
}

// The image made beside its soundbank, under a temporary name, becomes the soundbank: the same words
// as a copied image, and nothing else left in the directory.
TEST(BinaryWriter, ImageMadeBesideTheSoundbankBecomesIt) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    // Setting the soundbank path before setUp puts the image file beside bank.bin, under a name
    // starting with bank.bin.part-; while writing, that file is the only entry in the directory.
    image.setSoundbankPath(scratch.file("bank.bin"));
    ASSERT_TRUE(image.setUp("bank", 0x3FF00, 0x80000, 0x40000, 12, 0));
    const std::uint16_t first[] = {0x1111, 0x2222};
    const std::uint16_t third = 0x3333;
    ASSERT_TRUE(image.writeWords(0, first, 2));
    ASSERT_TRUE(image.writeWords(1, &third, 1));
    const std::vector<std::string> during = directoryListing(scratch.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind("bank.bin.part-", 0), 0u) << during[0];

    OutputRequest request;
    request.outputBase = scratch.file("bank");
    // writeOutput turns that file into bank.bin, and the later listing shows no temporary name
    // left.
    const OutputResult result = writeOutput(image, request);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.files, (std::vector<std::string>{scratch.file("bank.bin")}));
    std::vector<std::uint16_t> expected{0x1111, 0x2222};
    expected.resize(0xF0, 0x0000);
    expected.resize(0xF0 + 32, 0xB0D1);
    expected.push_back(0x3333);
    EXPECT_EQ(fileWords(scratch.file("bank.bin")), expected);
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"bank.bin"}));
}

// The boundary words at the far end of the image lie beyond the used end: they are not written, so the
// image file never grows past the soundbank (a file system without sparse files would otherwise fill
// the whole address range). Checked in a child whose files may not grow beyond 64 KiB, far below the
// image's 0x40000 words.
TEST(BinaryWriter, ImageFileNeverGrowsBeyondTheOutput) {
    test::ScratchDirectory scratch;
    // The scratch directory exists before the fork, so both processes share its path. The child
    // ends with _exit, so no destructor or gtest handler runs there and only the parent removes
    // the directory.
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child, so an oversized file shows up as exit code 1.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 KiB is 32 Ki words, far below the 0x40000 words (512 KiB) that would reach the
        // far-end boundary at 0x80000.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        MemoryImage image;
        image.setSoundbankPath(scratch.file("bank.bin"));
        // Exit code 2 means a failed setup, 3 a failed content write and 1 a failed output.
        if (!image.setUp("bank", 0x40000, 0x80000, 0x40000, targetSNDA, 0))
            ::_exit(2);
        const std::uint16_t words[] = {0x1111, 0x2222};
        if (!image.writeWords(0, words, 2))
            ::_exit(3);
        OutputRequest request;
        request.outputBase = scratch.file("bank");
        ::_exit(writeOutput(image, request).code == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The file holds only the 16 boundary words after 0x40000 and the two content words: 18 words,
    // or 36 bytes.
    std::vector<std::uint16_t> expected(16, 0xB0D1);
    expected.push_back(0x1111);
    expected.push_back(0x2222);
    EXPECT_EQ(fileWords(scratch.file("bank.bin")), expected);
}

// Buffers handed to the image file are written without a copy, and the buffers that come back (of any
// earlier size and content) can be filled again: every chunk lands at its offset as it was when handed
// over, whatever the sizes and whether it went by copy or by hand-over.
TEST(BinaryWriter, ImageFileWritesHandedOverBuffersAsTheyWere) {
    test::ScratchDirectory scratch;
    ImageFile file(scratch.file("image.bin"));
    ASSERT_TRUE(file.open());
    std::string expected;
    ByteBuffer buffer;
    // Sizes mix small, large and odd lengths, 2,243,022 bytes in all. The byte values count up and
    // wrap at 256, so a chunk placed at the wrong offset, or spoiled when its buffer is reused,
    // would not match.
    const std::size_t sizes[] = {3000, 100000, 16, 2000000, 5, 70000, 70000, 1};
    std::uint8_t value = 1;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        buffer.resize(sizes[i]);
        for (std::uint8_t& byte : buffer)
            byte = value++;
        const std::size_t offset = expected.size();
        expected.append(buffer.begin(), buffer.end());
        // Indexes 2 and 5 (16 and 70000 bytes) go by pointer and size; the others hand the buffer
        // over, and the next resize refills whatever buffer came back.
        if (i % 3 == 2)
            ASSERT_TRUE(file.write(offset, buffer.data(), buffer.size()));
        else
            ASSERT_TRUE(file.write(offset, buffer));
    }
    // The file is read back whole only after commit has finished it.
    ASSERT_TRUE(file.commit());
    std::ifstream in(scratch.file("image.bin"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), expected.size());
    // Comparing with EXPECT_TRUE on == keeps a mismatch from printing two strings of over 2 MB.
    EXPECT_TRUE(written == expected);
}

// The writer waits for a batch of bytes before it starts; a write larger than the queue's room, with
// less than a batch queued before it, still gets through, as does a flush of a few bytes.
TEST(BinaryWriter, ImageFileWritesLessThanABatchAndMoreThanTheQueue) {
    test::ScratchDirectory scratch;
    ImageFile file(scratch.file("image.bin"));
    ASSERT_TRUE(file.open());
    std::string expected;
    // Worked: each chunk is filled with its size modulo 251, so the 100-byte chunk holds 100 and
    // the final 3-byte chunk holds 3, which the read below expects.
    for (const std::size_t size : {std::size_t{100}, std::size_t{5} << 20, std::size_t{3}}) {
        ByteBuffer buffer(size, static_cast<std::uint8_t>(size % 251));
        const std::size_t offset = expected.size();
        expected.append(buffer.begin(), buffer.end());
        ASSERT_TRUE(file.write(offset, buffer));
    }
    // flush makes the queued bytes readable before commit, and reading the final byte checks that.
    ASSERT_TRUE(file.flush());
    std::uint8_t last = 0;
    ASSERT_TRUE(file.read(expected.size() - 1, &last, 1));
    EXPECT_EQ(last, 3);
    ASSERT_TRUE(file.commit());
    std::ifstream in(scratch.file("image.bin"), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == expected);
}

// An image file beside the soundbank that is not completed (an abort, a failed compilation) goes away with
// the image and never takes the soundbank's name.
TEST(BinaryWriter, ImageBesideTheSoundbankLeavesNothingWhenAborted) {
    test::ScratchDirectory scratch;
    // An earlier bank.bin must come through the aborted write unchanged.
    scratch.write("bank.bin", "earlier");
    {
        MemoryImage image;
        image.setSoundbankPath(scratch.file("bank.bin"));
        makeSmallImage(image);
        OutputRequest request;
        request.outputBase = scratch.file("bank");
        // Abort is reported at the first poll, so writeOutput returns -1; the image is destroyed
        // at the end of the block, before the listing is taken.
        request.abortRequested = [] { return true; };
        EXPECT_EQ(writeOutput(image, request).code, -1);
    }
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"bank.bin"}));
    EXPECT_EQ(scratch.read("bank.bin"), "earlier");
}

TEST(BinaryWriter, FileBackedBlockIsCompletedWithD05e) {
    test::ScratchDirectory scratch;
    // The source holds the little-endian words 1, 2 and 3.
    const std::string source = scratch.write("samples.bin", std::string("\x01\x00\x02\x00\x03\x00", 6));
    MemoryImage image;
    // This is a 6-word region at 0x1008; the expected file shows it taking the source's words from
    // the second one on.
    ASSERT_TRUE(image.addFileRegion(0x1008, 6, source, 1));
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x2000, 0x1000000, targetSNDD, 0));
    const std::uint16_t word = 0x7777;
    ASSERT_TRUE(image.writeWords(0, &word, 1));
    // A split length copies the block from its file; the series is numbered after that one block.
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    request.splitLength = 0x100;
    ASSERT_EQ(writeOutput(image, request).code, 0);
    // Worked: 0x7777 at 0x1000, seven zero words up to 0x1007, then 2 and 3 from the source at
    // 0x1008 and 0x1009, and the region's four remaining words filled with 0xD05E, 14 words in
    // all.
    EXPECT_EQ(
        fileWords(scratch.file("bank01.bin")),
        (std::vector<std::uint16_t>{0x7777, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0xD05E, 0xD05E, 0xD05E, 0xD05E}));
}

TEST(BinaryWriter, UnwritableDirectoryGivesResult17AndNoFile) {
    test::ScratchDirectory scratch;
    // A path below a regular file cannot be created, whoever runs the test.
    const std::string blocker = scratch.write("not-a-directory", "x");
    MemoryImage image;
    makeSmallImage(image);
    OutputRequest request;
    // The directory part of the path is a regular file, so creating bank.bin beneath it fails.
    request.outputBase = blocker + "/bank";
    const OutputResult result = writeOutput(image, request);
    // The result is 17 with no files listed; the message names the .bin path built from the base,
    // and the directory gains nothing.
    EXPECT_EQ(result.code, 17);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(outputAccessIssueMessage(request.outputBase),
              "Soundbank result file " + blocker + "/bank.bin: access issue detected!");
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"not-a-directory"}));
}

TEST(BinaryWriter, OutputNamedLikeADirectoryGivesResult17) {
    test::ScratchDirectory scratch;
    // A directory already holding the output name gives result 17 and is left in place.
    std::filesystem::create_directory(scratch.file("bank.bin"));
    MemoryImage image;
    makeSmallImage(image);
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    EXPECT_EQ(writeOutput(image, request).code, 17);
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"bank.bin"}));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.file("bank.bin")));
}

TEST(BinaryWriter, AbortLeavesNoPartialFile) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    makeSmallImage(image);
    int polls = 0;
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    // The first poll lets writing start and the second aborts, so the abort lands mid-write and
    // still leaves no file.
    request.abortRequested = [&] { return ++polls > 1; };
    EXPECT_EQ(writeOutput(image, request).code, -1);
    EXPECT_TRUE(directoryListing(scratch.path()).empty());
}

TEST(BinaryWriter, EarlierOutputIsReplaced) {
    test::ScratchDirectory scratch;
    // 1000 bytes of 'z' are 500 words; a result of 20 words shows the old file is replaced, not
    // overwritten in place.
    scratch.write("bank.bin", std::string(1000, 'z'));
    MemoryImage image;
    makeSmallImage(image);
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    ASSERT_EQ(writeOutput(image, request).code, 0);
    EXPECT_EQ(fileWords(scratch.file("bank.bin")).size(), 20u);
}

TEST(BinaryWriter, SeriesSplitsTheImageAndListsEachFile) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    makeSmallImage(image);
    OutputRequest request;
    request.outputBase = scratch.file("bank");
    // Worked: 20 words split every 8 words give files of 8, 8 and 4 words at 0x1000, 0x1008 and
    // 0x1010, numbered 00 to 02 in two hex digits.
    request.splitLength = 8;
    const OutputResult result = writeOutput(image, request);
    ASSERT_EQ(result.code, 0);
    EXPECT_EQ(result.files, (std::vector<std::string>{scratch.file("bank00.bin"), scratch.file("bank01.bin"),
                                                      scratch.file("bank02.bin")}));
    EXPECT_EQ(
        result.allocationLines,
        (std::vector<std::string>{"'" + scratch.file("bank00.bin") + "' belongs to address 0x00001000\n",
                                  "'" + scratch.file("bank01.bin") + "' belongs to address 0x00001008\n",
                                  "'" + scratch.file("bank02.bin") + "' belongs to address 0x00001010\n"}));
    EXPECT_EQ(fileWords(scratch.file("bank01.bin")),
              (std::vector<std::uint16_t>{9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(fileWords(scratch.file("bank02.bin")),
              (std::vector<std::uint16_t>{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA}));
}

TEST(BinaryWriter, ImageWithMapRegionsIsWrittenAroundThem) {
    test::ScratchDirectory scratch;
    MemoryImage image;
    // There are two regions with empty paths: 0x10 words at 0x1020 and 0x20 words at 0x1100. The
    // last block therefore starts at 0x1100 + 0x20 = 0x1120.
    ASSERT_TRUE(image.addFileRegion(0x1020, 0x10, std::string()));
    ASSERT_TRUE(image.addFileRegion(0x1100, 0x20, std::string()));
    ASSERT_TRUE(image.setUp("bank", 0x1000, 0x3000, 0x1000000, targetSNDD, 0));
    ASSERT_TRUE(image.reserveHeaderRoom(0x10));
    std::vector<std::uint16_t> header(16, 0x4848);
    ASSERT_TRUE(image.writeReservedWords(0x1000, header.data(), header.size()));
    const std::size_t last = image.blocks().size() - 1;
    ASSERT_EQ(image.blocks()[last].start, 0x1120u);
    ASSERT_TRUE(image.fillWords(last, 0xAAAA, 4));

    OutputRequest request;
    request.outputBase = scratch.file("bank");
    const OutputResult result = writeOutput(image, request);
    ASSERT_EQ(result.code, 0);
    // Files 00 and 01 are the two regions from files; the stretch between them holds nothing.
    EXPECT_EQ(result.files, (std::vector<std::string>{scratch.file("bank02.bin"), scratch.file("bank03.bin")}));
    EXPECT_EQ(
        result.allocationLines,
        (std::vector<std::string>{"'" + scratch.file("bank02.bin") + "' belongs to address 0x00001000\n",
                                  "'" + scratch.file("bank03.bin") + "' belongs to address 0x00001120\n"}));
    // bank02 holds only the 16 header words of block 0, not the empty stretch up to 0x1020.
    EXPECT_EQ(fileWords(scratch.file("bank02.bin")), header);
    EXPECT_EQ(fileWords(scratch.file("bank03.bin")), (std::vector<std::uint16_t>(4, 0xAAAA)));
    EXPECT_EQ(directoryListing(scratch.path()), (std::vector<std::string>{"bank02.bin", "bank03.bin"}));
}

TEST(BinaryWriter, AllocationListingIsAppendedToTheLog) {
    test::ScratchDirectory scratch;
    const std::string emptyLog = scratch.file("empty.log");
    // Each line's \n becomes \r\n. An empty log starts straight with the heading and its dashes,
    // and the list ends with a blank line.
    ASSERT_TRUE(appendAllocationListing(emptyLog, {"'a00.bin' belongs to address 0x00000000\n"}));
    EXPECT_EQ(scratch.read("empty.log"),
              "Memory allocation\r\n------\r\n\r\n'a00.bin' belongs to address 0x00000000\r\n\r\n");
    scratch.write("full.log", "log text");
    // A non-empty log gets three line breaks before the heading, and an empty list still writes
    // the heading.
    ASSERT_TRUE(appendAllocationListing(scratch.file("full.log"), {}));
    EXPECT_EQ(scratch.read("full.log"), "log text\r\n\r\n\r\nMemory allocation\r\n------\r\n\r\n");
}

TEST(BinaryWriter, OutputNames) {
    // A second argument of 2 appends _PCM to the base; 1 and 3 leave the base as it is.
    EXPECT_EQ(outputBaseFor("/banks/piano", 2), "/banks/piano_PCM");
    EXPECT_EQ(outputBaseFor("/banks/piano", 1), "/banks/piano");
    EXPECT_EQ(outputBaseFor("/banks/piano", 3), "/banks/piano");
    EXPECT_EQ(singleOutputPath("/banks/piano_PCM"), "/banks/piano_PCM.bin");
    // The series index is written as two lowercase hex digits just before .bin.
    EXPECT_EQ(seriesOutputPath("/banks/piano", 0x1a), "/banks/piano1a.bin");
}

} // namespace
} // namespace vtb

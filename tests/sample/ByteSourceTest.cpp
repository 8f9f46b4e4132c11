// Reading a file at any offset, in pieces of any size: what comes back is the file's bytes at that offset,
// clipped at its end, whether the piece is served from the block read ahead or from the file itself.

#include "sample/ByteSource.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vtb {
namespace {

struct Read {
    std::uint64_t offset;
    std::size_t count;
};

TEST(FileByteSource, ReadsGiveTheFileBytesAtTheirOffset) {
    test::ScratchDirectory scratch;
    std::string content(20000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    scratch.write("data.bin", content);
    FileByteSource source(scratch.file("data.bin"));
    ASSERT_TRUE(source.valid());
    EXPECT_EQ(source.size(), content.size());

    // In order: small reads inside one block, backwards, across a block's end, large reads, reads that
    // reach or pass the end of the file, and reads after it.
    const Read reads[] = {{0, 12},     {12, 4},      {100, 8},     {8, 4},      {8190, 8},   {8185, 20},
                          {3, 9000},   {10000, 8192}, {19990, 4},  {19995, 16}, {19999, 1},  {12000, 9000},
                          {20000, 4},  {25000, 4},    {0, 20000},  {5, 1}};
    for (const Read& read : reads) {
        std::vector<char> buffer(read.count, '\x5A');
        const std::size_t got = source.readAt(read.offset, buffer.data(), read.count);
        const std::size_t start = std::min<std::size_t>(read.offset, content.size());
        const std::string expected = content.substr(start, read.count);
        EXPECT_EQ(std::string(buffer.data(), got), expected) << "offset " << read.offset << ", count " << read.count;
    }
}

TEST(FileByteSource, OnlyRegularFilesOpen) {
    test::ScratchDirectory scratch;
    scratch.write("dir/file.bin", "x");
    const std::string fifo = scratch.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe without a writer would block a reader for ever: it is not opened for reading.
    for (const std::string& path : {scratch.file("dir"), fifo, scratch.file("missing.bin"), std::string()}) {
        const FileByteSource source(path);
        EXPECT_FALSE(source.valid()) << path;
    }
}

} // namespace
} // namespace vtb

/*
 * Checks the platform path helpers. Most are pure string functions that split, normalise and
 * resolve paths written with either separator. Others are a case-insensitive file lookup, run
 * against files written to a scratch directory on disk, and the conversion of a path to an
 * absolute one from the working directory. The lookup tests use backdate to move a directory's
 * time into the past, so that later changes to its entries must still be noticed.
 */
#include "platform/Paths.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace vtb {
namespace {

TEST(PathsTest, SplitsNamesAndExtensions) {
    // Backslashes come back as forward slashes; a file directly under the root keeps "/" as its
    // parent, and a bare name has an empty parent.
    EXPECT_EQ(parentDirectory("C:\\banks\\a.vtb"), "C:/banks");
    EXPECT_EQ(parentDirectory("/a.vtb"), "/");
    EXPECT_EQ(parentDirectory("a.vtb"), "");
    EXPECT_EQ(fileName("dir\\sub/x.vti"), "x.vti");
    // Only the last dot splits off the extension, and a leading dot belongs to the name, so
    // ".hidden" has no extension.
    EXPECT_EQ(fileNameWithoutExtension("/x/a.b.vtb"), "a.b");
    EXPECT_EQ(fileNameWithoutExtension("/x/.hidden"), ".hidden");
    // A dot in a directory name never counts as the file's extension.
    EXPECT_EQ(fileExtension("/x.d/name"), "");
    EXPECT_EQ(fileExtension("/x/name.VTB"), ".VTB");
    // hasExtension compares ignoring case, so ".VTB" matches ".vtb".
    EXPECT_TRUE(hasExtension("/x/name.VTB", ".vtb"));
    EXPECT_EQ(withExtension("/x/list.sal", ".vtb"), "/x/list.vtb");
}

TEST(PathsTest, OutputBaseKeepsInnerDots) {
    // Only the final extension is dropped, and a name without one comes back unchanged.
    EXPECT_EQ(outputBase("/banks/a.b.vtb"), "/banks/a.b");
    EXPECT_EQ(outputBase("/banks/bank"), "/banks/bank");
}

TEST(PathsTest, NormaliserFoldsDotSegments) {
    EXPECT_EQ(normalisePath("/a/./b/../c"), "/a/c");
    // Each ".." cancels the segment before it; a leading ".." with nothing to cancel is kept, and
    // a path that cancels completely becomes ".".
    EXPECT_EQ(normalisePath("a\\b\\..\\..\\c"), "c");
    EXPECT_EQ(normalisePath("../x/./y"), "../x/y");
    EXPECT_EQ(normalisePath("a/.."), ".");
}

TEST(PathsTest, ResolvesDocumentPathsAgainstTheDocumentDirectory) {
    // A relative path is joined onto the document directory with backslashes turned into slashes;
    // a path starting with "/" or a drive letter is taken as it is, and an empty path gives the
    // directory itself.
    EXPECT_EQ(resolveDocumentPath("/banks/demo", "Instruments\\Piano"), "/banks/demo/Instruments/Piano");
    EXPECT_EQ(resolveDocumentPath("/banks/demo", "..\\shared"), "/banks/shared");
    EXPECT_EQ(resolveDocumentPath("/banks/demo", "/abs/dir"), "/abs/dir");
    EXPECT_EQ(resolveDocumentPath("/banks/demo", "C:\\Sounds"), "C:/Sounds");
    EXPECT_EQ(resolveDocumentPath("/banks/demo", ""), "/banks/demo");
}

TEST(PathsTest, FindsExactNameFirstThenIgnoringCase) {
    test::ScratchDirectory scratch;
    scratch.write("Samples/Piano.WAV", "x");
    // An exact match comes back unchanged; a wrongly cased name, even with backslashes, gives the
    // spelling on disk; a name with no match returns as asked rather than empty.
    EXPECT_EQ(findIgnoringCase(scratch.file("Samples/Piano.WAV")), scratch.file("Samples/Piano.WAV"));
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/piano.wav")), scratch.file("Samples/Piano.WAV"));
    EXPECT_EQ(findIgnoringCase(scratch.file("samples\\piano.wav")), scratch.file("Samples/Piano.WAV"));
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/organ.wav")), scratch.file("samples/organ.wav"));

    // Where both spellings exist, the exact one wins.
    scratch.write("Samples/piano.wav", "y");
    EXPECT_EQ(findIgnoringCase(scratch.file("Samples/piano.wav")), scratch.file("Samples/piano.wav"));
}

// Sets the modification time of `path` to `secondsAgo` before now.
void backdate(const std::string& path, int secondsAgo) {
    // The time is taken from file_time_type's own clock so it can be passed straight to
    // last_write_time.
    const auto time = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
    std::filesystem::last_write_time(path, time);
}

TEST(PathsTest, ACaseInsensitiveLookupFollowsChangesOfTheDirectory) {
    // A directory that has not changed for a while is listed once; every change of its entries must still
    // be seen by the next lookup.
    test::ScratchDirectory scratch;
    scratch.write("Samples/Piano.WAV", "x");
    // An hour in the past makes the directory look unchanged for a while before the first lookups.
    backdate(scratch.file("Samples"), 3600);
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/piano.wav")), scratch.file("Samples/Piano.WAV"));
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/organ.wav")), scratch.file("samples/organ.wav"));

    scratch.write("Samples/Organ.Wav", "y");
    // Adding a file changes the directory, so the earlier miss for organ.wav must not be reused.
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/organ.wav")), scratch.file("Samples/Organ.Wav"));

    // Renamed, and the directory's time set back again (but not to the time it was listed at).
    std::filesystem::rename(scratch.file("Samples/Piano.WAV"), scratch.file("Samples/PIANO.wav"));
    backdate(scratch.file("Samples"), 1800);
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/piano.wav")), scratch.file("Samples/PIANO.wav"));
    std::filesystem::remove(scratch.file("Samples/PIANO.wav"));
    // Once the file is gone, the lookup falls back to the spelling asked for, as for a name that
    // never existed.
    EXPECT_EQ(findIgnoringCase(scratch.file("samples/piano.wav")), scratch.file("samples/piano.wav"));
}

TEST(PathsTest, AbsoluteHostPathStartsFromTheWorkingDirectory) {
    const std::string workingDirectory = std::filesystem::current_path().string();
    // A relative path is joined onto current_path with "./" dropped; an absolute one is only
    // normalised; an empty path stays empty instead of becoming the working directory.
    EXPECT_EQ(absoluteHostPath("banks/./demo.vtb"), joinPath(workingDirectory, "banks/demo.vtb"));
    EXPECT_EQ(absoluteHostPath("/banks/x/../demo.vtb"), "/banks/demo.vtb");
    EXPECT_EQ(absoluteHostPath(""), "");
}

} // namespace
} // namespace vtb

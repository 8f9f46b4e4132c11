#include "compiler/image/BinaryWriter.h"

#include "compiler/image/FillWords.h"
#include "compiler/image/MemoryImage.h"
#include "platform/FileQueries.h"
#include "platform/LittleEndian.h"
#include "platform/ReplacingFile.h"
#include "platform/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vtb {

namespace {

constexpr std::size_t copyBufferBytes = std::size_t{1} << 20;

// One output file: an earlier file of its name is deleted first; written under a temporary name and
// renamed when complete.
class OutputFile {
  public:
    explicit OutputFile(std::string finalPath) : file_(std::move(finalPath)) {}

    bool open() {
        if (!deleteFileIfPresent(file_.path()) || pathKind(file_.path()) != PathKind::Missing)
            return false;
        return file_.open();
    }
    bool write(const std::uint8_t* bytes, std::size_t count) { return file_.write(bytes, count); }
    bool commit() { return file_.commit(); }
    [[nodiscard]] const std::string& path() const { return file_.path(); }

  private:
    ReplacingFile file_;
};

// Produces the words of one block, a buffer at a time: a file-backed block from its source file, any
// other from the image.
class BlockReader {
  public:
    BlockReader(const MemoryImage& image, const ImageBlock& block) : image_(image), block_(block) {
        // A missing source file of a file-backed block is completed with fill words.
        if (block.type == BlockType::FileBacked && !block.sourceFile.empty())
            descriptor_ = ::open(block.sourceFile.c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~BlockReader() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // Fills `bytes` with the words at [address, address + words). False when the image cannot be read.
    [[nodiscard]] bool read(std::uint64_t address, std::size_t words, std::uint8_t* bytes) {
        if (block_.type != BlockType::FileBacked)
            return image_.readWordBytes(address, bytes, words);
        const std::size_t count = words * 2;
        const std::uint64_t offset = (block_.sourceOffsetWords + (address - block_.start)) * 2;
        bool readFailed = false;
        const std::size_t got = descriptor_ < 0 ? 0 : readBytesAt(descriptor_, offset, bytes, count, readFailed);
        // A source file that ends early is completed with 0xD05E words.
        for (std::size_t i = got; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? fill_words::missingSource & 0xFF
                                                            : fill_words::missingSource >> 8);
        return true;
    }

  private:
    const MemoryImage& image_;
    const ImageBlock& block_;
    int descriptor_ = -1;
};

// Where the content of each block ends when the image is written around its file-backed blocks: every
// run of blocks between two file-backed ones is written up to the last word placed in it (0: the run
// holds nothing and gives no file).
std::vector<std::uint64_t> contentEndsAroundFiles(const std::vector<ImageBlock>& blocks) {
    std::vector<std::uint64_t> ends(blocks.size(), 0);
    std::size_t runStart = 0;
    std::uint64_t runEnd = 0;
    auto closeRun = [&](std::size_t runStop) {
        for (std::size_t i = runStart; i < runStop; ++i)
            ends[i] = runEnd;
        runEnd = 0;
        runStart = runStop + 1;
    };
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ImageBlock& block = blocks[i];
        if (block.type == BlockType::FileBacked) {
            closeRun(i);
            continue;
        }
        if (block.type != BlockType::Free)
            runEnd = std::max(runEnd, block.end());
        else if (block.touched())
            runEnd = std::max(runEnd, block.wordFillAddress());
    }
    closeRun(blocks.size());
    return ends;
}

} // namespace

std::string outputBaseFor(std::string_view base, int compileMode) {
    constexpr int samplesOnly = 2;
    return std::string(base) + (compileMode == samplesOnly ? "_PCM" : "");
}

std::string outputAccessIssueMessage(std::string_view outputBase) {
    return "Soundbank result file " + std::string(outputBase) + ".bin: access issue detected!";
}

std::string singleOutputPath(std::string_view outputBase) {
    return std::string(outputBase) + ".bin";
}

std::string seriesOutputPath(std::string_view outputBase, int number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x.bin", number & 0xFF);
    return std::string(outputBase) + suffix;
}

OutputResult writeOutput(MemoryImage& image, const OutputRequest& request) {
    OutputResult result;
    const std::vector<ImageBlock>& blocks = image.blocks();
    // Blocks from files (the sample data of a map) are numbered first: the files of a series follow them.
    int fileNumber =
        static_cast<int>(std::count_if(blocks.begin(), blocks.end(), [](const ImageBlock& block) {
            return block.type == BlockType::FileBacked;
        }));
    // An image that holds blocks from files is written around them: their words are already in the
    // binary they come from, and each stretch of content between them becomes a file of the series.
    const bool aroundFiles = request.splitLength == 0 && fileNumber > 0;
    const bool splitting = request.splitLength > 0;
    const bool series = splitting || aroundFiles;
    const std::vector<std::uint64_t> ends =
        aroundFiles ? contentEndsAroundFiles(blocks) : std::vector<std::uint64_t>(blocks.size(), image.usedEnd());

    std::optional<OutputFile> file;
    std::uint64_t fileStart = 0;
    auto openFile = [&](std::uint64_t address) {
        file.emplace(series ? seriesOutputPath(request.outputBase, fileNumber++)
                            : singleOutputPath(request.outputBase));
        fileStart = address;
        if (!file->open())
            return false;
        if (series) {
            char addressText[32];
            std::snprintf(addressText, sizeof addressText, "0x%08X",
                          static_cast<unsigned>(address & 0xFFFFFFFF));
            result.allocationLines.push_back("'" + file->path() + "' belongs to address " + addressText +
                                             "\n");
        }
        return true;
    };
    auto closeFile = [&]() {
        if (!file)
            return true;
        const bool ok = file->commit();
        if (ok)
            result.files.push_back(file->path());
        file.reset();
        return ok;
    };
    auto fail = [&](int code) {
        file.reset();
        // Only the files completed are listed.
        if (series)
            result.allocationLines.resize(result.files.size());
        result.code = code;
        return result;
    };
    // An image that was never set up has nothing to write: no empty file is passed off as a soundbank.
    if (blocks.empty())
        return fail(outputAccessIssue);

    // A single file whose image file lies beside it only needs its boundary words and its length.
    const std::string singlePath = singleOutputPath(request.outputBase);
    const bool inPlace = !series && image.becomes(singlePath);
    std::vector<std::uint8_t> buffer(inPlace ? 0 : copyBufferBytes);
    std::size_t blocksDone = 0;
    const std::size_t blockCount = blocks.size();
    for (std::size_t index = 0; index < blockCount; ++index) {
        const ImageBlock& block = blocks[index];
        if (request.abortRequested && request.abortRequested())
            return fail(outputAborted);
        if (!image.completeBlock(index, ends[index]))
            return fail(outputAccessIssue);
        const std::uint64_t blockEnd = std::min(block.end(), ends[index]);
        if (inPlace) {
            ++blocksDone;
            if (request.progress)
                request.progress(static_cast<double>(blocksDone) / static_cast<double>(blockCount));
            continue;
        }
        if (aroundFiles && block.type == BlockType::FileBacked) {
            if (!closeFile())
                return fail(outputAccessIssue);
        } else if (block.start < blockEnd) {
            BlockReader reader(image, block);
            std::uint64_t address = block.start;
            while (address < blockEnd) {
                if (file && splitting && (address - fileStart) >= request.splitLength && !closeFile())
                    return fail(outputAccessIssue);
                if (!file && !openFile(address))
                    return fail(outputAccessIssue);
                std::uint64_t words = std::min<std::uint64_t>(copyBufferBytes / 2, blockEnd - address);
                if (splitting)
                    words = std::min(words, request.splitLength - (address - fileStart));
                if (!reader.read(address, static_cast<std::size_t>(words), buffer.data()) ||
                    !file->write(buffer.data(), static_cast<std::size_t>(words * 2)))
                    return fail(outputAccessIssue);
                address += words;
            }
        }
        ++blocksDone;
        if (request.progress)
            request.progress(static_cast<double>(blocksDone) / static_cast<double>(blockCount));
    }
    if (inPlace) {
        if (!deleteFileIfPresent(singlePath) || pathKind(singlePath) != PathKind::Missing ||
            !image.moveInto(singlePath, image.usedEnd()))
            return fail(outputAccessIssue);
        result.files.push_back(singlePath);
        return result;
    }
    // An image with nothing placed still gives its (empty) file.
    if (!file && result.files.empty() && !openFile(image.startAddress()))
        return fail(outputAccessIssue);
    if (!closeFile())
        return fail(outputAccessIssue);
    return result;
}

bool appendAllocationListing(const std::string& logPath, const std::vector<std::string>& allocationLines) {
    std::string text;
    const std::optional<std::uint64_t> size = fileSize(logPath);
    if (size && *size > 0)
        text += "\n\n\n";
    text += "Memory allocation\n------\n";
    text += "\n";
    for (const std::string& line : allocationLines)
        text += line + "\n";
    return appendReportFile(logPath, text);
}

} // namespace vtb

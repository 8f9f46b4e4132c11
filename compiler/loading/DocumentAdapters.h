#pragma once
// The views that join the instrument document, the sample pool and the instrument compiler of one
// compilation: each side sees the others only through the narrow interface it declares.

#include "instrument/InstrumentDocument.h"
#include "instrument/InstrumentLinks.h"
#include "kernel/InstrumentSource.h"
#include "kernel/SamplePoolView.h"
#include "platform/FileQueries.h"
#include "sample/InstrumentSampleView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vtb {

class InstrumentCompiler;
class SamplePool;

// The full host path of a sample file as a document names it: `directory` (taken against
// `documentDirectory` when relative; the document's own directory when empty) joined with `name`, the
// segments matched ignoring case as the document's home system would.
[[nodiscard]] std::string documentSampleFile(std::string_view documentDirectory, std::string_view directory,
                                             std::string_view name);

// The document as the instrument compiler reads it.
class DocumentSource final : public InstrumentSource {
  public:
    explicit DocumentSource(const InstrumentDocument& document) : document_(document) {}
    [[nodiscard]] std::string getValue(int layer, int split, std::string_view element, int subIndex,
                                       std::string_view attribute) const override;
    // The slots of "FXRack" as element children in rack order; a slot without a child element has an
    // empty effect type.
    [[nodiscard]] std::vector<std::string> fxSlotTypes() const override;
    [[nodiscard]] std::string fxValue(int slot, std::string_view attribute) const override;

  private:
    const InstrumentDocument& document_;
};

// The directory against which the relative sample directories of the document are taken: `loaded` (the
// directory of the file the document was read from) when known, else the document's "Path".
[[nodiscard]] std::string documentDirectory(const InstrumentDocument& document, const std::string& loaded);

// The document as the sample pool reads it. Sample paths are the host files the splits name, relative
// directories taken against the directory the document was loaded from (`loadedDirectory`, which the
// view follows as it changes).
class DocumentSampleView final : public InstrumentSampleView {
  public:
    DocumentSampleView(const InstrumentDocument& document, const std::string& loadedDirectory)
        : document_(document), loadedDirectory_(loadedDirectory) {}
    [[nodiscard]] int layerCount() const override;
    [[nodiscard]] int splitCount(int layer) const override;
    [[nodiscard]] std::string splitAlgorithm(int layer, int split) const override;
    [[nodiscard]] std::string waveValue(int layer, int split, std::string_view attribute) const override;
    [[nodiscard]] std::string samplePath(int layer, int split) const override;
    // 12·log2(sample rate / target sample rate) + coarse tune + fine tune / 100 + half the pitch LFO
    // depth + the positive pitch envelope depth, plus the keys above the unity note (up to key 114) for
    // a split that follows the keyboard.
    [[nodiscard]] double highestPitchShift(int layer, int split) const override;

  private:
    const InstrumentDocument& document_;
    const std::string& loadedDirectory_;
};

// The pool as the instrument compiler reads it. The compiler names a sample by the document's
// "SamplePath" and "SampleName"; the view finds it under the host path the pool was given.
class PoolSampleView final : public SamplePoolView {
  public:
    PoolSampleView(const SamplePool& pool, const InstrumentDocument& document,
                   const std::string& loadedDirectory)
        : pool_(pool), document_(document), loadedDirectory_(loadedDirectory) {}
    [[nodiscard]] int findSample(std::string_view path) const override;
    [[nodiscard]] int getSampleValue(int index, std::string_view key) const override;
    // The lock (held shared while the pool is read) when another session may enter samples meanwhile;
    // none by default.
    void setPoolLock(std::shared_mutex* lock) { poolLock_ = lock; }

  private:
    [[nodiscard]] std::shared_lock<std::shared_mutex> readingPool() const;

    const SamplePool& pool_;
    const InstrumentDocument& document_;
    const std::string& loadedDirectory_;
    std::shared_mutex* poolLock_ = nullptr;
    // The samples found, by path as asked, for one document directory: the compiler asks for the sample
    // of a split once for every parameter that depends on it. Only found samples are remembered (the
    // pool only grows), and only for the pool generation they were found in.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
    };
    mutable std::unordered_map<std::string, int, PathHash, std::equal_to<>> found_;
    mutable std::string foundDirectory_;
    mutable std::uint64_t foundGeneration_ = 0;
};

// The pool as the document asks it for the sample bytes of an instrument (written as "Size").
class PoolSampleLink final : public InstrumentSampleLink {
  public:
    PoolSampleLink(SamplePool& pool, const std::string& loadedDirectory)
        : pool_(pool), loadedDirectory_(loadedDirectory) {}
    [[nodiscard]] std::uint64_t instrumentSampleBytes(const InstrumentDocument& document) override;

  private:
    SamplePool& pool_;
    const std::string& loadedDirectory_;
};

// wavLength of the files asked for, while each file stays the version measured: every instrument that
// plays a sample asks again, in loading and again in building the instrument part. The sessions that
// load side by side share one.
class MeasuredLengths {
  public:
    [[nodiscard]] std::int64_t lengthOf(const std::string& file);

  private:
    struct MeasuredLength {
        FileStamp stamp;
        std::int64_t length = 0;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, MeasuredLength> lengths_;
};

// The loop processing as the adaptation asks for it: a split's sample is found as the pool finds it
// (relative directories against the directory the document was loaded from), and the pool's
// loop-end setting applies.
class PoolLoopLink final : public InstrumentLoopLink {
  public:
    PoolLoopLink(const SamplePool& pool, MeasuredLengths& lengths, const InstrumentDocument& document,
                 const std::string& loadedDirectory)
        : pool_(pool), lengths_(lengths), document_(document), loadedDirectory_(loadedDirectory) {}
    [[nodiscard]] std::int64_t wavLength(std::string_view samplePath, std::string_view sampleName) override;
    [[nodiscard]] std::string unwrapLoop(std::string_view samplePath, std::string_view sampleName, bool flip,
                                         std::int64_t loopStart, std::int64_t loopEnd) override;
    [[nodiscard]] std::string extendLoop(std::string_view samplePath, std::string_view sampleName,
                                         std::int64_t loopStart, std::int64_t loopEnd) override;
    [[nodiscard]] std::string zeroPad(std::string_view samplePath, std::string_view sampleName,
                                      std::int64_t endFrame) override;

  private:
    [[nodiscard]] std::string sampleFile(std::string_view samplePath, std::string_view sampleName) const;

    const SamplePool& pool_;
    MeasuredLengths& lengths_;
    const InstrumentDocument& document_;
    const std::string& loadedDirectory_;
};

// The compiler as the document drives it: every change of the document follows into the compiled
// instrument.
class CompilerLink final : public InstrumentCompilerLink {
  public:
    explicit CompilerLink(InstrumentCompiler& compiler) : compiler_(compiler) {}
    [[nodiscard]] std::string targetFormat() const override;
    bool setTargetFormat(std::string_view keyword) override;
    void clear() override;
    // The structure (layers, splits and their envelope segments), then every attribute of the root, the
    // layers, the splits and their elements in document order, and last the insert-effect rack: the
    // attributes of "FXRack", then those of each slot's active effect (and of the bands of a
    // "ParametricEQ").
    void compileDocument(const InstrumentDocument& document) override;
    [[nodiscard]] std::string applyAttribute(std::string_view element, int layer, int split, int subIndex,
                                             std::string_view attribute, std::string_view value) override;
    void applyFxAttribute(int slot, std::string_view element, int subIndex, std::string_view attribute,
                          std::string_view value) override;
    [[nodiscard]] bool followsInstrumentAttribute(std::string_view element,
                                                  std::string_view attribute) const override;

    // Asked before each layer and each split of a replay (may be empty): true cuts the replay short, and
    // the compiler then holds an incomplete instrument until the next replay.
    void setStopPoll(std::function<bool()> poll) { stopPoll_ = std::move(poll); }
    // Whether the poll cut the last replay short.
    [[nodiscard]] bool cutShort() const { return cutShort_; }

  private:
    [[nodiscard]] bool stopAsked();

    InstrumentCompiler& compiler_;
    std::function<bool()> stopPoll_;
    bool cutShort_ = false;
};

} // namespace vtb

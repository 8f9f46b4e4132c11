// A benchmark's generated directory, removed with everything in it when the benchmark ends unless it is
// asked to keep it.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vtb::bench {

class ScopedDirectory {
  public:
    ScopedDirectory(std::string path, bool keep) : path_(std::move(path)), keep_(keep) {}
    ~ScopedDirectory() {
        if (keep_ || path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScopedDirectory(const ScopedDirectory&) = delete;
    ScopedDirectory& operator=(const ScopedDirectory&) = delete;

  private:
    std::string path_;
    bool keep_;
};

} // namespace vtb::bench

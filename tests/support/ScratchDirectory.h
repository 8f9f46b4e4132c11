/*
 * Gives each test its own empty directory under the system temp directory, created when the object
 * is built and deleted with all its contents when it is destroyed. file(), write() and read()
 * resolve names relative to it.
 */
#pragma once
// A fresh directory for one test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vtb::test {

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vtb-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer with a unique suffix and creates the
        // directory, so `pattern` then holds the real path.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch directory");
        path_ = pattern;
    }
    ~ScratchDirectory() {
        // Removal errors are swallowed, so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // No copies, so two objects never remove the same directory.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Writes `content` to `name` (creating directories on the way) and returns the full path.
    std::string write(std::string_view name, std::string_view content) const {
        const std::string full = file(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream stream(full, std::ios::binary);
        stream << content;
        return full;
    }

    [[nodiscard]] std::string read(std::string_view name) const {
        std::ifstream stream(file(name), std::ios::binary);
        // A missing file gives an empty string.
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

} // namespace vtb::test

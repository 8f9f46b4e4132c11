#pragma once

#include <string>

namespace vtb {

// A private directory (mode 0700, made with mkdtemp) removed with everything in it when the object
// goes away. path() is empty when the directory could not be made.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] bool valid() const { return !path_.empty(); }

private:
    std::string path_;
};

} // namespace vtb

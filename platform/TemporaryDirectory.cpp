/*
 * Creates a uniquely named directory under $TMPDIR, or under /tmp when that is unset or empty, and
 * removes it with all its contents on destruction. When mkdtemp fails, path_ stays empty and the
 * destructor does nothing.
 */
#include "platform/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vtb {

TemporaryDirectory::TemporaryDirectory() {
    const char* root = std::getenv("TMPDIR");
    std::string pattern = (root != nullptr && *root != '\0') ? root : "/tmp";
    pattern += "/vtb-XXXXXX";
    // mkdtemp edits a writable, NUL-terminated buffer in place, which the vector provides.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr)
        path_ = buffer.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty())
        return;
    // Errors are ignored because a destructor has no way to report them.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace vtb

#pragma once
// Path texts as documents hold them and as the host file system needs them.
// Documents may hold Windows paths: "\" and "/" both separate segments on reading; paths are composed
// with "/".

#include <string>
#include <string_view>

namespace vtb {

[[nodiscard]] bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Whether `a` comes before `b` in the order of their folded texts, without making them.
[[nodiscard]] bool lessIgnoringCase(std::string_view a, std::string_view b);
// The text with A..Z lowered: two texts are equal ignoring case exactly when their folded texts are equal,
// so the folded text serves as the key of a lookup that ignores case.
[[nodiscard]] std::string foldedCase(std::string_view text);

// Every "\" of a document path turned into "/".
[[nodiscard]] std::string toHostSeparators(std::string_view documentPath);

// The directory part before the last separator ("" when there is none, "/" for a file at the root).
[[nodiscard]] std::string parentDirectory(std::string_view path);
// The part after the last separator.
[[nodiscard]] std::string fileName(std::string_view path);
// The file name with its last extension removed ("a.b.vtb" gives "a.b"; a leading dot is no extension).
[[nodiscard]] std::string fileNameWithoutExtension(std::string_view path);
// The last extension with its dot (".vtb"), or "" when the file name has none.
[[nodiscard]] std::string fileExtension(std::string_view path);
[[nodiscard]] bool hasExtension(std::string_view path, std::string_view extensionWithDot);
// The same path with its last extension replaced by the given one (with its dot).
[[nodiscard]] std::string withExtension(std::string_view path, std::string_view extensionWithDot);

// directory + "/" + name, without doubling a separator; an empty directory gives the name.
[[nodiscard]] std::string joinPath(std::string_view directory, std::string_view name);

// Removes "." segments and folds each ".." with the segment before it. A ".." with nothing before it
// is kept. Both separators are accepted; the result uses "/".
[[nodiscard]] std::string normalisePath(std::string_view path);

// "/x", "\x" and drive paths ("C:\x") are absolute.
[[nodiscard]] bool isAbsoluteDocumentPath(std::string_view documentPath);

// A document entry path made usable on this host: separators converted, a relative path taken
// against the directory of the document that holds it, "." and ".." segments folded.
[[nodiscard]] std::string resolveDocumentPath(std::string_view documentDirectory, std::string_view entryPath);

// The path of an existing entry named like `path` as a case-insensitive file system would find it:
// the exact path when it exists, else each missing segment matched ignoring case in its directory.
// Returns `path` unchanged when nothing matches.
[[nodiscard]] std::string findIgnoringCase(std::string_view path);

// The name every output of a compilation starts with: the bank's directory + "/" + its file name
// without the last extension.
[[nodiscard]] std::string outputBase(std::string_view bankPath);

// A host path made absolute against the working directory, with "." and ".." segments folded.
[[nodiscard]] std::string absoluteHostPath(std::string_view path);

} // namespace vtb

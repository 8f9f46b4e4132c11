#pragma once
// What the program makes of its command line and of files offered to it.

#include <QString>
#include <QStringList>

namespace vtb::frontend {

// The arguments after the program name joined into one command line, trimmed, with every double
// quote removed.
[[nodiscard]] QString cleanCommandLine(const QStringList& arguments);

// True for an existing file (not a directory) whose extension is ".vtb", ".vtl", ".sbl" or ".sal",
// in any case.
[[nodiscard]] bool isCompilableBankFile(const QString& path);

// The bank file the command line names, or an empty text when it names none that can be compiled.
[[nodiscard]] QString compilationPathFromCommandLine(const QStringList& arguments);

// True when the text after the last "." of `path` is "vtb" in any case; a path without a dot is
// compared whole.
[[nodiscard]] bool hasBankDefinitionExtension(const QString& path);

} // namespace vtb::frontend

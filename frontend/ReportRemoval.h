#pragma once
// Deletes the reports of a compilation that the user of the GUI is not meant to keep.

#include <QString>
#include <QStringList>

namespace vtb::frontend {

inline constexpr int statusIdle = 0;
inline constexpr int statusRunning = 1;
inline constexpr int statusSucceeded = 2;
inline constexpr int statusFailed = 3;

// The directory of the bank file joined with its file name without the last extension
// ("/banks/a.b.vtb" gives "/banks/a.b").
[[nodiscard]] QString reportBase(const QString& bankPath);

// The report files deleted after a compilation that ended with `status`; none for a status other
// than succeeded or failed, or for an empty path.
[[nodiscard]] QStringList reportsToRemove(const QString& bankPath, int status);

// Deletes each of reportsToRemove() that exists as a file; failures are ignored. The binary
// outputs are never touched.
void removeReports(const QString& bankPath, int status);

} // namespace vtb::frontend

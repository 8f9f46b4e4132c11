/*
 * Turns the command line into a bank path and checks file names: the arguments are joined, trimmed
 * and stripped of quotes, and the result is kept only if it names an existing non-directory file
 * with one of four bank extensions.
 */
#include "frontend/CommandLine.h"

#include <QFileInfo>

namespace vtb::frontend {

QString cleanCommandLine(const QStringList& arguments) {
    // Joining with spaces brings back a path split at its spaces: ["My", "Bank.vtb"] gives "My
    // Bank.vtb".
    QString line = arguments.join(QLatin1Char(' ')).trimmed();
    line.remove(QLatin1Char('"'));
    return line;
}

bool isCompilableBankFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return false;
    const QString suffix = info.suffix();
    // QFileInfo::suffix is the text after the file name's last dot, so "a.tar.vtb" is accepted.
    for (const char* accepted : {"vtb", "vtl", "sbl", "sal"}) {
        if (suffix.compare(QLatin1String(accepted), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString compilationPathFromCommandLine(const QStringList& arguments) {
    const QString path = cleanCommandLine(arguments);
    return isCompilableBankFile(path) ? path : QString();
}

bool hasBankDefinitionExtension(const QString& path) {
    const qsizetype lastDot = path.lastIndexOf(QLatin1Char('.'));
    // With no dot the whole path is compared, so the bare text "vtb" counts as a match.
    const QString extension = lastDot < 0 ? path : path.mid(lastDot + 1);
    return extension.compare(QLatin1String("vtb"), Qt::CaseInsensitive) == 0;
}

} // namespace vtb::frontend

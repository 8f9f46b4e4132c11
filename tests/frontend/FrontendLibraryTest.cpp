// The window wired to the real library: the table points at vtblib's functions, a bank file that
// cannot be compiled ends in "Compilation failed" without leaving files behind, and a legacy bank list
// named on the command line is converted and compiled.

#include "frontend/CommandLine.h"
#include "frontend/CompileWindowContent.h"
#include "frontend/LibraryEntryPoints.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace vtb::frontend;

// Each slot drives CompileWindowContent, or its entry table, against the real library, so these
// tests touch the disk, run the worker thread and can wait up to a minute.
class FrontendLibraryTest : public QObject {
    Q_OBJECT
  private slots:
    void tablePointsAtTheLibrary();
    void bankThatCannotBeCompiledEndsInFailure_data();
    void bankThatCannotBeCompiledEndsInFailure();
    void bankListOnTheCommandLineIsCompiled();
};

namespace {

// Returns a visible QMessageBox among the top-level widgets, or null if none is shown; when
// several are visible, the last one found wins. The tests read a compilation's outcome from this
// box.
QMessageBox* shownMessage() {
    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            shown = box;
    }
    return shown;
}

// Copies a tree recursively, creating each target folder with mkpath, and returns false at the
// first entry that cannot be copied. QFile::copy does not overwrite, so the target must not
// already hold the same names.
bool copyDirectory(const QString& from, const QString& to) {
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir() ? !copyDirectory(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

// With no compilation running, each query reports -1, abort can be called without effect on what
// follows, and compiling an empty path returns false.
void FrontendLibraryTest::tablePointsAtTheLibrary() {
    const CompilerEntryPoints entries = vtblibEntryPoints();
    QVERIFY(entries.compile != nullptr && entries.getProgress != nullptr && entries.getStage != nullptr &&
            entries.getFinalStageNb != nullptr && entries.abortCompilation != nullptr);
    // No compilation runs.
    QCOMPARE(entries.getProgress(), -1.0);
    QCOMPARE(entries.getStage(), -1);
    QCOMPARE(entries.getFinalStageNb(), -1);
    entries.abortCompilation();
    QVERIFY(!entries.compile(""));
}

void FrontendLibraryTest::bankThatCannotBeCompiledEndsInFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.vtb";
    QTest::newRow("directory") << "folder.vtb";
}

void FrontendLibraryTest::bankThatCannotBeCompiledEndsInFailure() {
    QFETCH(QString, name);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // The directory is made in both rows, so the final listing proves nothing was written beside
    // it, whether the bank was missing or was itself a directory.
    QVERIFY(QDir(scratch.path()).mkdir("folder.vtb"));

    CompileWindowContent content(vtblibEntryPoints());
    content.startCompilation(scratch.filePath(name));
    // The worker gets up to 30 s, then the timer callback is called directly instead of waiting
    // for the timer, so the result box is raised at once.
    QVERIFY(content.worker()->wait(30000));
    content.timerCallback();

    QMessageBox* shown = shownMessage();
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->text(), QStringLiteral("Compilation failed"));
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"folder.vtb"});
    shown->close();
}

void FrontendLibraryTest::bankListOnTheCommandLineIsCompiled() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString demo = scratch.filePath("demo");
    // The example is copied into scratch so its outputs land there. The samples tool runs through
    // the shell with the path in single quotes, so blanks in the scratch path survive, and it must
    // exit with 0.
    QVERIFY(copyDirectory(QStringLiteral(VTB_SOURCE_DIR "/examples/demo"), demo));
    const QString generate = QStringLiteral(VTB_DEMO_SAMPLES_TOOL " '") + demo + "/samples'";
    QCOMPARE(std::system(generate.toUtf8().constData()), 0);
    QFile list(demo + "/lead.vtl");
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("; the demo's lead and two drums, converted from a list\n"
               "$format SNDF\n"
               "$ins instruments/SineLead.vti, 0, 0\n"
               "$drm Kit, 0, 1, 36, 38\n"
               "$ins drums/Kick.vti, 36\n"
               "$ins drums/Snare.vti, 38\n"
               "$end\n");
    list.close();

    // A .vtl list is accepted on the command line, and its path comes back unchanged.
    const QString path = compilationPathFromCommandLine({demo + "/lead.vtl"});
    QCOMPARE(path, demo + "/lead.vtl");
    CompileWindowContent content(vtblibEntryPoints());
    content.startCompilation(path);
    // Conversion and compilation together get up to 60 s.
    QVERIFY(content.worker()->wait(60000));
    content.timerCallback();

    QMessageBox* shown = shownMessage();
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->text(), QStringLiteral("Compilation completed successfully"));
    // Besides the binary, the checks expect lead.vtb and Kit.vtd beside the list, Kit being the
    // name on the list's $drm line.
    QVERIFY(QFileInfo::exists(demo + "/lead.bin"));
    QVERIFY(QFileInfo::exists(demo + "/lead.vtb"));
    QVERIFY(QFileInfo::exists(demo + "/Kit.vtd"));
    shown->close();
}

QTEST_MAIN(FrontendLibraryTest)
#include "FrontendLibraryTest.moc"

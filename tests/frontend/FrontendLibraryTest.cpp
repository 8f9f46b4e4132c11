// The window wired to the real library: the table points at vtblib's functions, and a bank file
// that cannot be compiled ends in "Compilation failed" without leaving files behind.

#include "frontend/CompileWindowContent.h"
#include "frontend/LibraryEntryPoints.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vtb::frontend;

class FrontendLibraryTest : public QObject {
    Q_OBJECT
  private slots:
    void tablePointsAtTheLibrary();
    void bankThatCannotBeCompiledEndsInFailure_data();
    void bankThatCannotBeCompiledEndsInFailure();
};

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
    QVERIFY(QDir(scratch.path()).mkdir("folder.vtb"));

    CompileWindowContent content(vtblibEntryPoints());
    content.startCompilation(scratch.filePath(name));
    QVERIFY(content.worker()->wait(30000));
    content.timerCallback();

    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            shown = box;
    }
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->text(), QStringLiteral("Compilation failed"));
    QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"folder.vtb"});
}

QTEST_MAIN(FrontendLibraryTest)
#include "FrontendLibraryTest.moc"

// The command line, the drag test, the report removal and the single-instance lock.

#include "frontend/CommandLine.h"
#include "frontend/CompileWindowContent.h"
#include "frontend/ReportRemoval.h"
#include "frontend/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace vtb::frontend;

namespace {

// Creates or truncates the file with a single byte; if the open fails, the test fails with the
// path as its message.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// Lists files and folders alike, so a directory named like a report still shows up and proves it
// was not removed.
QSet<QString> filesIn(const QString& directory) {
    const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

// Checks the front end's rules without a GUI. Each slot calls a free or static function and
// compares the result with fixed expectations; only the report and lock tests use a temporary
// directory.
class FrontendRulesTest : public QObject {
    Q_OBJECT
  private slots:
    void commandLineIsTrimmedAndUnquoted_data();
    void commandLineIsTrimmedAndUnquoted();
    void commandLineStartsOnlyForExistingBankFiles();
    void dragAcceptsExactlyOneVtbFile_data();
    void dragAcceptsExactlyOneVtbFile();
    void dragRefusesNonLocalUrls();
    void reportsRemovedAfterCompilation_data();
    void reportsRemovedAfterCompilation();
    void nothingRemovedWithoutPathOrResult();
    void secondInstanceIsRefused();
};

void FrontendRulesTest::commandLineIsTrimmedAndUnquoted_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // No arguments give an empty path, not an error.
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("quoted") << QStringList{"\"/banks/a.vtb\""} << "/banks/a.vtb";
    QTest::newRow("padded") << QStringList{"  /banks/a.vtb  "} << "/banks/a.vtb";
    // Trimmed before the quotes go, so blanks inside the quotes stay.
    QTest::newRow("blank inside quotes") << QStringList{"\" /banks/a.vtb\""} << " /banks/a.vtb";
    // Arguments are joined with one blank before the quotes are stripped, so a path the shell
    // split at its blank is rebuilt.
    QTest::newRow("split at a blank") << QStringList{"\"/banks/my", "bank.vtb\""} << "/banks/my bank.vtb";
    // Every quote is removed, not only an outer pair.
    QTest::newRow("quote in the middle") << QStringList{"/ba\"nks/a.vtb"} << "/banks/a.vtb";
}

void FrontendRulesTest::commandLineIsTrimmedAndUnquoted() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(cleanCommandLine(arguments), expected);
}

void FrontendRulesTest::commandLineStartsOnlyForExistingBankFiles() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dir = scratch.path();
    // Mixed-case names show that .sal, .vtb, .vtl and .sbl are matched regardless of case; the
    // text file and the name without an extension must be refused.
    for (const char* name : {"upper.SAL", "lower.vtb", "Mixed.VtL", "list.sbl", "notes.txt", "noextension"})
        touch(dir + "/" + name);
    // A directory with a bank extension must be refused, since only existing files start a
    // compilation; the second folder holds a bank file whose path contains blanks.
    QVERIFY(QDir(dir).mkdir("x.vtb"));
    QVERIFY(QDir(dir).mkdir("my dir"));
    touch(dir + "/my dir/bank file.Vtb");

    struct Case {
        QStringList arguments;
        QString expected;
    };
    // The trailing "extra" argument is joined to give a path ending in "upper.SAL extra", which
    // does not exist, so that case is refused like the missing file.
    const QList<Case> cases = {
        {{"\"" + dir + "/upper.SAL\""}, dir + "/upper.SAL"},
        {{dir + "/lower.vtb"}, dir + "/lower.vtb"},
        {{dir + "/Mixed.VtL"}, dir + "/Mixed.VtL"},
        {{dir + "/list.sbl"}, dir + "/list.sbl"},
        {{"\"" + dir + "/my", "dir/bank", "file.Vtb\""}, dir + "/my dir/bank file.Vtb"},
        {{dir + "/x.vtb"}, QString()},
        {{dir + "/notes.txt"}, QString()},
        {{dir + "/noextension"}, QString()},
        {{dir + "/missing.vtb"}, QString()},
        {{dir + "/upper.SAL", "extra"}, QString()},
        {{}, QString()},
    };
    // Each case reports its joined arguments, so a failure shows which input broke.
    for (const Case& c : cases)
        QVERIFY2(compilationPathFromCommandLine(c.arguments) == c.expected,
                 qPrintable(c.arguments.join('|')));
}

// Exactly one name ending in .vtb, in any case and with dots before it, is accepted; two banks, a
// list file, a text file, a folder carrying the extension and an empty drop are all refused.
void FrontendRulesTest::dragAcceptsExactlyOneVtbFile_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one vtb") << QStringList{"/banks/a.vtb"} << true;
    QTest::newRow("one VTB") << QStringList{"/banks/A.VTB"} << true;
    QTest::newRow("inner dot") << QStringList{"/banks/a.b.Vtb"} << true;
    QTest::newRow("two vtb") << QStringList{"/banks/a.vtb", "/banks/b.vtb"} << false;
    QTest::newRow("legacy list") << QStringList{"/banks/a.vtl"} << false;
    QTest::newRow("text") << QStringList{"/banks/a.txt"} << false;
    QTest::newRow("dot only in folder") << QStringList{"/banks.vtb/a"} << false;
    QTest::newRow("vtb without dot") << QStringList{"vtb"} << true;
    QTest::newRow("nothing") << QStringList{} << false;
}

void FrontendRulesTest::dragAcceptsExactlyOneVtbFile() {
    QFETCH(QStringList, files);
    QFETCH(bool, accepted);
    QCOMPARE(CompileWindowContent::isInterestedInFileDrag(files), accepted);

    // The same names are then sent through QMimeData as local file URLs, to check that
    // draggedFiles returns paths that get the same verdict.
    QMimeData mimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    mimeData.setUrls(urls);
    // Only absolute names and the empty drop go through URLs; the bare relative name is checked as
    // a plain list only.
    if (files.isEmpty() || files.front().startsWith('/'))
        QCOMPARE(CompileWindowContent::isInterestedInFileDrag(CompileWindowContent::draggedFiles(&mimeData)),
                 accepted);
}

// A non-local URL makes the drop refused, whether it comes alone or next to a valid local bank.
void FrontendRulesTest::dragRefusesNonLocalUrls() {
    QMimeData mimeData;
    mimeData.setUrls({QUrl("https://example.org/bank.vtb")});
    QVERIFY(!CompileWindowContent::isInterestedInFileDrag(CompileWindowContent::draggedFiles(&mimeData)));
    mimeData.setUrls({QUrl("https://example.org/x"), QUrl::fromLocalFile("/banks/a.vtb")});
    QVERIFY(!CompileWindowContent::isInterestedInFileDrag(CompileWindowContent::draggedFiles(&mimeData)));
}

void FrontendRulesTest::reportsRemovedAfterCompilation_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("remaining");
    // Every file created in the test but absent from this row's list is expected to vanish.
    const QStringList untouched = {// The bank, its binary outputs and a report the table does not name.
                                   "a.b.vtb", "a.b.bin", "a.b00.bin", "a.b01.bin", "a.b_PCM.bin",
                                   "a.b_Midi.txt",
                                   // Another bank's reports: "a" is not the base of a.b.vtb.
                                   "a_ins.txt", "a.log", "a.map",
                                   // Not a file.
                                   "a.b_smp.txt"};
    // These reports go only after success. Together with the four that always go (a.b_Midi.tsv,
    // a.b.map, a.b_size.txt and a.b_size.tsv), that makes 12 files removed on success and 4 on
    // failure.
    const QStringList keptAfterFailure = {
        "a.b_Missing.txt", "a.b_NotMapped.txt", "a.b_excd.txt", "a.b_PartialMap.txt",
        "a.b_NDF2k.tsv",   "a.b_NDF4k.tsv",     "a.b_ins.txt",  "a.b.log"};
    QTest::newRow("success") << statusSucceeded << untouched;
    QTest::newRow("failure") << statusFailed << untouched + keptAfterFailure;
}

void FrontendRulesTest::reportsRemovedAfterCompilation() {
    QFETCH(int, status);
    QFETCH(QStringList, remaining);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString dir = scratch.path();
    for (const char* name : {"a.b.vtb",
                             "a.b.bin",
                             "a.b00.bin",
                             "a.b01.bin",
                             "a.b_PCM.bin",
                             "a.b_Midi.txt",
                             "a_ins.txt",
                             "a.log",
                             "a.map",
                             "a.b_Missing.txt",
                             "a.b_NotMapped.txt",
                             "a.b_excd.txt",
                             "a.b_PartialMap.txt",
                             "a.b_NDF2k.tsv",
                             "a.b_NDF4k.tsv",
                             "a.b_ins.txt",
                             "a.b.log",
                             "a.b_Midi.tsv",
                             "a.b.map",
                             "a.b_size.txt",
                             "a.b_size.tsv"})
        touch(dir + "/" + name);
    // A directory named like a report must survive, because only files are removed.
    QVERIFY(QDir(dir).mkdir("a.b_smp.txt"));

    // The base is the bank path without .vtb, so reports named after a.b go and those named after
    // a stay.
    removeReports(dir + "/a.b.vtb", status);

    QCOMPARE(filesIn(dir), QSet<QString>(remaining.begin(), remaining.end()));
}

void FrontendRulesTest::nothingRemovedWithoutPathOrResult() {
    // An empty path, or an idle or running status, yields no names at all.
    QVERIFY(reportsToRemove(QString(), statusSucceeded).isEmpty());
    QVERIFY(reportsToRemove(QString(), statusFailed).isEmpty());
    QVERIFY(reportsToRemove("/banks/a.vtb", statusIdle).isEmpty());
    QVERIFY(reportsToRemove("/banks/a.vtb", statusRunning).isEmpty());
    // After a failure, only the four reports that always go are listed, as full paths in the
    // bank's directory and in this order.
    QCOMPARE(
        reportsToRemove("/banks/a.b.vtb", statusFailed),
        (QStringList{"/banks/a.b_Midi.tsv", "/banks/a.b.map", "/banks/a.b_size.txt", "/banks/a.b_size.tsv"}));
}

void FrontendRulesTest::secondInstanceIsRefused() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    {
        // The lock belongs to the directory: while the first object lives, a second one in the
        // same directory is refused, and the lock file lies inside that directory.
        const SingleInstance first(scratch.path());
        QVERIFY(first.isOnlyInstance());
        QVERIFY(first.lockFilePath().startsWith(scratch.path()));
        const SingleInstance second(scratch.path());
        QVERIFY(!second.isOnlyInstance());
    }
    // Released with the first instance.
    const SingleInstance later(scratch.path());
    // Leaving the block destroyed both objects, which released the lock, so a new instance
    // succeeds.
    QVERIFY(later.isOnlyInstance());
}

// Only a QCoreApplication is created, since nothing here shows a widget.
QTEST_GUILESS_MAIN(FrontendRulesTest)
#include "FrontendRulesTest.moc"

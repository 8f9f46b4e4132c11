// The compile window driven with stand-in library functions: layout, command line, drag and drop,
// Browse, the tick state machine, Cancel while the library is busy, and the worker's report removal.

#include "FakeLibrary.h"
#include "platform/Version.h"

#include "frontend/CompileWindow.h"
#include "frontend/CompileWindowContent.h"
#include "frontend/VeltobankcompilerApplication.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace vtb::frontend;

namespace {

// Drives the compile window's content widget and the application object against fake library entry
// points, so no real compiler runs. Each test gets a fresh fake library (reset in init) and a
// fresh CompileWindowContent that is never shown. Setting the fake's hold flag keeps the worker
// thread inside the library call until release() is called, which lets a test look at the window
// while a compilation is still running. Tests call timerCallback() directly rather than waiting
// for the timer, and read the outcome from the worker's status, the buttons' visibility, the
// progress bar and any visible QMessageBox.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("x");
}

// Result messages are found by scanning the visible top-level widgets for message boxes, so tests
// never have to click them; cleanup deletes them so that the next test starts counting from zero.
QList<QMessageBox*> shownMessageBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// The fake library records its calls as std::string, so expected paths are converted to UTF-8 the
// same way; the non-ASCII drop row depends on this.
std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// isVisibleTo(&content) judges visibility relative to the content widget, so this works for
// content_, which is never shown on screen.
bool isIdle(CompileWindowContent& content) {
    return content.browseButton().isVisibleTo(&content) && !content.cancelButton().isVisibleTo(&content);
}

// The opposite button state to isIdle: Browse hidden, Cancel shown.
bool isRunning(CompileWindowContent& content) {
    return !content.browseButton().isVisibleTo(&content) && content.cancelButton().isVisibleTo(&content);
}

} // namespace

// QtTest runs these private slots in declaration order, with init before and cleanup after each
// one; a slot ending in _data supplies the rows for the slot of the same name.
class CompileWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void windowShowsThePartsWhereTheyBelong();
    void closeButtonAsksTheApplicationToQuit();
    void commandLineStartsACompilationAtOnce();
    void dropStartsACompilationOfOneVtbFile_data();
    void dropStartsACompilationOfOneVtbFile();
    void browseCompilesTheChosenFile();
    void ticksFollowTheLibraryUntilSuccess();
    void progressOutsideZeroToOneShowsTheBusyBar_data();
    void progressOutsideZeroToOneShowsTheBusyBar();
    void cancelShowsFailureAtTheNextTickWhileTheLibraryIsBusy();
    void workerRemovesReportsForItsResult_data();
    void workerRemovesReportsForItsResult();
    void newCompilationWaitsForThePreviousWorker();
    void closingTheWindowStopsARunningCompilation();

  private:
    // Rebuilt for each test; the window and application tests make their own content through
    // VeltobankcompilerApplication instead.
    std::unique_ptr<CompileWindowContent> content_;
};

// The fake is reset before the content is built, so no hold, result or call list is left over from
// the previous test.
void CompileWindowTest::init() {
    fake::library().reset();
    content_ = std::make_unique<CompileWindowContent>(fake::entryPoints());
}

// The fake is released before the content is destroyed; otherwise destroying the content could
// wait on a worker still held inside the library.
void CompileWindowTest::cleanup() {
    fake::library().release();
    content_.reset();
    for (QMessageBox* box : shownMessageBoxes())
        delete box;
}

void CompileWindowTest::windowShowsThePartsWhereTheyBelong() {
    VeltobankcompilerApplication application(fake::entryPoints());
    application.initialise({});
    CompileWindow* window = application.mainWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Velto Bank Compiler SE ") + QLatin1String(vtb::versionText));
    // The window's and the content's backgrounds are checked separately because the content covers
    // the whole window.
    QCOMPARE(window->palette().color(QPalette::Window), QColor(0xD3, 0xD3, 0xD3));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);

    // The window is exactly as large as its content, which fills it, and cannot be resized.
    CompileWindowContent& content = window->content();
    QVERIFY(!content.size().isEmpty());
    QCOMPARE(content.geometry(), window->rect());
    // Minimum and maximum sizes both equal to the current size are what make the window
    // non-resizable, even though the maximize hint is still set.
    QCOMPARE(window->minimumSize(), window->size());
    QCOMPARE(window->maximumSize(), window->size());
    QCOMPARE(content.palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(content.acceptDrops());

    // Every part lies inside the content, no two parts overlap, and they read from top to bottom:
    // the label, the buttons side by side (Browse first), then the progress bar.
    const QWidget* const parts[] = {&content.dropLabel(), &content.browseButton(), &content.cancelButton(),
                                    &content.progressBar()};
    // Every ordered pair of parts is compared, skipping a part against itself, so any overlap
    // fails with both object names in the message.
    for (const QWidget* part : parts) {
        QVERIFY2(!part->geometry().isEmpty(), qPrintable(part->objectName()));
        QVERIFY2(content.rect().contains(part->geometry()), qPrintable(part->objectName()));
        for (const QWidget* other : parts)
            QVERIFY2(part == other || !part->geometry().intersects(other->geometry()),
                     qPrintable(part->objectName() + " / " + other->objectName()));
    }
    const QRect label = content.dropLabel().geometry();
    const QRect browse = content.browseButton().geometry();
    const QRect cancel = content.cancelButton().geometry();
    const QRect bar = content.progressBar().geometry();
    // QRect::bottom() is top + height - 1, so a strict comparison means the two rectangles share
    // no pixel row.
    QVERIFY(label.bottom() < browse.top() && label.bottom() < cancel.top());
    QCOMPARE(cancel.top(), browse.top());
    QVERIFY(browse.right() < cancel.left());
    QVERIFY(browse.bottom() < bar.top() && cancel.bottom() < bar.top());

    // The label's whole text fits on its one line; so do the buttons' texts.
    QCOMPARE(content.dropLabel().text(), QStringLiteral("Drop a VTB file or use the \"Browse...\" button"));
    const QFontMetrics labelMetrics(content.dropLabel().font());
    QVERIFY2(labelMetrics.height() <= label.height(), qPrintable(QString::number(labelMetrics.height())));
    QVERIFY(labelMetrics.horizontalAdvance(content.dropLabel().text()) <= label.width());
    QCOMPARE(content.dropLabel().alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    for (QPushButton* button : {&content.browseButton(), &content.cancelButton()}) {
        const QFontMetrics buttonMetrics(button->font());
        // Strictly less than the button's width and height, so the text cannot run into the
        // button's edge.
        QVERIFY2(buttonMetrics.horizontalAdvance(button->text()) < button->width(),
                 qPrintable(button->text()));
        QVERIFY2(buttonMetrics.height() < button->height(), qPrintable(button->text()));
    }

    QCOMPARE(content.browseButton().objectName(), QStringLiteral("Browse"));
    QCOMPARE(content.browseButton().text(), QStringLiteral("Browse..."));
    QCOMPARE(content.browseButton().palette().color(QPalette::Button), QColor(0xD2, 0x69, 0x1E));
    QVERIFY(content.browseButton().isVisible());

    QCOMPARE(content.cancelButton().text(), QStringLiteral("Cancel"));
    QCOMPARE(content.cancelButton().palette().color(QPalette::Button), QColor(0xD2, 0x69, 0x1E));
    QVERIFY(!content.cancelButton().isVisible());

    QCOMPARE(content.progressBar().palette().color(QPalette::Highlight), QColor(0xD2, 0x69, 0x1E));
    QCOMPARE(content.progressValue(), 0.0);
    QCOMPARE(content.progressBar().value(), 0);
    // A maximum above zero at rest means the bar starts in its determinate mode, not the busy
    // animation (range 0..0).
    QVERIFY(content.progressBar().maximum() > 0);

    // Before any compilation there is no worker and the timer is stopped.
    QVERIFY(content.worker() == nullptr);
    QVERIFY(!content.isTimerRunning());
}

// Closing only emits quitRequested, once; the window itself is destroyed by shutdown(), after
// which mainWindow() returns null.
void CompileWindowTest::closeButtonAsksTheApplicationToQuit() {
    VeltobankcompilerApplication application(fake::entryPoints());
    application.initialise({});
    QSignalSpy quit(&application, &VeltobankcompilerApplication::quitRequested);
    application.mainWindow()->close();
    QCOMPARE(quit.count(), 1);
    // The window goes when the application shuts down.
    QVERIFY(application.mainWindow()->isVisible());
    application.shutdown();
    QVERIFY(application.mainWindow() == nullptr);
}

// The first run passes the path wrapped in double quotes and with an upper-case .SAL extension;
// the library still receives the bare path, and the inner scope destroys that application before
// the second one is created.
void CompileWindowTest::commandLineStartsACompilationAtOnce() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString legacyList = scratch.filePath("Legacy.SAL");
    touch(legacyList);
    QVERIFY(QDir(scratch.path()).mkdir("x.vtb"));

    {
        VeltobankcompilerApplication application(fake::entryPoints());
        application.initialise({"\"" + legacyList + "\""});
        CompileWindowContent& content = application.mainWindow()->content();
        QVERIFY(content.worker() != nullptr);
        QVERIFY(content.isTimerRunning());
        // wait() returns false if the worker has not finished within ten seconds, failing the test
        // instead of hanging it.
        QVERIFY(content.worker()->wait(10000));
        QCOMPARE(fake::library().calls(), std::vector<std::string>{utf8(legacyList)});
    }

    fake::library().reset();
    VeltobankcompilerApplication application(fake::entryPoints());
    // x.vtb is a directory, so no worker starts and no message appears; qWait gives any queued
    // start time to happen before the checks.
    application.initialise({scratch.filePath("x.vtb")});
    CompileWindowContent& content = application.mainWindow()->content();
    QVERIFY(content.worker() == nullptr);
    QVERIFY(!content.isTimerRunning());
    QVERIFY(isIdle(content));
    QTest::qWait(100);
    QVERIFY(fake::library().calls().empty());
    QVERIFY(shownMessageBoxes().isEmpty());
}

// Only a single file with a .vtb extension, in any letter case, is accepted; a legacy .vtl list is
// refused here even though the command line takes a list.
void CompileWindowTest::dropStartsACompilationOfOneVtbFile_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one VTB") << QStringList{"/banks/Bank.VTB"} << true;
    QTest::newRow("non-ASCII name") << QStringList{QStringLiteral("/banks/Kl\u00e4nge \u00fc.vtb")} << true;
    QTest::newRow("two files") << QStringList{"/banks/a.vtb", "/banks/b.vtb"} << false;
    QTest::newRow("legacy list") << QStringList{"/banks/a.vtl"} << false;
    QTest::newRow("text file") << QStringList{"/banks/a.txt"} << false;
}

void CompileWindowTest::dropStartsACompilationOfOneVtbFile() {
    QFETCH(QStringList, files);
    QFETCH(bool, accepted);
    QMimeData mimeData;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    mimeData.setUrls(urls);

    // Acceptance is decided by the drag-enter event; the drop is sent even after a refusal, to
    // check that the drop handler also refuses it.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content_.get(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);

    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mimeData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(content_.get(), &drop);
    if (!accepted) {
        QVERIFY(content_->worker() == nullptr);
        QVERIFY(fake::library().calls().empty());
        return;
    }
    QVERIFY(content_->worker() != nullptr);
    QVERIFY(content_->worker()->wait(10000));
    // Only the one dropped file reaches the library.
    QCOMPARE(fake::library().calls(), std::vector<std::string>{utf8(files.front())});
}

void CompileWindowTest::browseCompilesTheChosenFile() {
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString bank = scratch.filePath("chosen.vtb");
    touch(bank);
    const QString previousDirectory = QDir::currentPath();
    // The current directory is switched to the scratch folder so the chooser's starting directory
    // can be compared with it at the end.
    QVERIFY(QDir::setCurrent(scratch.path()));

    QString title;
    QStringList filters;
    QString directory;
    // Answers the chooser once it is on screen and has taken the file; gives up after a few seconds
    // so that a chooser that never takes it fails the test instead of hanging it.
    QElapsedTimer watching;
    watching.start();
    QTimer chooserWatch;
    connect(&chooserWatch, &QTimer::timeout, [&] {
        // The chooser is modal, so the timer finds it as the active modal widget while click()
        // below is still blocked in the dialog's event loop.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            // A different modal widget still open after five seconds is closed, so click() can
            // return.
            if (watching.elapsed() > 5000 && QApplication::activeModalWidget() != nullptr)
                QApplication::activeModalWidget()->close();
            return;
        }
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        directory = dialog->directory().absolutePath();
        // selectFile() leaves the file name field alone while that field has the focus, and the
        // dialog gives it the focus at some point after it is shown.
        if (QWidget* focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(bank);
        // The dialog is accepted only once it reports the bank as its selection; after five
        // seconds it is rejected so the test fails instead of hanging.
        if (dialog->selectedFiles() == QStringList{bank}) {
            chooserWatch.stop();
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        } else if (watching.elapsed() > 5000) {
            chooserWatch.stop();
            static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
        }
    });
    chooserWatch.start(20);
    content_->browseButton().click();
    // Restored only after click() returns, that is, once the dialog has closed.
    QDir::setCurrent(previousDirectory);

    QCOMPARE(title, QStringLiteral("Select a bank definition file..."));
    QCOMPARE(filters, QStringList{"*.vtb"});
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link.
    QCOMPARE(QDir(directory).canonicalPath(), QDir(scratch.path()).canonicalPath());
    QVERIFY(content_->worker() != nullptr);
    QVERIFY(content_->worker()->wait(10000));
    const auto calls = fake::library().calls();
    QCOMPARE(calls.size(), std::size_t{1});
    QCOMPARE(QFileInfo(QString::fromStdString(calls.front())).canonicalFilePath(),
             QFileInfo(bank).canonicalFilePath());
}

// With hold set, the worker stays inside the library call, so the tick sees a running compilation
// reporting 0.25.
void CompileWindowTest::ticksFollowTheLibraryUntilSuccess() {
    fake::Library& library = fake::library();
    library.hold = true;
    library.result = true;
    library.progress = 0.25;

    content_->startCompilation("/banks/a.vtb");
    QCOMPARE(content_->worker()->objectName(), QStringLiteral("CompilationThread"));
    QVERIFY(content_->isTimerRunning());
    QVERIFY(library.waitForCalls(1));
    // QTRY_COMPARE keeps polling until the worker thread has set status 1 from inside the held
    // call.
    QTRY_COMPARE(content_->worker()->status.load(), 1);

    content_->timerCallback();
    QVERIFY(isRunning(*content_));
    QCOMPARE(content_->progressValue(), 0.25);
    // A quarter of the bar, whatever steps it counts in.
    QVERIFY(content_->progressBar().maximum() > 0);
    // Four times the value equal to the maximum means a quarter of the bar, whatever maximum the
    // bar uses; with a maximum of 100 the value must be 25.
    QCOMPARE(4 * content_->progressBar().value(), content_->progressBar().maximum());
    QVERIFY(shownMessageBoxes().isEmpty());

    library.release();
    QVERIFY(content_->worker()->wait(10000));
    // Once the library returns success the worker sets status 2; the next tick shows the result,
    // sets status back to 0, stops the timer and resets the bar.
    QCOMPARE(content_->worker()->status.load(), 2);
    content_->timerCallback();

    QVERIFY(isIdle(*content_));
    QCOMPARE(content_->worker()->status.load(), 0);
    QVERIFY(!content_->isTimerRunning());
    QCOMPARE(content_->progressValue(), 0.0);
    QCOMPARE(content_->progressBar().value(), 0);
    const QList<QMessageBox*> boxes = shownMessageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front()->windowTitle(), QStringLiteral("Compilation"));
    QCOMPARE(boxes.front()->text(), QStringLiteral("Compilation completed successfully"));
    QCOMPARE(boxes.front()->icon(), QMessageBox::Information);
    QCOMPARE(boxes.front()->standardButtons(), QMessageBox::Ok);

    // Idle again: further ticks change nothing.
    content_->timerCallback();
    QCOMPARE(shownMessageBoxes().size(), 1);
}

// Only values from 0 to 1 inclusive are drawn as a fraction; -1, values above one and NaN switch
// the bar to its busy animation.
void CompileWindowTest::progressOutsideZeroToOneShowsTheBusyBar_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("busy");
    QTest::newRow("no job yet") << -1.0 << true;
    QTest::newRow("start") << 0.0 << false;
    QTest::newRow("end") << 1.0 << false;
    QTest::newRow("above one") << 1.5 << true;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << true;
}

void CompileWindowTest::progressOutsideZeroToOneShowsTheBusyBar() {
    QFETCH(double, progress);
    QFETCH(bool, busy);
    fake::Library& library = fake::library();
    library.hold = true;
    library.progress = progress;
    content_->startCompilation("/banks/a.vtb");
    QVERIFY(library.waitForCalls(1));
    QTRY_COMPARE(content_->worker()->status.load(), 1);
    content_->timerCallback();
    // A range of 0..0 is the bar's busy animation.
    QCOMPARE(content_->progressBar().maximum() == 0, busy);
    if (!busy)
        QCOMPARE(content_->progressBar().value(),
                 static_cast<int>(std::lround(progress * content_->progressBar().maximum())));
}

void CompileWindowTest::cancelShowsFailureAtTheNextTickWhileTheLibraryIsBusy() {
    fake::Library& library = fake::library();
    library.hold = true;
    library.result = true;
    library.progress = 0.5;
    content_->startCompilation("/banks/a.vtb");
    QVERIFY(library.waitForCalls(1));
    QTRY_COMPARE(content_->worker()->status.load(), 1);
    content_->timerCallback();
    QVERIFY(isRunning(*content_));

    // Cancel asks the library to abort once and sets status 3 at once, but the failure message
    // waits for the next tick.
    content_->cancelButton().click();
    QCOMPARE(library.aborts.load(), 1);
    QCOMPARE(content_->worker()->status.load(), 3);
    QVERIFY(shownMessageBoxes().isEmpty());

    content_->timerCallback();
    // The library call is still held and the worker thread is still running, yet the window is
    // already idle and showing the failure.
    QCOMPARE(library.busy(), 1);
    QVERIFY(content_->worker()->isRunning());
    QVERIFY(isIdle(*content_));
    QVERIFY(!content_->isTimerRunning());
    QCOMPARE(content_->progressValue(), 0.0);
    QList<QMessageBox*> boxes = shownMessageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.front()->windowTitle(), QStringLiteral("Compilation"));
    QCOMPARE(boxes.front()->text(), QStringLiteral("Compilation failed"));
    QCOMPARE(boxes.front()->icon(), QMessageBox::Warning);

    // The library returns later (here even with success): no second message.
    library.release();
    QVERIFY(content_->worker()->wait(10000));
    // Four timer periods give the real timer time to tick, if it were still running, after the
    // late success.
    QTest::qWait(4 * CompileWindowContent::timerPeriodMilliseconds);
    QCOMPARE(shownMessageBoxes().size(), 1);
    QVERIFY(isIdle(*content_));
}

void CompileWindowTest::workerRemovesReportsForItsResult_data() {
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("success") << true << QStringList{"a.b.vtb", "a.b.bin"};
    QTest::newRow("failure") << false << QStringList{"a.b.vtb", "a.b.bin", "a.b.log", "a.b_ins.txt"};
}

void CompileWindowTest::workerRemovesReportsForItsResult() {
    QFETCH(bool, succeeded);
    QFETCH(QStringList, remaining);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    for (const char* name : {"a.b.vtb", "a.b.bin", "a.b.log", "a.b_ins.txt", "a.b_Midi.tsv", "a.b.map"})
        touch(scratch.filePath(name));
    fake::library().result = succeeded;

    content_->startCompilation(scratch.filePath("a.b.vtb"));
    QVERIFY(content_->worker()->wait(10000));

    QStringList files = QDir(scratch.path()).entryList(QDir::Files);
    files.sort();
    remaining.sort();
    QCOMPARE(files, remaining);
    // Files are checked before the tick, since the worker removes them before it finishes, not
    // when the result is shown.
    content_->timerCallback();
    QCOMPARE(shownMessageBoxes().size(), 1);
    QCOMPARE(shownMessageBoxes().front()->text(), succeeded
                                                      ? QStringLiteral("Compilation completed successfully")
                                                      : QStringLiteral("Compilation failed"));
}

void CompileWindowTest::newCompilationWaitsForThePreviousWorker() {
    fake::Library& library = fake::library();
    library.hold = true;
    content_->startCompilation("/banks/first.vtb");
    QVERIFY(library.waitForCalls(1));
    // Cancelling while the library is held leaves the first worker running inside its call.
    content_->cancelClicked();

    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        library.release();
    });
    QElapsedTimer clock;
    clock.start();
    // startCompilation blocks until the previous worker has finished; the releaser frees it after
    // 300 ms, and the check allows 50 ms for timer slack.
    content_->startCompilation("/banks/second.vtb");
    const qint64 waited = clock.elapsed();
    releaser.join();

    QVERIFY2(waited >= 250, qPrintable(QString::number(waited)));
    QVERIFY(content_->worker()->wait(10000));
    QCOMPARE(library.calls(), (std::vector<std::string>{"/banks/first.vtb", "/banks/second.vtb"}));
    // maxActive of 1 shows that the two library calls never overlapped.
    QCOMPARE(library.maxActive, 1);
    QCOMPARE(content_->worker()->bankPath(), QStringLiteral("/banks/second.vtb"));
}

void CompileWindowTest::closingTheWindowStopsARunningCompilation() {
    fake::Library& library = fake::library();
    library.hold = true;
    // With releaseOnAbort, an abort request frees the held call, so destroying the content only
    // finishes quickly if it asks the library to stop.
    library.releaseOnAbort = true;
    content_->startCompilation("/banks/a.vtb");
    QVERIFY(library.waitForCalls(1));

    // Should the window not ask the library to stop, the watchdog frees it and the check fails.
    std::atomic<bool> closed{false};
    // The watchdog releases the library after about five seconds at most, so a missing abort fails
    // the check instead of hanging the test.
    std::thread watchdog([&] {
        for (int waited = 0; waited < 500 && !closed; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        library.release();
    });
    content_.reset();
    // Aborts are read before the watchdog is told to stop, so only an abort made while the content
    // was being destroyed is counted.
    const int aborts = library.aborts.load();
    closed = true;
    watchdog.join();
    QCOMPARE(aborts, 1);
    // busy() of 0 shows the library call had returned by the time the content's destructor
    // finished.
    QCOMPARE(library.busy(), 0);
}

// QTEST_MAIN creates the QApplication that the widgets need and runs the slots above.
QTEST_MAIN(CompileWindowTest)
#include "CompileWindowTest.moc"

// Saves screenshots of the compile window as the X server shows it: idle, running with a known
// fraction, running before the library reports one, and after Cancel. The compilation is a stand-in
// that holds until the program releases it, so every state stays on screen long enough.
//
// Usage: bankcompiler_snapshot OUTPUT_DIRECTORY   (normally through frontend/take-screenshots.sh)
//        bankcompiler_snapshot --screen FILE       saves the whole screen, e.g. with bankcompiler on it

#include "frontend/CompilerEntryPoints.h"
#include "frontend/VeltobankcompilerApplication.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

using vtb::frontend::CompilerEntryPoints;
using vtb::frontend::VeltobankcompilerApplication;

// holdMutex, holdReleased and released form a gate that keeps heldCompile blocked on the worker
// thread until release() opens it.
std::mutex holdMutex;
std::condition_variable holdReleased;
bool released = false;
std::atomic<double> shownProgress{0.4};

// Blocks the worker thread until release(). The predicate form also covers a release that happens
// before the wait and spurious wake-ups, and the function returns false once released.
bool heldCompile(const char*) {
    std::unique_lock lock(holdMutex);
    holdReleased.wait(lock, [] { return released; });
    return false;
}
double heldProgress() {
    return shownProgress.load();
}
int heldStage() {
    return 3;
}
int heldFinalStage() {
    return 10;
}
// Does nothing, so after Cancel heldCompile stays blocked until release().
void heldAbort() {}

// released is set under the lock so the waiting predicate cannot miss it. Notifying after
// unlocking lets the woken thread take the lock at once.
void release() {
    {
        const std::lock_guard lock(holdMutex);
        released = true;
    }
    holdReleased.notify_all();
}

// Runs the event loop for about the given time, in slices of at most 20 ms each followed by a 10
// ms sleep. This lets timer ticks, painting and the worker's status get through before a capture.
void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(const QPixmap& picture, const QString& file) {
    if (picture.save(file)) {
        std::printf("saved %s (%dx%d)\n", qPrintable(file), picture.width(), picture.height());
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// Gives one line per widget: name, x, y, width and height relative to its parent, then visible or
// hidden.
QString describe(const char* name, const QWidget& widget) {
    const QRect g = widget.geometry();
    return QStringLiteral("%1 %2 %3 %4 %5 %6\n")
        .arg(QLatin1String(name))
        .arg(g.x())
        .arg(g.y())
        .arg(g.width())
        .arg(g.height())
        .arg(widget.isVisible() ? QStringLiteral("visible") : QStringLiteral("hidden"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    // --screen grabs the whole primary screen through window id 0 and exits with 0 only when the
    // file was written.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--screen")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr && save(screen->grabWindow(0), arguments.at(2)) ? 0 : 1;
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bankcompiler_snapshot OUTPUT_DIRECTORY | --screen FILE\n");
        return 2;
    }
    // A missing output directory is created together with its parents.
    const QDir output(QApplication::arguments().at(1));
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
        return 1;
    }

    CompilerEntryPoints entries;
    entries.compile = &heldCompile;
    entries.getProgress = &heldProgress;
    entries.getStage = &heldStage;
    entries.getFinalStageNb = &heldFinalStage;
    entries.abortCompilation = &heldAbort;

    VeltobankcompilerApplication program(entries);
    // With no arguments, no compilation starts until startCompilation below.
    program.initialise({});
    auto& window = *program.mainWindow();
    auto& content = window.content();
    // 800 ms lets the window map and paint before the idle capture.
    settle(800);

    QScreen* screen = window.screen();
    const auto grabWindow = [&] { return screen->grabWindow(window.winId()); };
    const auto grabScreen = [&] { return screen->grabWindow(0); };

    QString geometry;
    geometry += QStringLiteral("platform %1\n").arg(QApplication::platformName());
    geometry += QStringLiteral("title %1\n").arg(window.windowTitle());
    geometry += QStringLiteral("window-content %1 %2\n").arg(window.width()).arg(window.height());
    geometry += describe("content", content);
    geometry += describe("label", content.dropLabel());
    geometry += describe("browse", content.browseButton());
    geometry += describe("cancel", content.cancelButton());
    geometry += describe("bar", content.progressBar());

    bool saved = save(grabWindow(), output.filePath(QStringLiteral("idle.png")));

    // The path need not exist, because heldCompile ignores it.
    content.startCompilation(QStringLiteral("/banks/demo.vtb"));
    settle(600);
    geometry += QStringLiteral("-- running\n");
    geometry += describe("browse", content.browseButton());
    geometry += describe("cancel", content.cancelButton());
    saved = save(grabWindow(), output.filePath(QStringLiteral("running.png"))) && saved;

    // A negative fraction sends the bar to its 0..0 range at the next tick.
    shownProgress = -1.0;
    settle(600);
    saved = save(grabWindow(), output.filePath(QStringLiteral("running-no-fraction.png"))) && saved;

    // Cancel marks the status failed, so within a tick the window opens its warning box. The box
    // is a window of its own, so the whole screen is grabbed.
    content.cancelClicked();
    settle(800);
    saved = save(grabScreen(), output.filePath(QStringLiteral("cancelled-screen.png"))) && saved;

    // Opening the gate lets the worker return, so shutdown's destruction of the window does not
    // wait forever on the thread.
    release();
    settle(200);
    program.shutdown();

    QFile geometryFile(output.filePath(QStringLiteral("geometry.txt")));
    if (geometryFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream(&geometryFile) << geometry;
        std::printf("%s", qPrintable(geometry));
    } else {
        saved = false;
    }
    // Exits with 1 when any capture or the geometry file could not be written.
    return saved ? 0 : 1;
}

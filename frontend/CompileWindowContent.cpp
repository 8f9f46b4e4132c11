/*
 * Builds the fixed 332 by 400 panel with its label, two buttons, progress bar and timer, and
 * drives one compilation at a time. A drop or Browse leads to startCompilation, which replaces the
 * worker and starts both the worker thread and the timer. Each tick reads the worker's atomic
 * status and the library's progress, and swaps Browse for Cancel while a compilation runs. When a
 * compilation ends, the tick shows a message box, resets the bar and stops the timer. Cancel asks
 * the library to abort and marks the status failed at once.
 */
#include "frontend/CompileWindowContent.h"

#include "frontend/CommandLine.h"
#include "frontend/ReportRemoval.h"

#include <QColor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vtb::frontend {
namespace {

const QColor contentColour(0xFF, 0xFF, 0xFF);
const QColor buttonColour(0xD2, 0x69, 0x1E);

// The bar counts in thousandths; a range of 0..0 makes it show its busy animation.
constexpr int progressSteps = 1000;

// A font whose line (ascent plus descent) is `labelFontHeight` pixels, as the window was laid out
// with, squeezed horizontally down to 70 % where the text would not fit `width`.
QFont fittedLabelFont(QFont font, const QString& text, int width) {
    // Pixel sizes step down from 15 towards 8 until the font's line height fits 15 pixels, because
    // ascent plus descent can exceed the pixel size.
    constexpr int labelFontHeight = 15;
    constexpr int smallestPixelSize = 8;
    constexpr int narrowestStretch = 70;
    int pixelSize = labelFontHeight;
    font.setPixelSize(pixelSize);
    while (pixelSize > smallestPixelSize && QFontMetrics(font).height() > labelFontHeight)
        font.setPixelSize(--pixelSize);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // The stretch is the fitting percentage: text 400 pixels wide in 296 gives 296*100/400 = 74.
    // Any figure below 70 is raised to 70.
    if (textWidth > width)
        font.setStretch(std::max(narrowestStretch, width * 100 / textWidth));
    return font;
}

void setButtonColour(QPushButton& button) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, buttonColour);
    button.setPalette(palette);
}

} // namespace

CompileWindowContent::CompileWindowContent(const CompilerEntryPoints& entries, QWidget* parent)
    : QWidget(parent), entries_(entries), dropLabel_(this), browseButton_(this), cancelButton_(this),
      progressBar_(this), timer_(this) {
    setFixedSize(contentWidth, contentHeight);
    QPalette background = palette();
    background.setColor(QPalette::Window, contentColour);
    setPalette(background);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    dropLabel_.setObjectName(QStringLiteral("DropLabel"));
    dropLabel_.setText(QStringLiteral("Drop a VTB file or use the \"Browse...\" button"));
    // 296 matches the label's width set below.
    dropLabel_.setFont(fittedLabelFont(dropLabel_.font(), dropLabel_.text(), 296));
    dropLabel_.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    dropLabel_.setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette labelPalette = dropLabel_.palette();
    labelPalette.setColor(QPalette::WindowText, Qt::black);
    dropLabel_.setPalette(labelPalette);
    dropLabel_.setAutoFillBackground(false);
    dropLabel_.setGeometry(16, 32, 296, 24);

    browseButton_.setObjectName(QStringLiteral("Browse"));
    browseButton_.setText(QStringLiteral("Browse..."));
    setButtonColour(browseButton_);
    browseButton_.setGeometry(24, 72, 128, 88);
    connect(&browseButton_, &QPushButton::clicked, this, &CompileWindowContent::browseClicked);

    cancelButton_.setObjectName(QStringLiteral("Cancel"));
    cancelButton_.setText(QStringLiteral("Cancel"));
    setButtonColour(cancelButton_);
    cancelButton_.setGeometry(176, 72, 128, 88);
    // Cancel is visible only while a compilation runs; showRunning swaps the two buttons.
    cancelButton_.hide();
    connect(&cancelButton_, &QPushButton::clicked, this, &CompileWindowContent::cancelClicked);

    progressBar_.setObjectName(QStringLiteral("ProgressBar"));
    QPalette barPalette = progressBar_.palette();
    barPalette.setColor(QPalette::Highlight, buttonColour);
    progressBar_.setPalette(barPalette);
    progressBar_.setGeometry(24, 176, 280, 180);
    // Starts as a determinate bar with range 0..1000 and value 0.
    setProgressValue(0.0);

    timer_.setInterval(timerPeriodMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CompileWindowContent::timerCallback);
}

// Stopping the timer first keeps it from firing again. The abort request goes out before the
// reset, whose destructor waits for the worker's thread to return.
CompileWindowContent::~CompileWindowContent() {
    timer_.stop();
    if (worker_ && worker_->isRunning() && entries_.abortCompilation != nullptr)
        entries_.abortCompilation();
    worker_.reset();
}

bool CompileWindowContent::isInterestedInFileDrag(const QStringList& files) {
    // The empty check rejects an entry that draggedFiles left empty for a non-local URL.
    return files.size() == 1 && !files.front().isEmpty() && hasBankDefinitionExtension(files.front());
}

QStringList CompileWindowContent::draggedFiles(const QMimeData* mimeData) {
    QStringList files;
    if (mimeData == nullptr || !mimeData->hasUrls())
        return files;
    for (const QUrl& url : mimeData->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : QString());
    return files;
}

void CompileWindowContent::dragEnterEvent(QDragEnterEvent* event) {
    if (isInterestedInFileDrag(draggedFiles(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CompileWindowContent::dragMoveEvent(QDragMoveEvent* event) {
    if (isInterestedInFileDrag(draggedFiles(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CompileWindowContent::dropEvent(QDropEvent* event) {
    const QStringList files = draggedFiles(event->mimeData());
    if (!isInterestedInFileDrag(files)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // filesDropped tests the list again, so it can also be called directly with any list.
    filesDropped(files);
}

void CompileWindowContent::filesDropped(const QStringList& files) {
    if (isInterestedInFileDrag(files))
        startCompilation(files.front());
}

void CompileWindowContent::browseClicked() {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select a bank definition file..."),
                                     QDir::currentPath(), QStringLiteral("*.vtb"));
    // A cancelled dialog returns an empty name and starts nothing.
    if (!chosen.isEmpty())
        startCompilation(QFileInfo(chosen).absoluteFilePath());
}

void CompileWindowContent::cancelClicked() {
    // The abort is only a request; the worker's thread may still be inside the library afterwards.
    if (entries_.abortCompilation != nullptr)
        entries_.abortCompilation();
    // Reported at the next tick, without waiting for the library to return.
    if (worker_)
        worker_->status = statusFailed;
}

void CompileWindowContent::startCompilation(const QString& path) {
    // Destroying the previous worker waits for its thread: two compilations never overlap.
    worker_ = std::make_unique<CompilationWorker>(path, entries_);
    // The timer starts before the worker, so the first tick may still read statusIdle. The default
    // case ignores that until run() sets statusRunning.
    timer_.start();
    worker_->start();
}

void CompileWindowContent::timerCallback() {
    if (!worker_)
        return;
    // Idle (0) falls to the default case and changes nothing, both before run() begins and after a
    // result has been shown.
    switch (worker_->status.load()) {
    case statusRunning:
        showRunning(true);
        // Without a progress entry, -1 is passed, which puts the bar into its busy animation.
        setProgressValue(entries_.getProgress != nullptr ? entries_.getProgress() : -1.0);
        break;
    case statusSucceeded:
        showRunning(false);
        // Setting idle makes any later tick fall to the default case, so each result is shown only
        // once.
        worker_->status = statusIdle;
        timer_.stop();
        setProgressValue(0.0);
        showResult(true);
        break;
    case statusFailed:
        showRunning(false);
        worker_->status = statusIdle;
        showResult(false);
        timer_.stop();
        setProgressValue(0.0);
        break;
    default:
        break;
    }
}

void CompileWindowContent::setProgressValue(double value) {
    progressValue_ = value;
    // A value of 0.4 becomes 400 of 1000 steps, and 1.0 fills the bar.
    if (value >= 0.0 && value <= 1.0) {
        progressBar_.setRange(0, progressSteps);
        progressBar_.setValue(static_cast<int>(std::lround(value * progressSteps)));
    } else {
        // Also NaN: the library has no figure yet.
        progressBar_.setRange(0, 0);
        progressBar_.setValue(0);
    }
}

void CompileWindowContent::showRunning(bool running) {
    browseButton_.setVisible(!running);
    cancelButton_.setVisible(running);
}

void CompileWindowContent::showResult(bool succeeded) {
    // The box is parented to the top-level window and opened with open(), which returns at once,
    // so the timer and event loop keep running. WA_DeleteOnClose frees the box after OK.
    auto* box = new QMessageBox(succeeded ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("Compilation"),
                                succeeded ? QStringLiteral("Compilation completed successfully")
                                          : QStringLiteral("Compilation failed"),
                                QMessageBox::Ok, window());
    box->setDefaultButton(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace vtb::frontend

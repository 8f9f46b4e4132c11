#pragma once
// The content of the compile window: the drop label, Browse and Cancel, and the progress bar.
// It accepts one dropped bank definition file, runs its compilation on a CompilationWorker and
// follows it with a 50 ms timer.

#include "frontend/CompilationWorker.h"
#include "frontend/CompilerEntryPoints.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace vtb::frontend {

class CompileWindowContent : public QWidget {
    Q_OBJECT
  public:
    static constexpr int contentWidth = 332;
    static constexpr int contentHeight = 400;
    static constexpr int timerPeriodMilliseconds = 50;

    explicit CompileWindowContent(const CompilerEntryPoints& entries, QWidget* parent = nullptr);
    // Asks a compilation that still runs to stop, then waits for it.
    ~CompileWindowContent() override;

    // Exactly one file whose path ends in ".vtb", in any case.
    [[nodiscard]] static bool isInterestedInFileDrag(const QStringList& files);
    // The local files a drag carries; any entry that is not a local file is kept as an empty text
    // so that it still counts and fails the test.
    [[nodiscard]] static QStringList draggedFiles(const QMimeData* mimeData);

    void filesDropped(const QStringList& files);
    // Replaces the worker by a new one for `path` (waiting for the previous one to end), starts the
    // timer and the worker.
    void startCompilation(const QString& path);
    // One tick of the timer: follows the worker's status.
    void timerCallback();

    [[nodiscard]] double progressValue() const { return progressValue_; }
    [[nodiscard]] CompilationWorker* worker() const { return worker_.get(); }
    [[nodiscard]] bool isTimerRunning() const { return timer_.isActive(); }
    [[nodiscard]] QLabel& dropLabel() { return dropLabel_; }
    [[nodiscard]] QPushButton& browseButton() { return browseButton_; }
    [[nodiscard]] QPushButton& cancelButton() { return cancelButton_; }
    [[nodiscard]] QProgressBar& progressBar() { return progressBar_; }

    void browseClicked();
    void cancelClicked();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void setProgressValue(double value);
    void showRunning(bool running);
    void showResult(bool succeeded);

    const CompilerEntryPoints entries_;
    double progressValue_ = 0.0;
    std::unique_ptr<CompilationWorker> worker_;
    QLabel dropLabel_;
    QPushButton browseButton_;
    QPushButton cancelButton_;
    QProgressBar progressBar_;
    QTimer timer_;
};

} // namespace vtb::frontend

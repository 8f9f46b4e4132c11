/*
 * Builds the top-level window around one CompileWindowContent. It gives the window a grey
 * background, fixes its size to the content's, centres it on the primary screen's available area
 * and shows it, then starts a compilation if a path was given. Closing only emits closeRequested
 * and leaves the quit to the application.
 */
#include "frontend/CompileWindow.h"

#include <QCloseEvent>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace vtb::frontend {

CompileWindow::CompileWindow(const QString& title, const CompilerEntryPoints& entries,
                             const QString& bankPath)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      content_(entries, this) {
    setWindowTitle(title);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xD3, 0xD3, 0xD3));
    setPalette(background);
    setAutoFillBackground(true);

    content_.move(0, 0);
    setFixedSize(content_.size());
    // Without a primary screen, the window stays where the system places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();

    if (!bankPath.isEmpty())
        content_.startCompilation(bankPath);
}

void CompileWindow::closeEvent(QCloseEvent* event) {
    // The application ends the program and destroys the window; the window stays until then.
    event->ignore();
    emit closeRequested();
}

} // namespace vtb::frontend

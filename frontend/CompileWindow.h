#pragma once
// The compile window: the program's main window, fixed to the size of its content and centred on
// the screen.

#include "frontend/CompileWindowContent.h"
#include "frontend/CompilerEntryPoints.h"

#include <QString>
#include <QWidget>

class QCloseEvent;

namespace vtb::frontend {

class CompileWindow : public QWidget {
    Q_OBJECT
  public:
    // Shows the window; a non-empty `bankPath` starts its compilation at once.
    CompileWindow(const QString& title, const CompilerEntryPoints& entries,
                  const QString& bankPath = QString());

    [[nodiscard]] CompileWindowContent& content() { return content_; }

  signals:
    // The close button was pressed; the application decides to quit.
    void closeRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CompileWindowContent content_;
};

} // namespace vtb::frontend

#pragma once
// The main window: fixed to the size of its content, centred on the screen.

#include "frontend/CompilerEntryPoints.h"
#include "frontend/GUI_CompilerLibTest.h"

#include <QString>
#include <QWidget>

class QCloseEvent;

namespace vtb::frontend {

class CompilerLibTest : public QWidget {
    Q_OBJECT
  public:
    // Shows the window; a non-empty `bankPath` starts its compilation at once.
    CompilerLibTest(const QString& title, const CompilerEntryPoints& entries,
                    const QString& bankPath = QString());

    [[nodiscard]] GUI_CompilerLibTest& content() { return content_; }

  signals:
    // The close button was pressed; the application decides to quit.
    void closeRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    GUI_CompilerLibTest content_;
};

} // namespace vtb::frontend

#pragma once
// The application object: names the program and owns its one window.

#include "frontend/CompileWindow.h"
#include "frontend/CompilerEntryPoints.h"
#include "platform/Version.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace vtb::frontend {

class VeltobankcompilerApplication : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* applicationName = "Velto Bank Compiler SE";
    static constexpr const char* applicationVersion = vtb::versionText;

    explicit VeltobankcompilerApplication(const CompilerEntryPoints& entries);
    ~VeltobankcompilerApplication() override;

    [[nodiscard]] static bool moreThanOneInstanceAllowed() { return false; }
    [[nodiscard]] static QString windowTitle();

    // Opens the window; `arguments` are the command-line arguments after the program name. When they
    // name a bank file that can be compiled, its compilation starts at once.
    void initialise(const QStringList& arguments);
    void shutdown();

    [[nodiscard]] CompileWindow* mainWindow() const { return mainWindow_.get(); }

  signals:
    void quitRequested();

  private:
    const CompilerEntryPoints entries_;
    std::unique_ptr<CompileWindow> mainWindow_;
};

} // namespace vtb::frontend

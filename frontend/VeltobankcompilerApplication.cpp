/*
 * Owns the single CompileWindow. initialise builds it from the title, the entry table and any bank
 * path taken from the command line, and forwards its closeRequested as quitRequested. shutdown,
 * also run by the destructor, destroys the window.
 */
#include "frontend/VeltobankcompilerApplication.h"

#include "frontend/CommandLine.h"

namespace vtb::frontend {

VeltobankcompilerApplication::VeltobankcompilerApplication(const CompilerEntryPoints& entries)
    : entries_(entries) {}

VeltobankcompilerApplication::~VeltobankcompilerApplication() {
    shutdown();
}

QString VeltobankcompilerApplication::windowTitle() {
    return QLatin1String(applicationName) + QLatin1Char(' ') + QLatin1String(applicationVersion);
}

void VeltobankcompilerApplication::initialise(const QStringList& arguments) {
    const QString bankPath = compilationPathFromCommandLine(arguments);
    mainWindow_ = std::make_unique<CompileWindow>(windowTitle(), entries_, bankPath);
    connect(mainWindow_.get(), &CompileWindow::closeRequested, this,
            &VeltobankcompilerApplication::quitRequested);
}

void VeltobankcompilerApplication::shutdown() {
    // A second call finds the pointer empty and does nothing.
    mainWindow_.reset();
}

} // namespace vtb::frontend

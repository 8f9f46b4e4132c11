// bankcompiler: compiles one bank definition file at a time through vtblib, with a small window.

#include "frontend/LibraryEntryPoints.h"
#include "frontend/SingleInstance.h"
#include "frontend/VeltobankcompilerApplication.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    using vtb::frontend::VeltobankcompilerApplication;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QLatin1String(VeltobankcompilerApplication::applicationName));
    QApplication::setApplicationVersion(QLatin1String(VeltobankcompilerApplication::applicationVersion));

    // A second launch leaves the running one alone, its command line unused.
    const vtb::frontend::SingleInstance instance;
    if (!VeltobankcompilerApplication::moreThanOneInstanceAllowed() && !instance.isOnlyInstance())
        return 0;

    VeltobankcompilerApplication program(vtb::frontend::vtblibEntryPoints());
    QObject::connect(&program, &VeltobankcompilerApplication::quitRequested, &application,
                     &QApplication::quit, Qt::QueuedConnection);
    program.initialise(QApplication::arguments().mid(1));
    const int result = QApplication::exec();
    program.shutdown();
    return result;
}

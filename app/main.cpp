#include "PixmendApp.h"
#include "TerminationSignals.h"
#include "WidgetMessageBoxes.h"

#include <QApplication>

#include <sys/resource.h>

namespace {

// A folder walk holds two folders open a level: the usual soft limit of open
// files (often 1,024) would end it at some 500 levels, far below what the
// system allows this process.
void RaiseOpenFilesLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    CTerminationSignals::Install();
    RaiseOpenFilesLimit();
    QApplication qapp(argc, argv);
    CTerminationSignals termination;
    CWidgetMessageBoxes boxes;
    SetMessageBoxes(&boxes);

    int exitCode = 0;
    {
        CPixmendApp app;
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        if (!app.InitInstance(arguments)) {
            exitCode = app.GetExitCode();
        } else {
            // A signal during start-up may have ended its event loops already.
            exitCode = app.ExitInstance(CTerminationSignals::Received() ? 0 : qapp.exec());
        }
    }
    SetMessageBoxes(nullptr);
    // Everything this run made is gone with the application object.
    CTerminationSignals::EndBySignal();
    return exitCode;
}

#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_received = 0;
// The self-pipe: the handler writes to [1], the notifier reads [0].
int g_pipe[2] = {-1, -1};

extern "C" void NoteSignal(int signo)
{
    const int saved = errno;
    g_received = signo;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool CTerminationSignals::Install()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // System calls under way go on: file code need not expect EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGHUP, &action, nullptr) == 0;
}

int CTerminationSignals::Received()
{
    return g_received;
}

void CTerminationSignals::EndBySignal()
{
    const int signo = g_received;
    if (signo == 0)
        return;
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent)
{
    if (g_pipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &CTerminationSignals::OnSignal);
}

void CTerminationSignals::OnSignal()
{
    char bytes[64];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // exit, not quit: quit closes the windows, and closing the main window
    // asks whether to save a modified image.
    QCoreApplication::exit(0);
}

// CTerminationSignals: SIGTERM and SIGHUP (a logout, `kill`) end the program
// as leaving its event loop does, without the question about a modified
// image: nothing is saved, and the destructors remove what this run made
// (the undo files above all). Then the process ends by the signal.
//
// The handler only notes the signal and writes a byte to a pipe. A socket
// notifier on the pipe ends every event loop from the UI thread, the main
// one and any modal one; boxes asked for after that are not shown.
// Work that dispatches no events for long (a run over files) asks
// Received() between its steps.
#pragma once

#include <QObject>

class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers. The first thing main does: a signal that comes
    // during start-up waits in the pipe for the first event loop.
    static bool Install();
    // The signal that asked the program to end; 0 while none has.
    static int Received();
    // Ends the process with the default action of the signal received;
    // returns when none was received.
    static void EndBySignal();

    // Watches the pipe from the event loops (needs the application object).
    explicit CTerminationSignals(QObject* parent = nullptr);

private:
    void OnSignal();
};

#pragma once

#include <QThread>
#include <functional>

// The one lifetime rule for every worker thread the programs start: a worker is registered
// while it runs and can be asked to stop, and at close the program asks all of them and waits
// for each before main returns, so no worker outlives the windows and objects it reports to.
// Workers that end on their own free themselves (deleteLater) as before.
namespace Workers {

// Registers a worker that is about to start; stop is called, on the user-interface thread,
// when the program closes. The thread unregisters itself when it finishes.
void track(QThread *thread, std::function<void()> stop);

// The same for a worker that is not a QThread (a detached std::thread): it holds a ticket, made
// before it starts and destroyed as its last act, for as long as it runs.
class Ticket
{
public:
    explicit Ticket(std::function<void()> stop);
    ~Ticket();
    Ticket(const Ticket &) = delete;
    Ticket &operator=(const Ticket &) = delete;

private:
    quint64 m_id;
};

// Asks every running worker to stop and waits until all have finished. The calling
// (user-interface) thread keeps handling its events meanwhile, so progress windows repaint
// and queued reports arrive while operations finish cancelling and remove their temporaries.
void stopAll();

// Runs f on the user-interface thread when stopAll() begins, if context is still there then
// (a progress window that should say it is cancelling).
void atStop(QObject *context, std::function<void()> f);

// True while stopAll() runs: long work checks it between steps, questions answer "cancel".
bool stopping();

// Workers that are running now.
int running();

} // namespace Workers

#pragma once
// The updater's countdown: a worker thread that counts seconds down from 60 and moves the
// window's bar, always through the user-interface thread (the bar is never touched from the
// worker). Destroying it asks it to stop and waits for it.

#include <QThread>

#include <atomic>
#include <functional>

namespace qd::upgrader {

class CountdownThread : public QThread {
    Q_OBJECT
public:
    static constexpr int kSeconds = 60;

    /// `showPosition` runs on the thread of `receiver` (the window) with the bar's position.
    /// `tickMs` is one second, shorter in tests.
    CountdownThread(QObject* receiver, std::function<void(int)> showPosition, int tickMs = 1000);
    ~CountdownThread() override;

    /// Seconds left.
    int remaining() const { return m_counter.load(); }

protected:
    void run() override;

private:
    void show(int position);

    QObject* m_receiver;
    std::function<void(int)> m_showPosition;
    int m_tickMs;
    std::atomic<int> m_counter{kSeconds};
};

} // namespace qd::upgrader

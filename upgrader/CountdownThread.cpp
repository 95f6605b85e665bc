/*
 * Counts down on a worker thread and posts each value to the receiver's thread. run() sleeps one
 * tick, then show() queues the value; the first is 60 and the last is 0, also after an
 * interruption.
 */
#include "upgrader/CountdownThread.h"

#include <QMetaObject>
#include <QPointer>

namespace qd::upgrader {

CountdownThread::CountdownThread(QObject* receiver, std::function<void(int)> showPosition,
                                 int tickMs)
    : m_receiver(receiver)
    , m_showPosition(std::move(showPosition))
    , m_tickMs(tickMs) {}

// Joining is required: run() uses the members, and a QThread must not be destroyed while running.
CountdownThread::~CountdownThread() {
    requestInterruption();
    wait();
}

void CountdownThread::show(int position) {
    QPointer<QObject> receiver(m_receiver);
    // Copied, because the queued call may be delivered after this object is gone.
    auto fn = m_showPosition;
    QMetaObject::invokeMethod(
        m_receiver,
        [receiver, fn, position] {
            if (receiver && fn)
                fn(position);
        },
        Qt::QueuedConnection);
}

void CountdownThread::run() {
    while (m_counter.load() > 0 && !isInterruptionRequested()) {
        // Sleep in small slices so that a stop request is honoured at once.
        for (int slept = 0; slept < m_tickMs && !isInterruptionRequested(); slept += 20)
            QThread::msleep(qMin(20, m_tickMs - slept));
        if (isInterruptionRequested())
            break;
        show(m_counter.load());
        --m_counter;
    }
    m_counter = 0;
    show(0);
}

} // namespace qd::upgrader

/*
 * Keeps one child program in m_process: start() replaces it, while stop() and kill() end it and
 * drop it. start() polls the program's stdout in short waits, so an early exit or the deadline is
 * noticed even when nothing is printed.
 */
#include "tests/support/ReadyProcess.h"

#include <QDeadlineTimer>

namespace qd::test {

ReadyProcess::~ReadyProcess() {
    stop();
}

QRegularExpressionMatch ReadyProcess::start(const QString& program, const QStringList& arguments,
                                            const QRegularExpression& ready, int timeoutMs,
                                            const QString& name, QString* error) {
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(10000)) {
        *error = name + QStringLiteral(" did not start: ") + m_process->errorString();
        return {};
    }
    QByteArray seen;
    // The clock starts after the up to 10 seconds allowed for starting, so a timeoutMs of 5000 can
    // take about 15 seconds.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // canReadLine() comes first because waitForReadyRead() waits for new data and would sit
        // idle over lines already buffered. Only whole lines are matched, one at a time.
        if (m_process->canReadLine() || m_process->waitForReadyRead(200)) {
            while (m_process->canReadLine()) {
                const QByteArray line = m_process->readLine();
                seen += line;
                QRegularExpressionMatch m = ready.match(QString::fromUtf8(line));
                if (m.hasMatch())
                    return m;
            }
        }
        if (m_process->state() == QProcess::NotRunning) {
            *error = name + QStringLiteral(" ended before it was ready: ") +
                     QString::fromUtf8(seen + m_process->readAll());
            return {};
        }
    }
    *error = QStringLiteral("no ready line from ") + name + QStringLiteral(": ") +
             QString::fromUtf8(seen);
    return {};
}

// A program that had already finished gives false, even with exit code 0: only an end brought
// about by this call counts.
bool ReadyProcess::stop() {
    bool clean = false;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (m_process->waitForFinished(10000)) {
            clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
        } else {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    return clean;
}

void ReadyProcess::kill() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

qint64 ReadyProcess::processId() const {
    // QProcess reports 0 once it has noticed the program's end, so running() can turn false
    // without a stop().
    return m_process ? m_process->processId() : 0;
}

} // namespace qd::test

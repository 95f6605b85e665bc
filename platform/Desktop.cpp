/*
 * Passes URLs and mail to the desktop, with one process-wide state that can divert both. Each of
 * the two calls asks its handler first, then test mode, and only then starts a program, so a set
 * handler works in either mode and leaves nothing in the recorded lists.
 */
#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace qd::platform {

namespace {

struct State {
    std::function<bool(const QUrl&)> opener;
    QList<QUrl> opened;
    std::function<int(const Desktop::Mail&)> mailHandler;
    QList<Desktop::Mail> mails;
    bool testMode = false;
};

State& state() {
    static State s;
    return s;
}

} // namespace

bool Desktop::openUrl(const QUrl& url) {
    auto& s = state();
    if (s.opener)
        return s.opener(url);
    if (s.testMode) {
        // An invalid URL is recorded too, but the call then returns false.
        s.opened.append(url);
        return url.isValid();
    }
    return url.isValid() && QDesktopServices::openUrl(url);
}

int Desktop::composeMail(const QString& subject, const QStringList& attachments) {
    auto& s = state();
    Mail mail{subject, {}};
    // Resolved against the current directory before any branch, so the handler, the records and
    // xdg-email see the same absolute paths.
    for (const QString& a : attachments)
        mail.attachments << QFileInfo(a).absoluteFilePath();
    if (s.mailHandler)
        return s.mailHandler(mail);
    if (s.testMode) {
        s.mails.append(mail);
        return 0;
    }
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (tool.isEmpty())
        return 1;
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), mail.subject};
    for (const QString& a : mail.attachments)
        args << QStringLiteral("--attach") << a;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, args);
    // Allows 60 seconds for the tool to finish; after a failed start or a timeout it is killed,
    // given one more second to end, and the call returns 1.
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return 1;
    }
    // After a crash the exit code means nothing, so 1 is returned instead.
    if (p.exitStatus() != QProcess::NormalExit)
        return 1;
    return p.exitCode();
}

void Desktop::setTestMode(bool on) {
    state().testMode = on;
}

bool Desktop::testMode() {
    return state().testMode;
}

void Desktop::setMailHandler(std::function<int(const Mail&)> handler) {
    state().mailHandler = std::move(handler);
}

QList<Desktop::Mail> Desktop::composedMails() {
    return state().mails;
}

void Desktop::clearComposedMails() {
    state().mails.clear();
}

void Desktop::setUrlOpener(std::function<bool(const QUrl&)> opener) {
    state().opener = std::move(opener);
}

QList<QUrl> Desktop::openedUrls() {
    return state().opened;
}

void Desktop::clearOpenedUrls() {
    state().opened.clear();
}

} // namespace qd::platform

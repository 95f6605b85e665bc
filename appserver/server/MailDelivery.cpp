/*
 * Passes on a finished message in one of two ways: to an SMTP relay through libcurl, or as a file
 * in an outbox folder with a size limit. Both take the message bytes as they are, block until done
 * and return false with a reason in *error, which must not be null. The two paths share no state;
 * the outbox path measures the folder and writes under a single lock.
 */
#include "appserver/server/MailDelivery.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QSaveFile>

#include <curl/curl.h>

#include <mutex>

namespace qd::server {

namespace {

// Borrows the message, which must stay alive and unchanged until the transfer ends.
struct UploadSource {
    const QByteArray* data;
    qsizetype offset = 0;
};

// Hands curl the next piece, never more than it has room for. For 40000 bytes and room for 16384,
// the calls return 16384, 16384 and 7232, and a further call returns 0, which means the end.
size_t readMessage(char* buffer, size_t size, size_t nitems, void* userdata) {
    auto* src = static_cast<UploadSource*>(userdata);
    const size_t room = size * nitems;
    const size_t left = size_t(src->data->size() - src->offset);
    const size_t n = left < room ? left : room;
    memcpy(buffer, src->data->constData() + src->offset, n);
    src->offset += qsizetype(n);
    return n;
}

// Every file in the folder counts, including half-written ones and other programs' files.
qint64 folderBytes(const QString& dir) {
    qint64 total = 0;
    // Subfolders are not entered, so their contents do not count towards the limit.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Global set-up has to come before the first easy handle, and call_once keeps simultaneous first
// sends from running it twice.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

bool MailDelivery::sendSmtp(const SmtpRelay& relay, const QString& envelopeFrom,
                            const QStringList& recipients, const QByteArray& message,
                            QString* error) {
    initCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        *error = QStringLiteral("the mail transfer could not be started");
        return false;
    }
    const QByteArray url = relay.url.toUtf8();
    const QByteArray from = QByteArray("<") + envelopeFrom.toUtf8() + ">";
    const QByteArray user = relay.user.toUtf8();
    const QByteArray password = relay.password.toUtf8();
    curl_slist* rcpt = nullptr;
    QList<QByteArray> keep;
    for (const QString& r : recipients) {
        keep.append(QByteArray("<") + r.toUtf8() + ">");
        rcpt = curl_slist_append(rcpt, keep.last().constData());
    }
    UploadSource src{&message};
    // Zeroed, so that an empty first character later shows that curl left no text of its own.
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // A relay URL with another scheme, such as file or http, is refused by curl.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &src);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(relay.timeoutSeconds));
    if (!relay.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        // A password never travels in the clear: STARTTLS is required on smtp://.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    } else {
        // Encryption is used when the relay offers it; otherwise the transfer goes on without, as
        // there is no password to protect.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }
    const CURLcode rc = curl_easy_perform(curl);
    // Curl does not copy the recipient list, so it may be freed only after the transfer.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        *error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        return false;
    }
    return true;
}

bool MailDelivery::writeToOutbox(const QString& outboxDir, const QByteArray& message,
                                 qint64 maxBytes, QString* writtenPath, QString* error) {
    // Also succeeds when the folder already exists.
    if (!QDir().mkpath(outboxDir)) {
        *error = QStringLiteral("cannot create the outbox folder");
        return false;
    }
    // One writer at a time, so that two messages cannot both fit into the last free room.
    static std::mutex writing;
    std::lock_guard lock(writing);
    // Measured while the lock is held; measured earlier, the figure could miss a message another
    // thread is just writing. A message that fills the limit exactly is still accepted.
    const qint64 used = folderBytes(outboxDir);
    if (used + message.size() > maxBytes) {
        *error = QStringLiteral("The server's outbox is full (%1 of at most %2 bytes used; this "
                                "message is %3 bytes). No mail is accepted until it is emptied.")
                     .arg(used)
                     .arg(maxBytes)
                     .arg(message.size());
        return false;
    }
    // The time comes first so that names sort by age. The 64-bit random number, padded to 16 hex
    // digits, separates messages written in the same millisecond.
    const QString name =
        QStringLiteral("%1-%2.eml")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    const QString path = QDir(outboxDir).absoluteFilePath(name);
    // QSaveFile writes to a temporary file and renames it on commit, so no half-written message
    // appears under the final name. After a failed step the temporary file is discarded.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    if (writtenPath)
        *writtenPath = path;
    return true;
}

} // namespace qd::server

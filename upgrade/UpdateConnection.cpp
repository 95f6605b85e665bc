/*
 * Sends SQL to the update server as a blocking HTTP POST and turns the CBOR answer into rows or
 * into a file. Both query() and download() go through Private::post(), which runs a local event
 * loop and hands the answer slice by slice to a sink. For query() the sink is a byte array that is
 * decoded whole. For download() it is a temporary file, which is parsed up to the first binary
 * value; that value is then copied by file offset. Failures of transport, HTTP, decoding and the
 * server are thrown as ServerError with different kinds, while a failure to write the output file
 * is reported in the result.
 */
#include "upgrade/UpdateConnection.h"

#include "protocol/RelayPath.h"
#include "session/ServerError.h"

#include <QCborStreamReader>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTimer>

namespace qd::upgrade {

using session::ServerError;

namespace {

// Upper limit in bytes (256 KiB) for one read, both from the network and when copying the binary
// value.
constexpr qint64 kSlice = 256 * 1024;

// A CBOR string may arrive in several chunks, so they are joined until the reader reports the end
// or an error. On an error the part read so far is returned, and callers find the error in
// lastError().
QString readText(QCborStreamReader& r) {
    QString out;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        out += chunk.data;
        chunk = r.readString();
    }
    return out;
}

// The error map {code, message} of a failed answer.
ServerError serverError(QCborStreamReader& r) {
    QString code, message;
    if (r.isMap() && r.enterContainer()) {
        while (r.hasNext() && r.lastError() == QCborError::NoError) {
            const QString key = r.isString() ? readText(r) : QString();
            if (r.isString() && key == QLatin1String("code"))
                code = readText(r);
            else if (r.isString() && key == QLatin1String("message"))
                message = readText(r);
            else
                r.next();
        }
        r.leaveContainer();
    }
    // Returned rather than thrown; the caller throws it. A missing or empty message is replaced,
    // so the user always has a text to read.
    return ServerError(ServerError::Kind::Server,
                       message.isEmpty() ? QStringLiteral("The update server refused.") : message,
                       code);
}

// The length and header size of the definite-length CBOR byte string at `offset` of `file`.
bool byteStringAt(QFile& file, qint64 offset, quint64* length, int* headerBytes) {
    if (!file.seek(offset))
        return false;
    // One initial byte and at most eight length bytes.
    unsigned char head[9];
    // The top three bits of the initial byte are the CBOR major type, and 2 means byte string.
    if (file.read(reinterpret_cast<char*>(head), 1) != 1 || (head[0] >> 5) != 2)
        return false;
    const int info = head[0] & 0x1f;
    // Lengths below 24 sit in the initial byte itself: 0x45 has info 5, so the value is 5 bytes
    // long and the header 1 byte.
    if (info < 24) {
        *length = quint64(info);
        *headerBytes = 1;
        return true;
    }
    if (info > 27)
        return false; // indefinite length: not what the server writes
    // Info 24 to 27 means 1, 2, 4 or 8 length bytes. For 0x5A, info is 26 and n is 4; the bytes 00
    // 10 00 00 then give a length of 1048576 and a header of 5 bytes.
    const int n = 1 << (info - 24);
    if (file.read(reinterpret_cast<char*>(head + 1), n) != n)
        return false;
    // The length is stored with its highest byte first, so each step shifts the earlier bytes up.
    quint64 v = 0;
    for (int i = 1; i <= n; ++i)
        v = (v << 8) | head[i];
    *length = v;
    *headerBytes = 1 + n;
    return true;
}

// Reads the first row (the reader is on it): the first binary value is copied straight from the
// answer file into `outputPath` in slices, never into memory as a whole; text values are kept.
// The reader is then given up, as its position is past its own buffer.
void readFirstRow(QCborStreamReader& r, QFile& body, const QString& outputPath,
                  UpdateConnection::Download& result) {
    // Needs an array of known length; download() checks that before the call.
    const qint64 columns = qint64(r.length());
    if (!r.enterContainer())
        return;
    for (qint64 i = 0; i < columns && r.lastError() == QCborError::NoError; ++i) {
        if (r.isByteArray() && r.isLengthKnown()) {
            quint64 length = 0;
            int header = 0;
            // Where the value's header starts. It is also a position in the file, because
            // download() starts the reader at the beginning.
            const qint64 offset = r.currentOffset();
            // A second handle on the same file, so the copy does not move the reader's device. The
            // value must lie wholly within the file before the output file is opened and
            // truncated.
            QFile raw(body.fileName());
            if (!raw.open(QIODevice::ReadOnly) || !byteStringAt(raw, offset, &length, &header) ||
                quint64(raw.size()) < quint64(offset) + quint64(header) + length)
                throw session::ServerError(session::ServerError::Kind::Decode,
                                           QStringLiteral("The update server's answer cannot "
                                                          "be read."));
            QFile out(outputPath);
            // A failure here does not throw: fileWritten stays false and the caller decides what
            // to do.
            result.fileWritten = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QByteArray buffer(kSlice, Qt::Uninitialized);
            // Copies slice by slice: a value of 600 KiB takes reads of 256, 256 and 88 KiB. An
            // empty value skips the loop and leaves an empty file.
            for (quint64 left = length; left > 0;) {
                const qint64 n = raw.read(buffer.data(), qint64(qMin<quint64>(left, kSlice)));
                if (n <= 0)
                    throw session::ServerError(session::ServerError::Kind::Decode,
                                               QStringLiteral("The update server's answer "
                                                              "cannot be read."));
                // The flag is tested before each write, so after one short write nothing more is
                // written and it stays false.
                if (result.fileWritten && out.write(buffer.constData(), n) != n)
                    result.fileWritten = false;
                left -= quint64(n);
                result.bytes += n;
            }
            // QFile buffers its writes, so a full disk may show up only at this point.
            if (result.fileWritten && !out.flush())
                result.fileWritten = false;
            // Go on after the value with a reader of its own.
            QFile rest(body.fileName());
            // The first byte after the value: with offset 100, a header of 5 and a length of
            // 1048576 that is position 1048681.
            if (!rest.open(QIODevice::ReadOnly) || !rest.seek(offset + header + qint64(length)))
                return;
            QCborStreamReader after(&rest);
            // The first step moves past the binary column. The column count has to end the loop,
            // because this reader starts in mid-array and knows nothing of the row around it.
            for (++i; i < columns && after.lastError() == QCborError::NoError; ++i) {
                if (after.isString())
                    result.textValues << readText(after);
                else
                    after.next();
            }
            return;
        }
        if (r.isString())
            result.textValues << readText(r);
        else
            r.next();
    }
}

} // namespace

struct UpdateConnection::Private {
    UpdateEndpoint endpoint;
    QNetworkAccessManager manager;

    // Posts the request and hands every arriving slice of the answer to `sink`; returns the
    // HTTP status. Throws for transport failures and the time-out.
    int post(const QUrl& url, const QByteArray& body, const std::function<bool(QByteArray)>& sink,
             const std::function<void(qint64, qint64)>& progress) {
        QNetworkRequest http(url);
        http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(protocol::kContentType));
        http.setRawHeader("Accept", QByteArray(protocol::kContentType));
        // A redirect is not followed, so the SQL goes to the configured host alone; the 3xx status
        // is returned to the caller instead.
        http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::ManualRedirectPolicy);
        if (endpoint.secure) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // Adds to the default authorities and does not replace them.
            if (!endpoint.trusted.isEmpty())
                tls.addCaCertificates(endpoint.trusted);
            http.setSslConfiguration(tls);
        }
        // Turns null if the reply is deleted while the loop below runs, which is why it is tested
        // before use in the handlers and after the loop.
        QPointer<QNetworkReply> reply = manager.post(http, body);
        // The caller blocks here while other events are still handled. The loop is also the
        // context of the connections, so they end with it and no handler can touch these locals
        // after the return.
        QEventLoop loop;
        QTimer idle;
        idle.setSingleShot(true);
        // Limits silence, not the whole call: the timer restarts whenever data or progress
        // arrives. With 60 seconds, a download of ten minutes passes as long as no gap reaches a
        // minute.
        idle.setInterval(endpoint.timeoutSeconds * 1000);
        bool timedOut = false, sinkFailed = false;
        QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            if (reply)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            idle.start();
            while (reply && reply->bytesAvailable() > 0 && !sinkFailed) {
                if (!sink(reply->read(kSlice)))
                    sinkFailed = true;
            }
            // Aborting makes the reply finish, and that ends the loop.
            if (sinkFailed && reply)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                         [&](qint64 received, qint64 total) {
                             idle.start();
                             if (progress)
                                 progress(received, total);
                         });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&] { idle.start(); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        idle.start();
        // A reply that has already finished would not signal again, and the loop would wait for
        // good.
        if (!reply->isFinished())
            loop.exec();
        if (!reply)
            throw ServerError(ServerError::Kind::Transport, QStringLiteral("The call ended."));
        // Takes what is still buffered in the reply once the loop has ended.
        while (reply->bytesAvailable() > 0 && !sinkFailed)
            sinkFailed = !sink(reply->read(kSlice));
        // Gives 0 when no HTTP status arrived. Status and error are read before the reply is
        // released.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        reply->deleteLater();
        // An abort also leaves a network error on the reply, so the two flags are tested first;
        // otherwise a time-out would be reported as a plain transport failure.
        if (timedOut)
            throw ServerError(ServerError::Kind::Timeout,
                              QStringLiteral("The update server did not answer in time."));
        if (sinkFailed)
            throw ServerError(ServerError::Kind::Transport,
                              QStringLiteral("The answer could not be stored: the disk may be "
                                             "full."));
        // Qt reports HTTP failures such as 500 as network errors too. Those are returned as a
        // status, since the body may hold the server's own message; an error under status 200
        // means the answer was cut short.
        if (status == 0 || (error != QNetworkReply::NoError && status == 200)) {
            const bool tls = error == QNetworkReply::SslHandshakeFailedError;
            throw ServerError(tls ? ServerError::Kind::Secure : ServerError::Kind::Transport,
                              errorText);
        }
        return status;
    }
};

UpdateConnection::UpdateConnection(UpdateEndpoint endpoint, QObject* parent)
    : QObject(parent)
    , d(new Private) {
    d->endpoint = std::move(endpoint);
    // A zero interval would make the idle timer fire at once, so values below 1 become 60.
    if (d->endpoint.timeoutSeconds < 1)
        d->endpoint.timeoutSeconds = 60;
    // The proxy settings of the data connections do not apply here.
    d->manager.setProxy(QNetworkProxy::NoProxy);
}

UpdateConnection::~UpdateConnection() {
    delete d;
}

QUrl UpdateConnection::requestUrl() const {
    const QString path = protocol::buildRelayPath(
        {QString::fromLatin1(protocol::kTextRelay), QStringLiteral("127.0.0.1"),
         protocol::kUpdateServerPort, d->endpoint.timeoutSeconds});
    QUrl url;
    url.setScheme(d->endpoint.secure ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(d->endpoint.host);
    url.setPort(d->endpoint.port);
    // Path and query are set apart, because a question mark given to setPath() would be encoded as
    // part of the path.
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(path.left(q));
    url.setQuery(path.mid(q + 1));
    return url;
}

protocol::Response UpdateConnection::query(const QString& sql,
                                           const QList<protocol::Param>& params) {
    protocol::Request request;
    request.kind = protocol::Request::Kind::Query;
    request.sql = sql;
    request.params = params;
    QByteArray answer;
    const int status = d->post(requestUrl(), protocol::encodeRequest(request),
                               [&](QByteArray slice) {
                                   answer += slice;
                                   return true;
                               },
                               {});
    QString why;
    // Decoded before the status is looked at, so a readable error from the server wins over the
    // bare HTTP status. An unreadable body is reported as Http under status 502, for instance, and
    // as Decode under 200.
    const auto response = protocol::decodeResponse(answer, &why);
    if (!response)
        throw ServerError(status == 200 ? ServerError::Kind::Decode : ServerError::Kind::Http,
                          status == 200
                              ? QStringLiteral("The update server's answer cannot be "
                                               "read: %1")
                                    .arg(why)
                              : QStringLiteral("The update server answered HTTP %1.").arg(status));
    if (!response->ok)
        throw ServerError(ServerError::Kind::Server, response->errorMessage, response->errorCode);
    return *response;
}

UpdateConnection::Download
UpdateConnection::download(const QString& sql, const QList<protocol::Param>& params,
                           const QString& outputPath,
                           const std::function<void(qint64, qint64)>& progress) {
    protocol::Request request;
    request.kind = protocol::Request::Kind::Query;
    request.sql = sql;
    request.params = params;
    // The answer goes to a private temporary file as it arrives.
    QTemporaryFile body;
    if (!body.open())
        throw ServerError(
            ServerError::Kind::Transport,
            QStringLiteral("No temporary file for the download: %1").arg(body.errorString()));
    // A short write makes the sink return false; post() then aborts the transfer and throws.
    const int status = d->post(
        requestUrl(), protocol::encodeRequest(request),
        [&](QByteArray slice) { return body.write(slice) == slice.size(); }, progress);
    // The flush is needed because readFirstRow() opens this file again by name and must find all
    // bytes on disk. The seek makes the reader's offsets equal file positions.
    if (!body.flush() || !body.seek(0))
        throw ServerError(ServerError::Kind::Transport, body.errorString());

    Download result;
    QCborStreamReader r(&body);
    auto unreadable = [&] {
        return ServerError(status == 200 ? ServerError::Kind::Decode : ServerError::Kind::Http,
                           status == 200
                               ? QStringLiteral("The update server's answer cannot be read.")
                               : QStringLiteral("The update server answered HTTP %1.").arg(status));
    };
    if (!r.isMap() || !r.enterContainer())
        throw unreadable();
    // Stays false unless the answer says otherwise. "ok" has to come before "rows", as the loop
    // ends at the rows.
    bool ok = false;
    while (r.hasNext() && r.lastError() == QCborError::NoError) {
        if (!r.isString()) {
            // Skips a key that is not text, and then its value.
            r.next();
            r.next();
            continue;
        }
        const QString key = readText(r);
        if (key == QLatin1String("ok") && r.isBool()) {
            ok = r.toBool();
            r.next();
        } else if (key == QLatin1String("error")) {
            // Thrown whatever the HTTP status was, so the server's own message reaches the user.
            throw serverError(r);
        } else if (key == QLatin1String("rows") && r.isArray()) {
            // Only the first row matters; it is the last thing read from this answer.
            if (!r.enterContainer())
                throw unreadable();
            // An empty row list leaves result.row false, which tells the caller that nothing
            // matched.
            if (r.hasNext() && r.isArray() && r.isLengthKnown()) {
                result.row = true;
                readFirstRow(r, body, outputPath, result);
            }
            break;
        } else {
            r.next();
        }
    }
    // The output file may already exist when this throws; removing it is left to the caller.
    if (r.lastError() != QCborError::NoError || !ok)
        throw unreadable();
    return result;
}

} // namespace qd::upgrade

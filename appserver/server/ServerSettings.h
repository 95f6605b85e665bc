#pragma once
// The server's own settings, kept in DIR/server.ini. Defaults live here and nowhere else.

#include <QString>

namespace qd::server {

/// Settings read from server.ini. Every field has a safe default.
struct ServerSettings {
    /// The shared text whose MD5 is the asset system's access token. A new data directory gets a
    /// random one; the client learns it through client-deployment.ini.
    QString accessTokenText;

    /// SMTP relay for the mail method, e.g. "smtp://mail.example.com:587" or "smtps://...:465".
    /// Empty: messages are written as .eml files into DIR/outbox/.
    QString smtpUrl;
    QString smtpUser;
    QString smtpPassword;
    /// The envelope and header sender used when relaying; the user's own address becomes Reply-To.
    QString mailSender;
    int maxRecipients = 50;                         ///< addresses in one message's To
    int accountMessagesPerHour = 200;               ///< mail sent by one account in an hour
    qint64 accountBytesPerHour = qint64(200) << 20; ///< composed message bytes, ditto
    int sessionMessagesPerHour = 200;               ///< the same for one session; lower them to
    qint64 sessionBytesPerHour = qint64(200) << 20; ///< keep one client from using it all
    qint64 outboxMaxBytes = qint64(1) << 30;        ///< all files in DIR/outbox/ together

    int sessionIdleMinutes = 60;          ///< a session unused this long is closed
    qint64 maxRequestBytes = 32 << 20;    ///< larger request bodies are refused (413); room
                                          ///< for a 20 MB document attached in one insert
    qint64 maxRows = 100000;              ///< cap on rows of one query, whatever the client asks
    int maxCallSeconds = 300;             ///< cap on the time-out a request path may ask for
    int maxSessions = 10000;              ///< the oldest idle sessions are dropped beyond this
    qint64 maxAnswerBytes = 64 << 20;     ///< a larger answer is replaced by a too_large error
    qint64 maxAttachmentBytes = 25 << 20; ///< the mail method refuses larger attachments
    /// SQL from callers who have not logged in (the update server, the plant-code procedure):
    /// a fixed short deadline, whatever time-out the path asks for, and a budget of SQLite
    /// virtual-machine steps. The client's own such queries need a tiny part of either.
    int anonymousCallSeconds = 5;
    qint64 anonymousMaxSteps = 1'000'000;
    /// Password guessing (login and password change): failures allowed before the first wait,
    /// and that first wait in seconds (each further failure doubles it, up to 15 minutes).
    int loginFreeFailures = 5;
    int loginFirstDelaySeconds = 1;

    qint64 logMaxBytes = 10 << 20; ///< access.log and recovery-requests.log rotate at this size
    int logKeep = 5;               ///< rotated files kept (FILE.1 ... FILE.<n>)

    // [Network]: the transport's limits (see HttpServer). 0 threads/workers = chosen by cores.
    int networkThreads = 2;
    int workers = 0;           ///< SQL worker threads; 0 = one per core
    int maxQueuedCalls = 1000; ///< calls waiting for a worker; beyond: "server busy"
    /// Login and password change hash passwords (about 64 MiB and tens of milliseconds each):
    /// they run on a pool of their own with its own bounded queue, so a flood of them waits
    /// for itself and never delays the SQL workers.
    int passwordWorkers = 2;
    int maxQueuedPasswordCalls = 64;
    int maxConnections = 4000; ///< all taken: the connection idle longest is closed
    int maxConnectionsPerAddress = 1000;
    /// Addresses of load balancers in front of this server, separated by commas: their requests
    /// count as coming from the address they forward for (X-Forwarded-For), for the login
    /// throttle, the access log and the per-address limits. Empty: no header is believed.
    QString trustedProxies;
    /// Request bodies held at once for callers without a live session: per client address, and
    /// all of them together (at most half the memory for bodies).
    qint64 anonymousBodyBytesPerAddress = 32 << 20;
    qint64 anonymousBodyBytes = 64 << 20;
    int listenBacklog = 512;
    int maxHeaderBytes = 16 * 1024;
    int requestTimeoutSeconds = 30; ///< the whole request head and body
    int idleTimeoutSeconds = 15;    ///< a kept-alive connection waiting for its next request
    int handshakeTimeoutSeconds = 10;
    int writeTimeoutSeconds = 60;
};

/// Reads server.ini at `path`. A missing file is created with the defaults (and a fresh random
/// access-token text); missing keys are added. The file is made readable by its owner only because
/// it may hold the SMTP password. Returns false with *error when the file cannot be read/written.
bool loadServerSettings(const QString& path, ServerSettings* out, QString* error);

} // namespace qd::server

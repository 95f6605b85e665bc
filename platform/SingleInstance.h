#pragma once
// The per-user instance socket: other processes of the same user ask the running client who it
// is ("identify" -> "6201"), to come to the front ("activate") or to end ("quit", sent by the
// updater before it replaces the program files).
//
// Wire: the client connects, writes one request line ("identify\n", "activate\n", "quit\n") and
// reads one answer line: "6201" for identify, "ok" for activate and quit, "error" otherwise.
// The socket lives in $XDG_RUNTIME_DIR when there is one (else in the temporary folder) and is
// created for the user only; both sides also check that the peer runs as the same user.

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace qd::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// The answer to "identify".
    static constexpr int kIdentifyAnswer = 6201;

    /// The socket path of the current user ($XDG_RUNTIME_DIR/qdocket-lumbrel, else
    /// <temp>/qdocket-lumbrel-<uid>).
    static QString defaultServerName();

    /// An instance server on serverName (tests pass a path of their own). Not listening yet.
    explicit SingleInstance(const QString& serverName = defaultServerName(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class ListenResult {
        Listening,       ///< this process now answers on the socket
        AnotherInstance, ///< a running process of the user already answers "identify"
        Failed           ///< the socket could not be created (errorString() says why)
    };
    /// Starts answering. A socket left behind by a crashed run is removed first.
    ListenResult listen();
    bool isListening() const;
    QString serverName() const { return m_name; }
    QString errorString() const { return m_error; }

    /// Sends one request line to the server at serverName and returns its answer line, or
    /// nullopt when nothing answers within timeoutMs or the peer is another user. Blocks the
    /// calling thread; the server must run in another thread or process.
    static std::optional<QString> sendRequest(const QString& request,
                                              const QString& serverName = defaultServerName(),
                                              int timeoutMs = 3000);

Q_SIGNALS:
    /// "activate" arrived: the main window restores itself if minimised, else raises itself.
    void activateRequested();
    /// "quit" arrived: the main window closes (as a normal close).
    void quitRequested();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);

    QString m_name;
    QString m_error;
    QLocalServer* m_server = nullptr;
};

} // namespace qd::platform

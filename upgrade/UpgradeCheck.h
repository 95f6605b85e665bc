#pragma once
// The upgrade check of the login, without widgets: find a newer release of the client on the
// update server, download it beside the running executable as its name + ".uTMP", check its
// MD5 digest and its Ed25519 signature against the release key of the deployment, write out
// the updater the client carries and start it. The dialog (upgrade/ui) shows and asks.

#include "upgrade/UpdateConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qd::upgrade {

/// The release query 1 found.
struct ReleaseOffer {
    int itemId = 0;
    int appCode = 0;
    int buildNo = 0;
    QString versionText;
    QDateTime releaseDate;
    QString releaseText;
};

/// Where the running client is and what it trusts.
struct UpgradeTarget {
    /// The running client's executable (default: this program's).
    QString executablePath;
    /// Its process id, given to the updater in place of a window handle.
    qint64 processId = 0;
    /// Raw Ed25519 public key releases must be signed with; empty = no release can be trusted.
    QByteArray releasePublicKey;

    /// This program, with the deployment's base64 key.
    static UpgradeTarget thisProgram(const QString& releasePublicKeyBase64);
};

class UpgradeCheck {
public:
    static constexpr int kApplicationCode = 9000;
    static constexpr const char* kUpdaterName = "KVDUpgrade";
    static constexpr const char* kApplicationName = "Lumbrel";
    static constexpr const char* kDownloadSuffix = ".uTMP";

    /// The two queries of the check, line for line, and the signature query beside them.
    static QString releaseQuery();
    static QString downloadQuery();
    static QString signatureQuery();

    /// `connection` must outlive the check.
    UpgradeCheck(UpdateConnection& connection, UpgradeTarget target);

    /// Deletes an updater left beside the executable by an earlier upgrade.
    void deleteLeftoverUpdater() const;

    /// Query 1: the release with the highest build above `currentBuild`, if any. Throws
    /// session::ServerError.
    std::optional<ReleaseOffer> findRelease(int appCode, int currentBuild);

    /// True when this installation cannot be upgraded by its user: the executable or its folder
    /// is not writable (a system package) or the executable has no write bit.
    static bool installReadOnly(const QString& executablePath);

    enum class Outcome {
        Started,           ///< the updater runs; the client should wait to be closed
        NoRow,             ///< query 2 returned nothing
        DigestMismatch,    ///< MD5 of the saved file differs from MD5Code
        SignatureMissing,  ///< the release carries no signature, or no release key is set
        SignatureBad,      ///< the signature does not verify
        UpdaterNotWritten, ///< the updater could not be written beside the executable
        StartFailed,       ///< the updater could not be started
    };
    struct Result {
        Outcome outcome = Outcome::NoRow;
        /// The saved file could not be created: the "File Error" box comes first.
        bool fileError = false;
        /// The system's error number and text of a failed start or write.
        int errorNumber = 0;
        QString errorText;
    };
    /// "Upgrade now": download (query 2) with `progress` (received, expected), check, write out
    /// and start the updater. A refused download is deleted; nothing is started unless both
    /// checks pass. Throws session::ServerError for connection and query failures.
    Result upgrade(const ReleaseOffer& offer,
                   const std::function<void(qint64 received, qint64 expected)>& progress);

    /// The running client's executable.
    const QString& executablePath() const { return m_target.executablePath; }
    /// The saved download and the updater's path beside the executable.
    QString downloadPath() const;
    QString updaterPath() const;
    /// The updater's arguments: executable path, "Lumbrel", process id.
    QStringList updaterArguments() const;

private:
    UpdateConnection& m_conn;
    UpgradeTarget m_target;
};

} // namespace qd::upgrade

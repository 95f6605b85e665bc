/*
 * Creates the key pair that signs client releases and adds signed releases to the store's
 * Lumbrel_Applications table. publish does its checking, reading, digesting and signing before it
 * opens the database, then runs the duplicate check, the numbering and the insert in one write
 * transaction, so a failure there leaves the table as it was. Errors travel through fail, which
 * fills the caller's text and returns false; in publish that false becomes the 0 that means
 * failure. The secret key file written by makeSigningKey is what readSecretKey later decodes for
 * publicKeyText and publish.
 */
#include "appserver/store/ReleasePublisher.h"

#include "protocol/ReleaseSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <memory>

namespace qd::server {

using protocol::ReleaseSignature;

namespace {

// sqlite3_close refuses to close a connection that still has open statements, so a Stmt must be
// gone before its Db. In publish the Stmt variables are declared after the Db and are therefore
// destroyed first.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Returns false in every case, so a caller can report and leave in one statement. The error
// pointer may be null when the caller does not want the text.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Gives a null Stmt when the SQL does not compile, for instance because a table or column is
// missing.
Stmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        return nullptr;
    return Stmt(s);
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    Stmt s = prepare(db, "SELECT name FROM pragma_table_info(?1)");
    if (!s)
        return false;
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        if (name && qstricmp(name, column) == 0)
            return true;
    }
    return false;
}

// An empty result is the failure signal. The trim removes the newline that makeSigningKey appends.
// The base64 decoder skips characters it does not know instead of failing, so the exact length
// check is what turns away a file of another kind.
QByteArray readSecretKey(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        fail(error,
             QStringLiteral("cannot read the signing key %1: %2").arg(path, f.errorString()));
        return {};
    }
    const QByteArray key = QByteArray::fromBase64(f.read(1024).trimmed());
    if (key.size() != ReleaseSignature::kSecretKeyBytes) {
        fail(error, QStringLiteral("%1 is not a signing key made by make-signing-key").arg(path));
        return {};
    }
    return key;
}

} // namespace

// Both existence checks come before a key is made, so a refusal leaves the two files untouched.
// The secret key is written first, and the public key follows only when that has succeeded.
bool ReleasePublisher::makeSigningKey(const QString& secretKeyPath, const QString& publicKeyPath,
                                      bool replacePublicKey, QString* error) {
    if (QFileInfo::exists(secretKeyPath))
        return fail(error, QStringLiteral("%1 exists already; a signing key is never "
                                          "overwritten")
                               .arg(secretKeyPath));
    // Clients accept only releases signed with the key whose public half they were given: a new
    // pair locks every installed client out of upgrades until it gets the new deployment file.
    if (!replacePublicKey && QFileInfo::exists(publicKeyPath))
        return fail(error, QStringLiteral("%1 exists already: clients trust that public key and "
                                          "would refuse releases signed with a new one. Nothing "
                                          "was written. Give --replace-public-key to replace it "
                                          "(then hand clients the new client-deployment.ini).")
                               .arg(publicKeyPath));
    QByteArray pk, sk;
    if (!ReleaseSignature::makeKeyPair(&pk, &sk))
        return fail(error, QStringLiteral("the crypto library could not start"));
    {
        QFile f(secretKeyPath);
        // NewOnly: never through a file (or link) someone placed there in the meantime.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(error,
                        QStringLiteral("cannot create %1: %2").arg(secretKeyPath, f.errorString()));
        // The permissions are narrowed while the file is still empty, before the secret goes in.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(sk.toBase64() + '\n') < 0 || !f.flush())
            return fail(error, QStringLiteral("cannot write %1").arg(secretKeyPath));
    }
    // QSaveFile writes to a temporary file and renames it on commit, so an existing public key is
    // replaced whole or stays as it was.
    QSaveFile pub(publicKeyPath);
    if (!pub.open(QIODevice::WriteOnly) || pub.write(pk.toBase64() + '\n') < 0 || !pub.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(publicKeyPath));
    return true;
}

// Derives the public half from the secret key, so it works even when the public key file is lost.
QString ReleasePublisher::publicKeyText(const QString& secretKeyPath, QString* error) {
    const QByteArray sk = readSecretKey(secretKeyPath, error);
    if (sk.isEmpty())
        return {};
    return QString::fromLatin1(ReleaseSignature::publicKeyOf(sk).toBase64());
}

// Signing covers the application code and the build number along with the file, so a row's AppCode
// and BuildNo must stay the ones signed here.
int ReleasePublisher::publish(const QString& storePath, const ReleaseInput& in, QString* error) {
    if (in.buildNo < 0)
        return fail(error, QStringLiteral("the build number must not be negative"));
    if (in.versionText.trimmed().isEmpty())
        return fail(error, QStringLiteral("the version text is empty"));
    const QByteArray sk = readSecretKey(in.signingKeyPath, error);
    if (sk.isEmpty())
        return 0;
    QFile exe(in.executablePath);
    if (!exe.open(QIODevice::ReadOnly))
        return fail(error,
                    QStringLiteral("cannot read %1: %2").arg(in.executablePath, exe.errorString()));
    const QByteArray bytes = exe.readAll();
    if (bytes.isEmpty())
        return fail(error, QStringLiteral("%1 is empty").arg(in.executablePath));
    // readAll left the position at the end; without the rewinds the digest and the signature would
    // start there and not at the first byte.
    exe.seek(0);
    const QString md5 = ReleaseSignature::md5Hex(exe);
    exe.seek(0);
    const QByteArray signature = ReleaseSignature::sign(exe, in.appCode, in.buildNo, sk);
    if (md5.size() != 32 || signature.isEmpty())
        return fail(error, QStringLiteral("cannot digest or sign %1").arg(in.executablePath));

    if (!QFileInfo(storePath).isFile())
        return fail(error, QStringLiteral("there is no store at %1: start the server once to "
                                          "create it")
                               .arg(storePath));
    // SQLite can hand back a connection even when opening fails. It goes into Db before rc is
    // checked, so the error path closes it too, after its message has been copied.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(storePath).constData(), &raw,
                                   SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK)
        return fail(error, QStringLiteral("cannot open %1: %2")
                               .arg(storePath, QString::fromUtf8(sqlite3_errmsg(raw))));
    // The running server may be reading; wait for it rather than fail.
    sqlite3_busy_timeout(db.get(), 10000);
    // Reads the connection's latest error, so it must run before rollback: the ROLLBACK is a
    // statement of its own and would replace the message. That is why the failure paths below keep
    // r, roll back and then return.
    auto dbError = [&](const QString& what) {
        fail(error,
             QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db.get()))));
        return 0;
    };
    // IMMEDIATE takes the write lock at once, so no other writer can add the same build or take
    // the same ItemId between the checks and the insert.
    if (sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return dbError(QStringLiteral("cannot start a transaction"));
    auto rollback = [&] { sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr); };
    // The column is added inside the transaction, so a later rollback, even for a duplicate build,
    // takes it away again.
    if (!hasColumn(db.get(), "Lumbrel_Applications", "Signature") &&
        sqlite3_exec(db.get(), "ALTER TABLE Lumbrel_Applications ADD COLUMN Signature BLOB",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int r = dbError(QStringLiteral("cannot add the signature column"));
        rollback();
        return r;
    }
    // Prepared after the ALTER TABLE, because the insert names the Signature column and would not
    // compile without it.
    Stmt dup =
        prepare(db.get(), "SELECT 1 FROM Lumbrel_Applications WHERE AppCode = ?1 AND BuildNo = ?2");
    Stmt next = prepare(db.get(), "SELECT COALESCE(MAX(ItemId), 0) + 1 FROM Lumbrel_Applications");
    Stmt ins =
        prepare(db.get(), "INSERT INTO Lumbrel_Applications (ItemId, AppCode, BuildNo, VersionStr, "
                          "ReleaseDate, ReleaseText, Executable, MD5Code, Signature) VALUES "
                          "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!dup || !next || !ins) {
        const int r = dbError(QStringLiteral("the release table is not usable"));
        rollback();
        return r;
    }
    sqlite3_bind_int(dup.get(), 1, in.appCode);
    sqlite3_bind_int(dup.get(), 2, in.buildNo);
    if (sqlite3_step(dup.get()) == SQLITE_ROW) {
        rollback();
        return fail(error, QStringLiteral("build %1 of application %2 is published already")
                               .arg(in.buildNo)
                               .arg(in.appCode));
    }
    if (sqlite3_step(next.get()) != SQLITE_ROW) {
        const int r = dbError(QStringLiteral("cannot number the release"));
        rollback();
        return r;
    }
    // Numbers run across all applications: with a highest ItemId of 7 the release gets 8, and an
    // empty table starts at 1, which keeps 0 free for failure.
    const int itemId = sqlite3_column_int(next.get(), 0);
    // These arrays are bound as SQLITE_STATIC, which makes no copy, so they must live until the
    // insert has been stepped. A release date of 5 March 2024 becomes "2024-03-05 00:00:00", the
    // store's form for dates.
    const QByteArray version = in.versionText.toUtf8(), notes = in.notes.toUtf8(),
                     date = in.releaseDate.toString(Qt::ISODate).toLatin1() + " 00:00:00",
                     digest = md5.toLatin1();
    sqlite3_bind_int(ins.get(), 1, itemId);
    sqlite3_bind_int(ins.get(), 2, in.appCode);
    sqlite3_bind_int(ins.get(), 3, in.buildNo);
    sqlite3_bind_text(ins.get(), 4, version.constData(), int(version.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 5, date.constData(), int(date.size()), SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 6, notes.constData(), int(notes.size()), SQLITE_STATIC);
    sqlite3_bind_blob64(ins.get(), 7, bytes.constData(), sqlite3_uint64(bytes.size()),
                        SQLITE_STATIC);
    sqlite3_bind_text(ins.get(), 8, digest.constData(), int(digest.size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins.get(), 9, signature.constData(), int(signature.size()), SQLITE_STATIC);
    if (sqlite3_step(ins.get()) != SQLITE_DONE) {
        const int r = dbError(QStringLiteral("cannot insert the release"));
        rollback();
        return r;
    }
    if (sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int r = dbError(QStringLiteral("cannot commit the release"));
        rollback();
        return r;
    }
    return itemId;
}

} // namespace qd::server

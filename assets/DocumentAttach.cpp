/*
 * Prepares the file's bytes or its path once, then inserts one row per asset and stops at the
 * first server error. A file that cannot be read ends the call before any row is written. There is
 * no rollback here, so the stored count tells the caller how many assets at the front of the list
 * already have their row.
 */
#include "assets/DocumentAttach.h"

#include "session/ServerConnection.h"
#include "session/ServerError.h"

#include <QFile>
#include <QFileInfo>

namespace qd::assets {

using protocol::FieldType;
using protocol::Param;

DocumentAttach::Result DocumentAttach::attach(session::ServerConnection& reportStore,
                                              const QList<Asset>& assets, const QString& path,
                                              const QString& description, bool inDatabase) {
    Result result;
    QByteArray content;
    if (inDatabase) {
        // Read once: every row's parameter shares these bytes.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        // Catches both a failed open and a read that broke off, so partial content is not stored.
        if (!file.isOpen() || file.error() != QFileDevice::NoError) {
            result.error = file.errorString() + QStringLiteral("\n") + path;
            return result;
        }
        // Reading an empty file can give a null array; this keeps it an empty document, distinct
        // from the Null bound for a link.
        if (content.isNull())
            content = QByteArray("");
    }
    const QString unc =
        inDatabase ? QFileInfo(path).fileName() : QFileInfo(path).absoluteFilePath();
    for (const Asset& a : assets) {
        const QList<Param> params{Param::text(QStringLiteral("ItemId"), a.itemNumber),
                                  Param::text(QStringLiteral("PolicyNo"), a.policyNo),
                                  Param::text(QStringLiteral("Description"), description),
                                  Param::integer(QStringLiteral("LinkNotBlob"), inDatabase ? 0 : 1),
                                  Param::text(QStringLiteral("UNC"), unc),
                                  inDatabase
                                      ? Param::binary(QStringLiteral("BinaryDoc"), content)
                                      : Param::null(QStringLiteral("BinaryDoc"), FieldType::Binary),
                                  Param::integer(QStringLiteral("AssetId"), a.assetId)};
        try {
            reportStore.execute(QLatin1String(kInsertSql), params);
        } catch (const session::ServerError& e) {
            result.error = e.text();
            return result;
        }
        ++result.stored;
    }
    return result;
}

} // namespace qd::assets

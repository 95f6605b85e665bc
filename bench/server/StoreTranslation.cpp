/*
 * Turns client SQL into the store's dialect through one shared translator, built on the first
 * call.
 */
#include "bench/server/StoreTranslation.h"

#include "appserver/store/StoreDialect.h"

namespace qd::bench {

const server::SqlTranslator& storeTranslator() {
    static const server::SqlTranslator instance(server::StoreDialect::info());
    return instance;
}

QString translatedForStore(const QString& clientSql) {
    // Kept in a variable so the bytes outlive the pointer and length given to translate().
    const QByteArray utf8 = clientSql.toUtf8();
    const server::Translation t =
        storeTranslator().translate({utf8.constData(), size_t(utf8.size())});
    return t.ok ? QString::fromStdString(t.sql)
                : QStringLiteral("-- translation failed: ") + QString::fromStdString(t.error);
}

} // namespace qd::bench

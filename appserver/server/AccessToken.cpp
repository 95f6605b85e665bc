/*
 * Derives the shared token and tests requests against it. methodNeedsAccessToken tells which
 * methods are guarded, and checkAccessToken returns either nothing, meaning go on, or the failure
 * to send back.
 */
#include "appserver/server/AccessToken.h"

#include <QCryptographicHash>

#include <openssl/crypto.h>

namespace qd::server {

QString accessTokenFor(const QString& tokenText) {
    return QString::fromLatin1(
        QCryptographicHash::hash(tokenText.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool methodNeedsAccessToken(const QString& method) {
    return method.startsWith(QLatin1String("AstaDataModule.TXB_"), Qt::CaseInsensitive);
}

std::optional<protocol::Response> checkAccessToken(const protocol::Request& request,
                                                   const QString& expectedToken) {
    const protocol::Param* token = nullptr;
    // The loop runs to the end, so when the name occurs twice the last one counts.
    for (const protocol::Param& p : request.params)
        if (p.name.compare(QLatin1String("Token"), Qt::CaseInsensitive) == 0)
            token = &p;
    if (!token || token->value.isNull() || token->type != protocol::FieldType::Text)
        return protocol::Response::failure(
            QStringLiteral("token"), QStringLiteral("This operation needs the access token."));
    const QByteArray given = token->value.toString().toLower().toLatin1();
    const QByteArray expected = expectedToken.toLower().toLatin1();
    // CRYPTO_memcmp reads the given number of bytes from both sides, so the sizes must be equal
    // first; the || keeps it from running on a shorter token.
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
        return protocol::Response::failure(QStringLiteral("token"),
                                           QStringLiteral("The access token is not valid."));
    return std::nullopt;
}

} // namespace qd::server

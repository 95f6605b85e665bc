/*
 * Looks up a named input in the request's list, checks its type and returns its value or a
 * default. A required getter first rules out a missing or null input, then leaves the type check
 * to its optional counterpart. A failed read does not stop the caller: the first message stays in
 * m_error, so a method can read its inputs in a row and test ok() once before it uses them.
 */
#include "appserver/server/MethodParams.h"

#include <cmath>

namespace qd::server {

using protocol::FieldType;

// The pointer leads into the caller's list and is valid only as long as that list. Of two
// parameters with the same name the first one counts.
const protocol::Param* MethodParams::find(const QString& name) const {
    for (const protocol::Param& p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

void MethodParams::fail(const QString& why) {
    if (m_error.isEmpty())
        m_error = why;
}

protocol::Response MethodParams::failure() const {
    return protocol::Response::failure(QStringLiteral("params"), m_error);
}

qint64 MethodParams::integerOr(const QString& name, qint64 def) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull())
        return def;
    switch (p->type) {
    case FieldType::Integer:
        return p->value.toLongLong();
    case FieldType::Boolean:
        return p->value.toBool() ? 1 : 0;
    case FieldType::Float: {
        const double v = p->value.toDouble();
        // The bound stays below 2^53 (about 9.007e15), up to which a double holds whole numbers
        // exactly, so the cast loses nothing: 3.0 gives 3, while 3.5, NaN and 1e16 are refused.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
            return qint64(v);
        break;
    }
    default:
        break;
    }
    fail(QStringLiteral("parameter \"%1\" must be an integer").arg(name));
    return def;
}

QString MethodParams::textOr(const QString& name, const QString& def) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull())
        return def;
    if (p->type == FieldType::Text)
        return p->value.toString();
    fail(QStringLiteral("parameter \"%1\" must be text").arg(name));
    return def;
}

QByteArray MethodParams::binaryOr(const QString& name, const QByteArray& def) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull())
        return def;
    if (p->type == FieldType::Binary)
        return p->value.toByteArray();
    fail(QStringLiteral("parameter \"%1\" must be binary").arg(name));
    return def;
}

qint64 MethodParams::integer(const QString& name) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull()) {
        fail(QStringLiteral("parameter \"%1\" is missing").arg(name));
        return 0;
    }
    return integerOr(name, 0);
}

QString MethodParams::text(const QString& name) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull()) {
        fail(QStringLiteral("parameter \"%1\" is missing").arg(name));
        return {};
    }
    return textOr(name, {});
}

QByteArray MethodParams::binary(const QString& name) {
    const protocol::Param* p = find(name);
    if (!p || p->value.isNull()) {
        fail(QStringLiteral("parameter \"%1\" is missing").arg(name));
        return {};
    }
    return binaryOr(name, {});
}

} // namespace qd::server

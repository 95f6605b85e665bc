#pragma once
// Typed reading of a method's input parameters, with one readable error for the first problem.

#include "protocol/Wire.h"

#include <QByteArray>
#include <QString>

namespace qd::server {

/// Reads named inputs (names compared without case). A missing parameter, a null where a value is
/// required or a value of the wrong type records an error; the getters then return a default.
/// Integers are also accepted from Float values that are whole numbers and from Boolean.
class MethodParams {
public:
    explicit MethodParams(const QList<protocol::Param>& params)
        : m_params(params) {}

    /// Required values.
    qint64 integer(const QString& name);
    QString text(const QString& name);
    QByteArray binary(const QString& name);

    /// Optional values: the default when missing or null (a wrong type is still an error).
    qint64 integerOr(const QString& name, qint64 def);
    QString textOr(const QString& name, const QString& def);
    QByteArray binaryOr(const QString& name, const QByteArray& def);

    /// True while every read so far succeeded.
    bool ok() const { return m_error.isEmpty(); }
    /// The first problem, e.g. "parameter \"uid\" is missing".
    const QString& error() const { return m_error; }
    /// The error as an answer with code "params".
    protocol::Response failure() const;

private:
    const protocol::Param* find(const QString& name) const;
    void fail(const QString& why);

    const QList<protocol::Param>& m_params;
    QString m_error;
};

} // namespace qd::server

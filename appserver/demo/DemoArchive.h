#pragma once
// A small ZIP archive built in memory, for the demo documents attached to assets.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace qd::server {

class DemoArchive {
public:
    /// A ZIP archive holding the given (file name, content) entries, deflated; empty with
    /// *error when the archive cannot be built.
    static QByteArray build(const QList<QPair<QString, QByteArray>>& entries, QString* error);
};

} // namespace qd::server

/*
 * Sends one Login call and reduces its answer to a user id, checking the number of rows first.
 */
#include "tests/support/DemoLogin.h"

#include "protocol/Wire.h"

namespace qd::test {

int demoLogin(session::DataModule& data, const QString& account) {
    using protocol::Param;
    const protocol::Response r = data.NonTransactConnect().callMethod(
        QStringLiteral("Login"), {Param::text(QStringLiteral("Name"), account),
                                  Param::text(QStringLiteral("Pass"), account + "-demo")});
    // rows[0] is read only past this check; no rows and two rows both give 0.
    if (r.rows.size() != 1)
        return 0;
    return r.rows[0].value(r.columnIndex(QStringLiteral("UID"))).toInt();
}

} // namespace qd::test

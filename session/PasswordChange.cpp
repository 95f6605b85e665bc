/*
 * Splits a password change into a local comparison of the entries and the server call. Neither
 * step calls the other: the caller runs checkEntries() first and goes on to change() when it gives
 * Ok.
 */
#include "session/PasswordChange.h"

#include "session/ServerConnection.h"

#include <QLocale>

namespace qd::session {

using protocol::Param;

PasswordChange::Entry PasswordChange::checkEntries(const QString& typedOld,
                                                   const QString& loginPassword,
                                                   const QString& newPassword1,
                                                   const QString& newPassword2) {
    const QLocale locale;
    // Both sides are upper-cased by the same default locale, so "Secret" matches "SECRET". The
    // locale decides which letters pair up; in Turkish, "i" and "I" do not.
    if (locale.toUpper(typedOld) != locale.toUpper(loginPassword))
        return Entry::OldMismatch;
    // Letter case counts here: "Abc" and "abc" are a mismatch.
    if (newPassword1 != newPassword2)
        return Entry::NewMismatch;
    return Entry::Ok;
}

PasswordChange::Result PasswordChange::change(ServerConnection& reportStore, int userId,
                                              const QString& oldPassword,
                                              const QString& newPassword) {
    const protocol::Response answer = reportStore.callMethod(
        QStringLiteral("ChangePassword"), {Param::integer(QStringLiteral("uid"), userId),
                                           Param::text(QStringLiteral("oldPass"), oldPassword),
                                           Param::text(QStringLiteral("newPass"), newPassword)});
    Result result;
    result.success = answer.outputValue(QStringLiteral("Success")).toBool();
    // The text is read only on a refusal, so errorString stays empty after a success.
    if (!result.success)
        result.errorString = answer.outputValue(QStringLiteral("ErrorString")).toString();
    return result;
}

} // namespace qd::session

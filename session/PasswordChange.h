#pragma once
// The rules of the password dialog and its server call, without the dialog.

#include <QString>

namespace qd::session {

class ServerConnection;

class PasswordChange {
public:
    /// What the dialog's own checks decide before anything is sent.
    enum class Entry { Ok, OldMismatch, NewMismatch };

    static constexpr const char* kForcedText =
        "Your password has expired, please select a new password to continue.";
    static constexpr const char* kVoluntaryText = "Please select a new password.";
    static constexpr const char* kOldMismatch = "Old password does not match, please re-enter.";
    static constexpr const char* kNewMismatch = "The new passwords do not match, please re-enter.";
    static constexpr const char* kEntryCaption = "Entry Error";
    static constexpr const char* kChangeCaption = "Change Error";

    /// The typed old password must equal the login password without regard to letter case (in
    /// the user's locale); the two new entries must be exactly equal. The old password is
    /// checked first.
    static Entry checkEntries(const QString& typedOld, const QString& loginPassword,
                              const QString& newPassword1, const QString& newPassword2);

    /// The server's answer to "ChangePassword".
    struct Result {
        bool success = false;
        QString errorString; ///< the server's refusal text when success is false
    };
    /// Calls "ChangePassword" (uid, oldPass, newPass) on the report store. Throws ServerError
    /// when the call itself fails; a refusal is a Result with success false.
    static Result change(ServerConnection& reportStore, int userId, const QString& oldPassword,
                         const QString& newPassword);
};

} // namespace qd::session

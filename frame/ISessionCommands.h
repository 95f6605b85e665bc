#pragma once
// The ribbon's commands as the login, the policy selection and the report views use them.

#include <QString>

class QAction;

namespace qd::frame {

class ISessionCommands {
public:
    virtual ~ISessionCommands() = default;

    /// The ribbon command with this caption (null when unknown).
    virtual QAction* Command(const QString& caption) const = 0;
    /// Shows the ribbon as a session starts: "Batch Email" when mail goes through the local
    /// mail program, "Switch Policy" for the accounts that may switch.
    virtual void ShowSessionCommands() = 0;
    /// The manual proxy dialog; on OK the data module re-reads the proxy settings.
    virtual void ShowProxySettings() = 0;
};

} // namespace qd::frame

#pragma once
// The main window's show panel caption, status bar and busy state, for the screens that load,
// print or save reports.

#include <QString>

namespace qd::frame {

class IWindowStatus {
public:
    virtual ~IWindowStatus() = default;

    /// The caption of the content panel ("Loading Report"; "" hides it).
    virtual void SetPanelCaption(const QString& caption) = 0;
    /// The text of one status-bar panel (0: messages, 2: connection).
    virtual void SetStatusText(int panel, const QString& text) = 0;
    /// The progress percentage of the status bar (0..100), repainted at once.
    virtual void SetProgress(int percent) = 0;
    /// A report is being loaded, printed or saved: commands wait.
    virtual bool Busy() const = 0;
    virtual void SetBusy(bool busy) = 0;
};

} // namespace qd::frame

#pragma once
// The main window's content panel as the screens see it: the docked views by kind.

#include "frame/ViewKind.h"

class QWidget;

namespace qd::frame {

class IViewDock {
public:
    virtual ~IViewDock() = default;

    /// The screen on show in the content panel, or null.
    virtual QWidget* CurrentView() const = 0;
    /// The screen in the slot of `kind`, or null.
    virtual QWidget* View(ViewKind kind) const = 0;
    /// The screen in the slot of `kind`; when there is none it is created and docked hidden.
    virtual QWidget* EnsureView(ViewKind kind) = 0;
    /// Docks `view` into the content panel in the slot of `kind` (the window owns it from then
    /// on); with `makeCurrent` it becomes the current view and shows.
    virtual void DockView(ViewKind kind, QWidget* view, bool makeCurrent = true) = 0;
    /// Hides the current view (kept kinds stay in their slot, the others are destroyed).
    virtual void HideCurrentView() = 0;
    /// Destroys the screen in the slot of `kind` (if any).
    virtual void DiscardView(ViewKind kind) = 0;
    /// The views a change of policy makes stale are destroyed; the current one reloads.
    virtual void ResetViewsAfterPolicyChange() = 0;
    /// Destroys the alerts and the locations view (their rows depend on saved annotations).
    virtual void DiscardAlertsAndLocations() = 0;
};

} // namespace qd::frame

#pragma once
// What the update sequence needs from its window: the three step rows, the countdown bar, the
// message boxes and the folder question. The window implements it; tests record and answer.

#include <QString>

namespace qd::upgrader {

class UpgraderUi {
public:
    enum class StepState { InProgress = 0, Done = 1, Failed = 2 };
    enum class Icon { Information, Error, Question };

    virtual ~UpgraderUi() = default;

    /// The window caption ("KVD Program Updater"), the title of the sequence's own boxes.
    virtual QString caption() const = 0;
    /// Step rows 0..2: label text and icon.
    virtual void setStepText(int step, const QString& text) = 0;
    virtual void setStepState(int step, StepState state) = 0;
    /// The countdown bar's position (0..60); called on the user-interface thread.
    virtual void setCountdown(int seconds) = 0;
    /// A message box with one OK button.
    virtual void message(Icon icon, const QString& caption, const QString& text) = 0;
    /// A Yes/No question; true for Yes.
    virtual bool ask(const QString& caption, const QString& text) = 0;
    /// The folder to save the updates to; empty when the user cancelled.
    virtual QString chooseSaveFolder() = 0;
    /// Lets the window handle its events for up to `ms` milliseconds (0: what is pending).
    virtual void pause(int ms) = 0;
};

} // namespace qd::upgrader

#pragma once
// The print titles of the list windows and which print and batch messages each window answers.

#include <QString>

namespace qd::lists {

class PrintTitles {
public:
    /// The list windows that share the print and batch behaviour.
    enum class Window { Recent, Search, History, Alerts };

    /// The printer's title and the print link's document caption.
    static QString printerTitle() { return QStringLiteral("q-docket"); }
    static QString documentCaption() { return QStringLiteral("New Report"); }

    /// Recent list: mode label + " received in the last " + day label + " days".
    static QString recent(const QString& modeLabel, const QString& dayLabel);
    /// Search window: its banner text as shown.
    static QString search(const QString& banner) { return banner; }
    /// Alerts window: the caption of the grid level on show.
    static QString alerts(const QString& levelCaption) { return levelCaption; }

    /// False for the item history, which prints under the title it has.
    static bool setsTitle(Window w) { return w != Window::History; }
    /// False for the alerts window, which prints without the print dialog.
    static bool printShowsDialog(Window w) { return w != Window::Alerts; }
    /// False for the item history, which ignores the batch-save message.
    static bool answersBatchSave(Window w) { return w != Window::History; }
};

} // namespace qd::lists

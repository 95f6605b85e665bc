#pragma once
// Every message box and file dialog of the client goes through Dialogs, so that tests can answer
// them without a person: queue the next answers (a button, a file name) and afterwards read the
// record of every box shown (text, caption, icon, buttons, answer).
//
// Test mode is off in the program; a test program's entry turns it on with setTestMode(true)
// (nothing the user sets, such as an environment variable, can). In test mode nothing modal is
// ever shown:
// - a box answers with the next queued button; a box that offers only one button (information,
//   warning, error) answers with that button when nothing is queued;
// - a question or a file dialog without a queued answer is a test fault: the unanswered handler
//   runs (by default it aborts the process with a message naming the box) and the box answers
//   Cancel / No / "" so that the program does not block.
// Use from the user-interface thread only.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace qd::platform {

class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Kind { Message, OpenFile, SaveFile, Directory };

    /// What was shown, in the order shown.
    struct Record {
        Kind kind = Kind::Message;
        QString text;    ///< message text; for file dialogs the start folder or file name
        QString caption; ///< window title
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString filter; ///< file dialogs: the name filter
        QMessageBox::StandardButton answer = QMessageBox::NoButton; ///< message boxes
        QString fileName;    ///< file dialogs: the chosen name ("" = cancelled)
        QString acceptLabel; ///< open-file dialogs: the OK button's label when one was given
    };

    /// An information box with an OK button.
    static void information(QWidget* parent, const QString& text, const QString& caption);
    /// A warning box with an OK button.
    static void warning(QWidget* parent, const QString& text, const QString& caption);
    /// An error box (critical icon) with an OK button.
    static void error(QWidget* parent, const QString& text, const QString& caption);
    /// A question; returns the button pressed (Escape / close gives No when offered, else the
    /// Cancel-like button).
    static QMessageBox::StandardButton
    question(QWidget* parent, const QString& text, const QString& caption,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    /// Any box: icon, buttons and default button as given; returns the button pressed.
    static QMessageBox::StandardButton message(QWidget* parent, Icon icon, const QString& text,
                                               const QString& caption,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton);

    /// The open-file dialog; "" when cancelled. filter uses Qt's form ("PDF files (*.pdf)").
    /// acceptLabel, when given, names the OK button ("Attach File"); the file must exist.
    static QString openFileName(QWidget* parent, const QString& caption,
                                const QString& startPath = {}, const QString& filter = {},
                                QString* selectedFilter = nullptr, const QString& acceptLabel = {});
    /// The save-file dialog (it asks before replacing a file); "" when cancelled.
    static QString saveFileName(QWidget* parent, const QString& caption,
                                const QString& startPath = {}, const QString& filter = {},
                                QString* selectedFilter = nullptr);
    /// The folder chooser; "" when cancelled.
    static QString existingDirectory(QWidget* parent, const QString& caption,
                                     const QString& startPath = {});

    // --- Test hooks -----------------------------------------------------------------------
    /// True in test mode (see above).
    static bool testMode();
    static void setTestMode(bool on);
    /// Queues the answer of the next message box.
    static void queueAnswer(QMessageBox::StandardButton button);
    /// Queues the answer of the next file dialog ("" = cancel). In test mode, selectedFilter
    /// (when given) is set to the first filter entry.
    static void queueFileName(const QString& fileName);
    /// Every box and dialog shown in test mode since the last reset.
    static QList<Record> records();
    /// The texts of the message boxes shown since the last clear (handy in assertions).
    static QStringList messageTexts();
    /// Forgets the records and any answers still queued; restores the default unanswered
    /// handler.
    static void reset();
    /// Number of queued answers not used yet (buttons + file names).
    static int pendingAnswers();
    /// Replaces what happens when a test-mode box has no queued answer (e.g. a GoogleTest
    /// failure instead of an abort). An empty function restores the default.
    static void setUnansweredHandler(std::function<void(const Record&)> handler);
};

} // namespace qd::platform

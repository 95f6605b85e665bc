/*
 * Routes message boxes through message() and file choosers through fileDialog(), which either show
 * a Qt dialog or, in test mode, take the answer from a queue. One process-wide state holds the
 * mode, the queues, the records and the handler for missing answers, so leftovers from one test
 * reach the next unless reset() runs in between. Answers must be queued before the call that uses
 * them. Records are kept in test mode only.
 */
#include "platform/Dialogs.h"

#include <QFileDialog>
#include <QQueue>

#include <cstdio>
#include <cstdlib>

namespace qd::platform {

namespace {

// Buttons and file names wait in separate first-in, first-out queues, so their order relative to
// each other is not kept.
struct State {
    bool testMode = false; // only a test program's entry turns it on
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileNames;
    QList<Dialogs::Record> records;
    std::function<void(const Dialogs::Record&)> unanswered;
};

State& state() {
    static State s;
    return s;
}

const char* kindName(Dialogs::Kind k) {
    switch (k) {
    case Dialogs::Kind::Message:
        return "message box";
    case Dialogs::Kind::OpenFile:
        return "open-file dialog";
    case Dialogs::Kind::SaveFile:
        return "save-file dialog";
    case Dialogs::Kind::Directory:
        return "folder dialog";
    }
    return "dialog";
}

// Calls the handler if one is set; otherwise prints the box and aborts. A handler may return, so
// both callers go on to give a refusal as their answer.
void reportUnanswered(const Dialogs::Record& r) {
    if (state().unanswered) {
        state().unanswered(r);
        return;
    }
    std::fprintf(stderr,
                 "Dialogs: %s \"%s\" (caption \"%s\") shown in a test without a queued "
                 "answer\n",
                 kindName(r.kind), qPrintable(r.text), qPrintable(r.caption));
    // abort() need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

QMessageBox::Icon toQt(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The button that stands for "not answered": what Escape would give.
QMessageBox::StandardButton refusal(QMessageBox::StandardButtons buttons) {
    // The order matters, as the first button offered wins: Yes, No and Cancel give Cancel, while
    // Yes and No give No. A set with none of these, such as Yes and Retry, gives NoButton.
    for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close,
                   QMessageBox::Ignore, QMessageBox::Ok})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::NoButton;
}

int buttonCount(QMessageBox::StandardButtons buttons) {
    int n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per button: Yes with No is
    // 0x14000, then 0x10000, then 0, which counts 2.
    for (unsigned v = buttons.toInt(); v != 0; v &= v - 1)
        ++n;
    return n;
}

// Common path of the three file choosers; an empty result means cancelled in both modes.
QString fileDialog(Dialogs::Kind kind, QWidget* parent, const QString& caption,
                   const QString& startPath, const QString& filter, QString* selectedFilter,
                   const QString& acceptLabel = {}) {
    Dialogs::Record r;
    r.kind = kind;
    r.text = startPath;
    r.caption = caption;
    r.filter = filter;
    r.acceptLabel = acceptLabel;
    if (Dialogs::testMode()) {
        auto& s = state();
        if (s.fileNames.isEmpty()) {
            // Recorded before the report, because the default report aborts and a handler may want
            // to read the records.
            s.records.append(r);
            reportUnanswered(r);
            return {};
        }
        r.fileName = s.fileNames.dequeue();
        // Takes the part before the first separator: "PDF files (*.pdf);;All files (*)" gives "PDF
        // files (*.pdf)". This happens even when the queued name is empty.
        if (selectedFilter && !filter.isEmpty())
            *selectedFilter = filter.section(QStringLiteral(";;"), 0, 0);
        s.records.append(r);
        return r.fileName;
    }
    switch (kind) {
    case Dialogs::Kind::OpenFile:
        if (!acceptLabel.isEmpty()) {
            // The static getOpenFileName cannot rename the accept button, so a label needs a
            // dialog object; ExistingFile keeps the rule that the file must exist.
            QFileDialog d(parent, caption, startPath, filter);
            d.setFileMode(QFileDialog::ExistingFile);
            d.setLabelText(QFileDialog::Accept, acceptLabel);
            if (d.exec() == QDialog::Accepted) {
                // value(0) gives an empty string instead of failing if the list is empty.
                r.fileName = d.selectedFiles().value(0);
                if (selectedFilter)
                    *selectedFilter = d.selectedNameFilter();
            }
            break;
        }
        r.fileName =
            QFileDialog::getOpenFileName(parent, caption, startPath, filter, selectedFilter);
        break;
    case Dialogs::Kind::SaveFile:
        r.fileName =
            QFileDialog::getSaveFileName(parent, caption, startPath, filter, selectedFilter);
        break;
    case Dialogs::Kind::Directory:
        r.fileName = QFileDialog::getExistingDirectory(parent, caption, startPath);
        break;
    // No file chooser belongs to this kind, so the name stays empty.
    case Dialogs::Kind::Message:
        break;
    }
    return r.fileName;
}

} // namespace

bool Dialogs::testMode() {
    return state().testMode;
}

void Dialogs::setTestMode(bool on) {
    state().testMode = on;
}

QMessageBox::StandardButton Dialogs::message(QWidget* parent, Icon icon, const QString& text,
                                             const QString& caption,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    // Done first so that the record, the button count and the box itself agree on a single OK.
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;
    Record r;
    r.kind = Kind::Message;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    auto& s = state();
    if (testMode()) {
        // A queued answer comes first even for a box with one button, so an information box also
        // uses one up. It is not compared with the buttons offered.
        if (!s.answers.isEmpty()) {
            r.answer = s.answers.dequeue();
        } else if (buttonCount(buttons) == 1) {
            // With a single bit set, the flags value is itself that button.
            r.answer = static_cast<QMessageBox::StandardButton>(buttons.toInt());
        } else {
            r.answer = refusal(buttons);
            s.records.append(r);
            reportUnanswered(r);
            return r.answer;
        }
        s.records.append(r);
        return r.answer;
    }
    QMessageBox box(toQt(icon), caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Escape and closing the window give the same button that an unanswered box returns in test
    // mode.
    const QMessageBox::StandardButton escape = refusal(buttons);
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    const int result = box.exec();
    r.answer = static_cast<QMessageBox::StandardButton>(result);
    // Callers get a button they offered, or the refusal, which is NoButton when no refusing button
    // was offered.
    if (!buttons.testFlag(r.answer))
        r.answer = escape;
    return r.answer;
}

void Dialogs::information(QWidget* parent, const QString& text, const QString& caption) {
    message(parent, Icon::Information, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void Dialogs::warning(QWidget* parent, const QString& text, const QString& caption) {
    message(parent, Icon::Warning, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

void Dialogs::error(QWidget* parent, const QString& text, const QString& caption) {
    message(parent, Icon::Error, text, caption, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& text,
                                              const QString& caption,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    return message(parent, Icon::Question, text, caption, buttons, defaultButton);
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& startPath,
                              const QString& filter, QString* selectedFilter,
                              const QString& acceptLabel) {
    return fileDialog(Kind::OpenFile, parent, caption, startPath, filter, selectedFilter,
                      acceptLabel);
}

QString Dialogs::saveFileName(QWidget* parent, const QString& caption, const QString& startPath,
                              const QString& filter, QString* selectedFilter) {
    return fileDialog(Kind::SaveFile, parent, caption, startPath, filter, selectedFilter);
}

QString Dialogs::existingDirectory(QWidget* parent, const QString& caption,
                                   const QString& startPath) {
    return fileDialog(Kind::Directory, parent, caption, startPath, {}, nullptr);
}

void Dialogs::queueAnswer(QMessageBox::StandardButton button) {
    state().answers.enqueue(button);
}

void Dialogs::queueFileName(const QString& fileName) {
    state().fileNames.enqueue(fileName);
}

QList<Dialogs::Record> Dialogs::records() {
    return state().records;
}

QStringList Dialogs::messageTexts() {
    QStringList out;
    for (const auto& r : state().records)
        if (r.kind == Kind::Message)
            out << r.text;
    return out;
}

// Test mode itself stays as it was, so a test can call this between cases without turning it on
// again.
void Dialogs::reset() {
    auto& s = state();
    s.answers.clear();
    s.fileNames.clear();
    s.records.clear();
    s.unanswered = nullptr;
}

// A value above zero at the end of a test means some queued answers were not asked for.
int Dialogs::pendingAnswers() {
    return static_cast<int>(state().answers.size() + state().fileNames.size());
}

void Dialogs::setUnansweredHandler(std::function<void(const Record&)> handler) {
    state().unanswered = std::move(handler);
}

} // namespace qd::platform

/*
 * Shows the progress of the update and asks its questions, driven through the UpgraderUi calls of
 * the update sequence. Labels, states and images sit in arrays of three; a step number picks the
 * row, and the value of a state picks the image. Messages and questions go to the callbacks given
 * to setAnswers() when there are any, otherwise to modal boxes. pause() waits by running an event
 * loop, which keeps the window painted and lets queued countdown positions reach the bar.
 */
#include "upgrader/UpdaterWindow.h"

#include "upgrader/CountdownThread.h"
#include "upgrader/SaveFolderDialog.h"
#include "upgrader/UpgradeSequence.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace qd::upgrader {

namespace {

// The three step images: a blue clock-like dot in progress, a green tick, a red cross.
QIcon stepImage(int kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The kinds follow the numeric values of StepState, because setStepState() uses the state as
    // index into the images made here.
    const QColor colour = kind == 0
                              ? QColor(0x1e, 0x6f, 0xd9)
                              : (kind == 1 ? QColor(0x2e, 0x9d, 0x3a) : QColor(0xd0, 0x21, 0x21));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == 0) {
        p.drawLine(QPointF(8, 4), QPointF(8, 8));
        p.drawLine(QPointF(8, 8), QPointF(11, 10));
    } else if (kind == 1) {
        p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}));
    } else {
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }
    return QIcon(pm);
}

} // namespace

UpdaterWindow::UpdaterWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QString::fromLatin1(UpgradeSequence::kCaption));
    // Drawn once and kept, so that a change of state only swaps a pixmap.
    for (int i = 0; i < 3; ++i)
        m_images[size_t(i)] = stepImage(i);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/upgrader/picture.png")));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setMinimumWidth(72);

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->setVerticalSpacing(10);
    // The first and last texts are provisional: the update sequence replaces them with ones that
    // include the application's name.
    const char* initial[] = {"Closing", "Applying program updates", "Restarting"};
    for (int i = 0; i < 3; ++i) {
        m_icon[size_t(i)] = new QLabel(this);
        // The icon labels are empty until a step gets its first state; the fixed size keeps the
        // texts from shifting when the image appears.
        m_icon[size_t(i)]->setFixedSize(16, 16);
        m_text[size_t(i)] = new QLabel(QString::fromLatin1(initial[i]), this);
        m_text[size_t(i)]->setMinimumWidth(260);
        rows->addWidget(m_icon[size_t(i)], i, 0);
        rows->addWidget(m_text[size_t(i)], i, 1);
    }
    // Row 3 is empty and takes the spare height, which keeps the three step rows together at the
    // top.
    rows->setRowStretch(3, 1);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // The range equals the start value of the countdown, so setCountdown() can pass the seconds on
    // unscaled.
    m_bar->setRange(0, CountdownThread::kSeconds);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // A red chunk on every style: the style sheet draws the bar itself.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #a0a0a0; background: "
                                        "#f0f0f0; } QProgressBar::chunk { background: #d02020; "
                                        "}"));

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(rows, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addWidget(m_bar);
    // At least 400 by 150, and larger when the layout needs more room, for example with a larger
    // font.
    setFixedSize(sizeHint().expandedTo(QSize(400, 150)));
}

void UpdaterWindow::setAnswers(std::function<bool(const QString&, const QString&)> answer,
                               std::function<QString()> folder) {
    m_answer = std::move(answer);
    m_folder = std::move(folder);
}

QString UpdaterWindow::caption() const {
    return windowTitle();
}

// A step outside 0 to 2 is ignored, as in setStepState().
void UpdaterWindow::setStepText(int step, const QString& text) {
    if (step >= 0 && step < 3)
        m_text[size_t(step)]->setText(text);
}

void UpdaterWindow::setStepState(int step, StepState state) {
    if (step < 0 || step >= 3)
        return;
    // Recorded beside the pixmap so that stepState() can report it; -1 means that no state was set
    // yet.
    m_state[size_t(step)] = int(state);
    m_icon[size_t(step)]->setPixmap(m_images[size_t(int(state))].pixmap(16, 16));
}

void UpdaterWindow::setCountdown(int seconds) {
    m_bar->setValue(seconds);
}

void UpdaterWindow::message(Icon icon, const QString& caption, const QString& text) {
    if (m_answer) {
        // A message has nothing to decide, so the returned answer is dropped.
        m_answer(caption, text);
        return;
    }
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::Ok, this);
    box.exec();
}

bool UpdaterWindow::ask(const QString& caption, const QString& text) {
    if (m_answer)
        return m_answer(caption, text);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, this);
    // Anything other than Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

QString UpdaterWindow::chooseSaveFolder() {
    if (m_folder)
        return m_folder();
    SaveFolderDialog dialog(this);
    dialog.exec();
    // The result of exec() is not needed here: chosenFolder() looks at it itself and gives an
    // empty string after a cancel.
    return dialog.chosenFolder();
}

void UpdaterWindow::pause(int ms) {
    // Handles what is pending and returns without waiting; the sequence uses this to deliver the
    // last queued countdown positions.
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The window goes on repainting and taking input during the wait, which a plain sleep would
    // prevent.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace qd::upgrader

/*
 * Shows a fixed-size window without buttons around one gauge, which the caller scales through
 * Gauge1() and then advances with Step() from inside its own loop.
 */
#include "viewing/ui/ProgressDialog.h"

#include <QFrame>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace qd::viewing {

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Progress"));
    QFont f = font();
    f.setFamily(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    f.setBold(true);
    setFont(f);
    setFixedSize(317, 76);

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(8, 8, 301, 60);

    m_gauge = new QProgressBar(bevel);
    m_gauge->setGeometry(12, 18, 277, 24);
    m_gauge->setTextVisible(true);
    m_gauge->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid gray; background: white; text-align: center; }"
        "QProgressBar::chunk { background-color: navy; }"));
    m_gauge->setRange(0, 12);
    m_gauge->setValue(0);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Needs the fixed size set above: for 317 x 76 the centre of rect() is (158, 37), the
        // offset taken off here.
        move(area.center() - rect().center());
    }
}

void ProgressDialog::Step(int by) {
    // QProgressBar ignores a value beyond its range, so the cap lets an overshooting step fill the
    // bar: 10 of 12 plus 5 gives 12.
    m_gauge->setValue(qMin(m_gauge->maximum(), m_gauge->value() + by));
    m_gauge->repaint();
}

} // namespace qd::viewing

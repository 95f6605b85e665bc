/*
 * Arranges labels and a painted bar in a status bar and routes texts and percentages to them.
 * Texts are kept by the labels themselves; a percentage passes through MainStatusBar to
 * TProgressPanel, which stores it and paints from the stored value.
 */
#include "shell/MainStatusBar.h"

#include "shell/ProgressPainter.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace qd::shell {

TProgressPanel::TProgressPanel(QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(100);
    setMinimumHeight(fontMetrics().height() + 4);
}

void TProgressPanel::setProgress(int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    // Compares after clamping, so an unchanged bar costs no repaint: at 100, a call with 130
    // becomes 100 and returns here.
    if (clamped == m_progress)
        return;
    // Must be stored before the repaint, which runs paintEvent, the reader of this value, before
    // it returns.
    m_progress = clamped;
    repaint();
}

void TProgressPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ProgressPainter::paint(painter, rect(), m_progress, palette().color(QPalette::Button));
}

MainStatusBar::MainStatusBar(QWidget* parent)
    : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    m_identity = new QLabel(this);
    m_identity->setObjectName(QStringLiteral("IdentityPanel"));
    m_identity->setFrameShape(QFrame::StyledPanel);
    m_identity->setVisible(false);
    m_panel0 = new QLabel(this);
    m_panel0->setFixedWidth(210);
    m_panel0->setFrameShape(QFrame::StyledPanel);
    m_progress = new TProgressPanel(this);
    m_panel2 = new QLabel(this);
    m_panel2->setMinimumWidth(50);
    m_panel2->setFrameShape(QFrame::StyledPanel);
    addWidget(m_identity);
    addWidget(m_panel0);
    addWidget(m_progress);
    addWidget(m_panel2, 1);
}

void MainStatusBar::setPanelText(int panel, const QString& text) {
    // Index 1 is the progress bar, which has no text, so it gives null like an unknown index.
    QLabel* label = panel == 0 ? m_panel0 : panel == 2 ? m_panel2 : nullptr;
    if (!label)
        return;
    label->setText(text);
    label->repaint();
}

QString MainStatusBar::panelText(int panel) const {
    if (panel == 0)
        return m_panel0->text();
    if (panel == 2)
        return m_panel2->text();
    return QString();
}

void MainStatusBar::setIdentityText(const QString& text) {
    m_identity->setText(text);
    m_identity->setToolTip(text);
    // Empty text hides the label, so no empty frame stays in front of the other panels.
    m_identity->setVisible(!text.isEmpty());
}

QString MainStatusBar::identityText() const {
    return m_identity->text();
}

int MainStatusBar::progress() const {
    return m_progress->progress();
}

void MainStatusBar::setProgress(int percent) {
    m_progress->setProgress(percent);
}

} // namespace qd::shell

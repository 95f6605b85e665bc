/*
 * Paints a centred caption over the filled background and announces each resize through resized().
 */
#include "shell/TShowPanel.h"

#include <QPainter>
#include <QResizeEvent>

namespace qd::shell {

TShowPanel::TShowPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ShowPanel"));
    setAutoFillBackground(true);
}

void TShowPanel::setCaption(const QString& caption) {
    m_caption = caption;
    // Only schedules a repaint; paintEvent() reads the stored caption when it runs.
    update();
}

void TShowPanel::paintEvent(QPaintEvent*) {
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

void TShowPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Q_EMIT resized(event->size());
}

} // namespace qd::shell

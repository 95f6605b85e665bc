/*
 * Draws a centred caption on an otherwise plain panel and reports each size change through a
 * signal.
 */
#include "shell/ContentPanel.h"

#include <QPainter>
#include <QResizeEvent>

namespace qd::shell {

ContentPanel::ContentPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ShowPanel"));
    setAutoFillBackground(true);
}

void ContentPanel::setCaption(const QString& caption) {
    m_caption = caption;
    update();
}

void ContentPanel::paintEvent(QPaintEvent*) {
    if (m_caption.isEmpty())
        return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, m_caption);
}

void ContentPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sent after the base class has handled the event, with the new size, so listeners need not
    // query the panel.
    Q_EMIT resized(event->size());
}

} // namespace qd::shell

/*
 * Adds one gesture to the usual header behaviour: a section pressed with the left button and
 * pulled out over the top or bottom edge becomes a drag carrying its column number. The press
 * handler remembers a candidate section, the move handler waits for the pointer to leave the
 * header and starts the drag, and the release handler forgets the candidate. Other events go on to
 * QHeaderView, so sorting, moving and resizing keep working.
 */
#include "platform/grid/GridHeaderView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace qd::platform {

GridHeaderView::GridHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    setSectionsMovable(true);
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setHighlightSections(false);
}

void GridHeaderView::mousePressEvent(QMouseEvent* event) {
    // Cleared first, so a press with another button or on a resize handle leaves no section from
    // an earlier press.
    m_pressedSection = -1;
    if (event->button() == Qt::LeftButton) {
        const int pos = int(event->position().x());
        // Presses on a section's resize handle are not drags.
        const int section = logicalIndexAt(pos);
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int left = sectionViewportPosition(section);
        const int right = left + sectionSize(section);
        // With left = 100, a width of 80 and a grip of 4, positions 105 to 175 count. Where there
        // is no section, logicalIndexAt() gives -1.
        if (section >= 0 && pos > left + grip && pos < right - grip) {
            m_pressedSection = section;
            m_pressPos = event->position().toPoint();
        }
    }
    QHeaderView::mousePressEvent(event);
}

void GridHeaderView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Leaving the header downwards or upwards turns a section move into a column drag.
    if (m_pressedSection >= 0 && (event->buttons() & Qt::LeftButton) &&
        (p.y() < -QApplication::startDragDistance() ||
         p.y() > height() + QApplication::startDragDistance())) {
        const int section = m_pressedSection;
        // Cleared before exec(), so one press starts at most one drag.
        m_pressedSection = -1;
        // End the header's own section move before the drag takes the mouse.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(m_pressPos),
                            event->globalPosition(), Qt::LeftButton, Qt::NoButton,
                            event->modifiers());
        QHeaderView::mouseReleaseEvent(&release);

        auto* mime = new QMimeData;
        // The section is a logical index, so the number is the model column even after the user
        // has moved sections around.
        mime->setData(QString::fromLatin1(kColumnMimeType), QByteArray::number(section));
        mime->setText(model() ? model()->headerData(section, Qt::Horizontal).toString()
                              : QString());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        QPixmap pix(sectionSize(section), height());
        pix.fill(palette().button().color());
        {
            // The scope ends the painter before the pixmap is handed to the drag.
            QPainter painter(&pix);
            painter.setPen(palette().buttonText().color());
            painter.drawRect(pix.rect().adjusted(0, 0, -1, -1));
            painter.drawText(pix.rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             mime->text());
        }
        drag->setPixmap(pix);
        drag->exec(Qt::MoveAction);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void GridHeaderView::mouseReleaseEvent(QMouseEvent* event) {
    m_pressedSection = -1;
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace qd::platform

/*
 * Pairs one push on Qt's override-cursor stack with one pop at destruction.
 */
#include "platform/BusyCursor.h"

#include <QApplication>

namespace qd::platform {

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace qd::platform

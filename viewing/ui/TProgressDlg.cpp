/*
 * Dialog with a gauge that Step advances from 0 to 12.
 */
#include "viewing/ui/TProgressDlg.h"

#include <QProgressBar>

namespace qd::viewing {

TProgressDlg::TProgressDlg(QWidget* parent)
    : QDialog(parent) {
    m_gauge = new QProgressBar(this);
    m_gauge->setRange(0, 12);
    m_gauge->setValue(0);
}

void TProgressDlg::Step(int by) {
    // The bar ignores values above its maximum, hence the cap: 10 plus 5 gives 12.
    m_gauge->setValue(qMin(m_gauge->maximum(), m_gauge->value() + by));
}

} // namespace qd::viewing

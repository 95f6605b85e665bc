#pragma once
// The small "Progress" dialog that long loops show: a framed bevel with one navy gauge. It has
// no buttons and cannot cancel the work.

#include <QDialog>

class QProgressBar;

namespace qd::viewing {

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    /// Client area 317 x 76, bold 8 pt, centred on the screen; the gauge starts at 0 of 12.
    explicit ProgressDialog(QWidget* parent = nullptr);

    /// The gauge (range 0..max, navy bar). Callers set its maximum to the number of records
    /// and add 1 per record while letting the message queue run.
    QProgressBar* Gauge1() const { return m_gauge; }
    /// Adds `by` to the gauge's value (capped at its maximum) and repaints it at once.
    void Step(int by = 1);

private:
    QProgressBar* m_gauge = nullptr;
};

} // namespace qd::viewing

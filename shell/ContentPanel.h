#pragma once
// The content panel of the main window. Docked screens are its children and cover it; when
// none covers it, its caption (for example "No Report Selected") is drawn in its centre.

#include <QWidget>

namespace qd::shell {

class ContentPanel : public QWidget {
    Q_OBJECT
public:
    explicit ContentPanel(QWidget* parent = nullptr);
    /// The caption drawn in the middle of the panel ("" draws nothing).
    QString caption() const { return m_caption; }
    /// Sets the caption and repaints.
    void setCaption(const QString& caption);

Q_SIGNALS:
    /// The panel changed size; the main window fits the current view to it.
    void resized(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_caption;
};

} // namespace qd::shell

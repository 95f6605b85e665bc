#pragma once
// The main window's status bar with its three panels: 0 (210 px) for the text of a running
// batch operation, 1 (100 px) the progress bar, 2 (50 px, stretching into the rest of the bar
// so that longer connection texts stay readable) for the connection's state texts. Left of
// them, once logged in, who is working and which policies the lists show.

#include <QStatusBar>

class QLabel;

namespace qd::shell {

/// Panel 1: draws the percentage as a two-colour bar (see ProgressPainter).
class TProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit TProgressPanel(QWidget* parent = nullptr);
    /// The percentage shown (0..100).
    int progress() const { return m_progress; }
    /// Sets the percentage (clamped to 0..100) and repaints at once.
    void setProgress(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_progress = 0;
};

class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget* parent = nullptr);

    /// Sets the text of panel 0 or 2 (other indexes are ignored) and repaints the panel at
    /// once, because callers are often inside a blocking call.
    void setPanelText(int panel, const QString& text);
    /// Text of panel 0 or 2 ("" for other indexes).
    QString panelText(int panel) const;

    /// The left-most text: the user's name and the policies in force (see SessionIdentity).
    void setIdentityText(const QString& text);
    QString identityText() const;

    /// The progress percentage kept with the status bar.
    int progress() const;
    /// Sets the progress percentage (clamped to 0..100) and repaints panel 1 at once.
    void setProgress(int percent);
    /// Panel 1 itself (for tests that render it).
    TProgressPanel* progressPanel() const { return m_progress; }

private:
    QLabel* m_identity;
    QLabel* m_panel0;
    TProgressPanel* m_progress;
    QLabel* m_panel2;
};

} // namespace qd::shell

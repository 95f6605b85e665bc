#pragma once
// The About box: product line, "Internet Version", the version label and a "Close" label.

#include <QDialog>

class QLabel;

namespace qd::shell {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    /// Builds the box with the compiled-in version; centre it on `parent` by passing it.
    explicit AboutBox(QWidget* parent = nullptr);

    /// The version label's text.
    QString versionText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_internet;
    QLabel* m_version;
};

} // namespace qd::shell

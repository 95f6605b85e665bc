#pragma once
// "Issue Scheme": sends a written scheme of examination (a PDF, an optional attachment, the
// inspection frequencies and a reason) for one asset to the asset system. The checks and the
// parameters live in assets/SchemeIssue; this is the dialog around them.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qd::session {
class ServerConnection;
}

namespace qd::assets {

class SchemeIssueDialog : public QDialog {
    Q_OBJECT
public:
    /// The asset's state as the opener passes it from the focused row.
    struct Asset {
        QString assetInternalId;
        QString itemNumber;
        QString userField1;
        QString thoroughFrequency;
        QString interimFrequency;
    };

    /// `fern`: the asset system connection; `token` the access token; `userId` the user.
    SchemeIssueDialog(session::ServerConnection& fern, QString token, qint64 userId,
                      const Asset& asset, QWidget* parent = nullptr);

    /// "Browse" next to "Scheme PDF" (pdf true) or "Attachment".
    void BrowseClick(bool pdf);
    /// Validates, sends, and closes with OK on success; stays open on a refusal.
    void IssueClick();

    QLabel* identityLabel() const { return m_identity; }
    QLineEdit* pdfBox() const { return m_pdf; }
    QLineEdit* attachmentBox() const { return m_attachment; }
    QLineEdit* majorBox() const { return m_major; }
    QLineEdit* interimBox() const { return m_interim; }
    QPlainTextEdit* reasonBox() const { return m_reason; }

private:
    session::ServerConnection& m_fern;
    QString m_token;
    qint64 m_userId;
    QString m_assetId;
    QLabel* m_identity;
    QLineEdit* m_pdf;
    QLineEdit* m_attachment;
    QLineEdit* m_major;
    QLineEdit* m_interim;
    QPlainTextEdit* m_reason;
};

} // namespace qd::assets

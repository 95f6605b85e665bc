/*
 * Builds the scheme form by hand and runs one attempt to issue it for each click on Issue. The
 * constructor fills the boxes from the asset it is given and wires the buttons; BrowseClick writes
 * a chosen path into a box, and IssueClick reads the boxes back, has them checked, turns them into
 * parameters and calls the server. Checks, parameters and the reading of the answer belong to
 * SchemeIssue and AssetSystemClient, so a change of rules goes there. The dialog closes with OK on
 * a successful outcome; any other ending leaves it open with the input in place.
 */
#include "assets/ui/SchemeIssueDialog.h"

#include "assets/AssetSystemClient.h"
#include "assets/SchemeIssue.h"
#include "frame/ScreenStyles.h"
#include "platform/Dialogs.h"
#include "session/ServerConnection.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qd::assets {

// The connection is kept as a reference and must outlive the dialog. Of `asset` just the internal
// id is stored; the other values go into the widgets here, so the caller's struct may go away
// after construction.
SchemeIssueDialog::SchemeIssueDialog(session::ServerConnection& fern, QString token, qint64 userId,
                                     const Asset& asset, QWidget* parent)
    : QDialog(parent)
    , m_fern(fern)
    , m_token(std::move(token))
    , m_userId(userId)
    , m_assetId(asset.assetInternalId) {
    setObjectName(QStringLiteral("TSchemeIssue"));
    setWindowTitle(QStringLiteral("Issue Scheme"));

    m_identity = new QLabel(SchemeIssue::identityLabel(asset.itemNumber, asset.userField1), this);
    m_identity->setObjectName(QStringLiteral("IdentityLabel"));
    m_identity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pdf = new QLineEdit(this);
    m_pdf->setObjectName(QStringLiteral("SchemePdf"));
    m_attachment = new QLineEdit(this);
    m_attachment->setObjectName(QStringLiteral("Attachment"));
    // One validator serves both frequency boxes and is owned by the dialog. It stops typed
    // letters, but an empty box is still possible and text set from code, such as the asset's own
    // frequencies, is not filtered. The check in IssueClick is therefore still needed.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), this);
    m_major = new QLineEdit(asset.thoroughFrequency, this);
    m_major->setObjectName(QStringLiteral("MajorFrequency"));
    m_major->setValidator(digits);
    m_interim = new QLineEdit(asset.interimFrequency, this);
    m_interim->setObjectName(QStringLiteral("InterimFrequency"));
    m_interim->setValidator(digits);
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("Reason"));

    auto* browsePdf = new QPushButton(QStringLiteral("Browse"), this);
    browsePdf->setObjectName(QStringLiteral("BrowsePdf"));
    auto* browseAttachment = new QPushButton(QStringLiteral("Browse"), this);
    browseAttachment->setObjectName(QStringLiteral("BrowseAttachment"));
    auto* issue = new QPushButton(QStringLiteral("Issue"), this);
    // Enter in one of the line edits presses Issue; in the reason box it starts a new line
    // instead.
    issue->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Scheme PDF"), this), 0, 0);
    grid->addWidget(m_pdf, 0, 1);
    grid->addWidget(browsePdf, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Attachment"), this), 1, 0);
    grid->addWidget(m_attachment, 1, 1);
    grid->addWidget(browseAttachment, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Major Inspection frequency (Months)"), this), 2, 0);
    grid->addWidget(m_major, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Interim Inspection frequency (Months)"), this), 3,
                    0);
    grid->addWidget(m_interim, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Reason for Issue"), this), 4, 0, Qt::AlignTop);
    grid->addWidget(m_reason, 4, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(issue);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_identity);
    // The stretch gives spare height to the grid, and so to the reason box, when the dialog is
    // enlarged.
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);
    setMinimumWidth(520);

    connect(browsePdf, &QPushButton::clicked, this, [this] { BrowseClick(true); });
    connect(browseAttachment, &QPushButton::clicked, this, [this] { BrowseClick(false); });
    connect(issue, &QPushButton::clicked, this, [this] { IssueClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SchemeIssueDialog::BrowseClick(bool pdf) {
    // "Any files" is every file: "*.*" would leave out names without an extension here.
    const QString chosen = platform::Dialogs::openFileName(this, QStringLiteral("Open"), QString(),
                                                           pdf ? QStringLiteral("PDF files (*.pdf)")
                                                               : QStringLiteral("Any files (*)"));
    // A cancelled file dialog returns an empty name, and the path chosen or typed earlier stays.
    if (!chosen.isEmpty())
        (pdf ? m_pdf : m_attachment)->setText(chosen);
}

void SchemeIssueDialog::IssueClick() {
    // The values are matched to the fields by position, so this order must follow the declaration
    // of SchemeIssue::Fields.
    const SchemeIssue::Fields f{m_pdf->text(), m_attachment->text(), m_major->text(),
                                m_interim->text(), m_reason->toPlainText()};
    const SchemeIssue::Check check = SchemeIssue::validate(f);
    // The four marks are set before the early return, so one click shows each refused box at once.
    // A passed check calls MarkRequired with false, which lets a mark from an earlier attempt go.
    frame::ScreenStyles::MarkRequired(*m_pdf, !check.pdf);
    frame::ScreenStyles::MarkRequired(*m_reason, !check.reason);
    frame::ScreenStyles::MarkRequired(*m_major, !check.major);
    frame::ScreenStyles::MarkRequired(*m_interim, !check.interim);
    if (!check.ok())
        return;

    // Problems with the files and errors from the server both end up in `failure`. The inner block
    // closes before a message box opens, so the wait cursor is gone by the time the user has to
    // answer.
    QString failure;
    protocol::Response answer;
    {
        // The cursor comes back however the sending ends.
        struct BusyCursor {
            BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~BusyCursor() { QApplication::restoreOverrideCursor(); }
        } busy;
        // The files are read now, not when they were chosen.
        QList<protocol::Param> params;
        // When this returns false nothing is sent.
        if (SchemeIssue::readParams(m_token, m_userId, m_assetId, f, &params, &failure)) {
            try {
                answer = m_fern.callMethod(QLatin1String(SchemeIssue::kMethod), params);
            } catch (const session::ServerError& e) {
                failure = e.text();
            }
        }
    }
    // This must come before the answer is looked at: after a failed call `answer` is still
    // default-constructed and holds nothing from the server.
    if (!failure.isEmpty()) {
        platform::Dialogs::error(this, failure, QStringLiteral("Lumbrel"));
        return;
    }
    // A call that went through can still be a refusal, which the outcome tells apart.
    const AssetSystemClient::Outcome o = AssetSystemClient::outcomeOf(answer, QString());
    if (o.success) {
        accept();
        return;
    }
    platform::Dialogs::error(this, o.error, QStringLiteral("Creating Report"));
}

} // namespace qd::assets

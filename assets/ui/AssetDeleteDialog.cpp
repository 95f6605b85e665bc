/*
 * Asks for a reason and a confirmation, then hands the listed asset ids to the asset system for
 * deletion. Edits to either input run one check that switches the Delete button, so the click
 * handler tests nothing again. setItems has to come first, as it supplies both the label and the
 * ids to send. A partly refused run keeps the dialog open with the remaining ids, so another click
 * carries on from there.
 */
#include "assets/ui/AssetDeleteDialog.h"

#include "assets/AssetSystemClient.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd::assets {

AssetDeleteDialog::AssetDeleteDialog(AssetSystemClient& fern, QWidget* parent)
    : QDialog(parent)
    , m_fern(fern) {
    setWindowTitle(QStringLiteral("Delete Asset Form"));
    setObjectName(QStringLiteral("TDeleteAssetForm"));
    m_reason = new QPlainTextEdit(this);
    m_reason->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_item = new QLabel(this);
    m_confirm = new QCheckBox(QStringLiteral("Confirm Deletion"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Reason for Deletion"), this));
    layout->addWidget(m_reason, 1);
    layout->addWidget(m_item);
    layout->addWidget(m_confirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_delete);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_reason, &QPlainTextEdit::textChanged, this, [this] { updateDeleteButton(); });
    connect(m_confirm, &QCheckBox::toggled, this, [this] { updateDeleteButton(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString AssetDeleteDialog::itemLabel(int n, const QString& itemNumber, const QString& description) {
    // Any count but 1 takes the plural form, so 0 gives "Item : Multiple Items (0)" and the other
    // two arguments are ignored.
    if (n == 1)
        return QStringLiteral("Item : ") + itemNumber + QStringLiteral(" - ") + description;
    return QStringLiteral("Item : Multiple Items (") + QString::number(n) + QStringLiteral(")");
}

void AssetDeleteDialog::setItems(const QString& label, const QStringList& assetIds) {
    m_item->setText(label);
    m_ids = assetIds;
}

QString AssetDeleteDialog::itemText() const {
    return m_item->text();
}

void AssetDeleteDialog::updateDeleteButton() {
    m_delete->setEnabled(m_confirm->isChecked() && !m_reason->toPlainText().trimmed().isEmpty());
}

void AssetDeleteDialog::DeleteClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AssetSystemClient::Outcome o;
    try {
        o = m_fern.deleteAssets(m_ids, m_reason->toPlainText());
    } catch (const std::exception&) {
        // Override cursors stack, so this path must pop its own before the exception leaves.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Adds up over attempts: with five ids and a refusal after two, the count becomes 2 and the
    // next click sends the other three.
    m_deleted += o.done;
    if (!o.success) {
        // The ones deleted so far stay deleted; the dialog stays open on the rest.
        m_ids = m_ids.mid(o.done);
        platform::Dialogs::error(this, o.error, QStringLiteral("Deleting Asset"));
        return;
    }
    accept();
}

} // namespace qd::assets

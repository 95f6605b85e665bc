/*
 * Asks for a new location for one asset or a group of them and sends the move to the asset system.
 * sourceFor turns the caller's rows into a Source, which the constructor shows as labels and keeps
 * for the request. The combo box holds a location id beside each text; MoveItemClick reads the
 * chosen id, checks it and calls moveAssets. The dialog is accepted after a successful move, so a
 * caller can take Accepted as its sign to reload.
 */
#include "assets/ui/AssetMoveDialog.h"

#include "assets/AssetSystemClient.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qd::assets {

AssetMoveDialog::Source AssetMoveDialog::sourceFor(qint64 locationId, const QString& contractId,
                                                   const QString& locationName,
                                                   const QStringList& ids, qint64 focusedId,
                                                   const QString& itemNumber,
                                                   const QString& userRef,
                                                   const QString& description) {
    Source s;
    s.locationId = locationId;
    s.contractId = contractId;
    s.locationName = locationName;
    // An empty list and a list of one take the same path, and the id then comes from focusedId,
    // not from the list. equipList stays empty here.
    if (ids.size() < 2) {
        s.equipId = focusedId;
        s.itemIdText = itemNumber;
        s.userRefText = userRef;
        s.descriptionText = description;
        return s;
    }
    // Three ids give equipId -1, the description "3 items" and a filled equipList. moveAssets
    // receives both equipId and equipList, so the two must be set together.
    s.equipId = -1;
    s.itemIdText = QStringLiteral("<multiple>");
    s.userRefText = QStringLiteral("<multiple>");
    s.descriptionText = QString::number(ids.size()) + QStringLiteral(" items");
    s.equipList = AssetSystemClient::equipList(ids);
    return s;
}

AssetMoveDialog::AssetMoveDialog(AssetSystemClient& fern, const Source& source,
                                 const QList<LocationPickList::Entry>& targets, QWidget* parent)
    : QDialog(parent)
    , m_fern(fern)
    , m_source(source)
    , m_entries(targets) {
    setWindowTitle(QStringLiteral("Move location of Item"));
    setObjectName(QStringLiteral("TMoveItem"));
    auto* layout = new QVBoxLayout(this);
    // These become m_labels 0 to 2, and the location id and name added below become 3 and 4. The
    // group box picks its labels by those positions, so a new label must not be slipped in before
    // them.
    for (const QString& text : {QStringLiteral("Item Id : ") + source.itemIdText,
                                QStringLiteral("User Ref : ") + source.userRefText,
                                QStringLiteral("Item Desc : ") + source.descriptionText}) {
        m_labels << new QLabel(text, this);
        layout->addWidget(m_labels.last());
    }
    auto* from = new QGroupBox(QStringLiteral("Move From..."), this);
    auto* fromLayout = new QVBoxLayout(from);
    m_labels << new QLabel(QStringLiteral("Location : ") + QString::number(source.locationId), from)
             << new QLabel(source.locationName, from);
    fromLayout->addWidget(m_labels[3]);
    fromLayout->addWidget(m_labels[4]);
    layout->addWidget(from);

    auto* to = new QGroupBox(QStringLiteral("Move To..."), this);
    auto* toLayout = new QVBoxLayout(to);
    m_targets = new QComboBox(to);
    for (const LocationPickList::Entry& e : targets)
        m_targets->addItem(e.text, e.locationId);
    // Adding the first entry to an empty combo box selects it, so the selection is cleared to make
    // the user pick a target.
    m_targets->setCurrentIndex(-1);
    m_target = new QLabel(to);
    toLayout->addWidget(m_targets);
    toLayout->addWidget(m_target);
    layout->addWidget(to);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* move = new QPushButton(QStringLiteral("Move Item"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(move);
    layout->addLayout(buttons);

    connect(m_targets, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_target->setText(i < 0 ? QString()
                                : LocationPickList::targetLabel(m_targets->itemText(i)));
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(move, &QPushButton::clicked, this, [this] { MoveItemClick(); });
}

QString AssetMoveDialog::targetText() const {
    return m_target->text();
}

QStringList AssetMoveDialog::labelTexts() const {
    QStringList out;
    for (const QLabel* l : m_labels)
        out << l->text();
    return out;
}

void AssetMoveDialog::MoveItemClick() {
    const int i = m_targets->currentIndex();
    // With no target picked the click does nothing, and the dialog stays open.
    if (i < 0)
        return;
    const qint64 target = m_targets->itemData(i).toLongLong();
    if (target == m_source.locationId) {
        platform::Dialogs::error(this,
                                 QStringLiteral("Cannot move item to same location as "
                                                "current."),
                                 QStringLiteral("Move Asset Location"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AssetSystemClient::Outcome o;
    // Qt stacks override cursors, so the one set above must come off on the exception path too
    // before the exception travels on.
    try {
        o = m_fern.moveAssets(m_source.equipId, m_source.equipList, target, m_source.contractId,
                              m_source.locationId);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // A refusal leaves the dialog open with its selection, so the user can pick another location
    // or cancel.
    if (!o.success) {
        platform::Dialogs::error(this, o.error, QStringLiteral("Move Asset Location"));
        return;
    }
    accept();
}

} // namespace qd::assets

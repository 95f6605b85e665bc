#pragma once
// Moves one asset, or several, to another location of the user.

#include "assets/LocationPickList.h"

#include <QDialog>

class QComboBox;
class QLabel;

namespace qd::assets {

class AssetSystemClient;

class AssetMoveDialog : public QDialog {
    Q_OBJECT
public:
    /// What the opener passes: the source location, and the focused asset (one row) or the
    /// selected assets (several).
    struct Source {
        qint64 locationId = 0;
        QString contractId;
        QString locationName;
        qint64 equipId = -1;
        QString itemIdText, userRefText, descriptionText;
        QString equipList; ///< several: each id followed by CR LF; one: empty
    };
    /// The source for the selected rows: with fewer than two, the focused row's values; with
    /// several, "<multiple>", the count + " items", EquipId -1 and the CR LF list.
    static Source sourceFor(qint64 locationId, const QString& contractId,
                            const QString& locationName, const QStringList& selectedIds,
                            qint64 focusedId, const QString& itemNumber, const QString& userRef,
                            const QString& description);

    AssetMoveDialog(AssetSystemClient& fern, const Source& source,
                    const QList<LocationPickList::Entry>& targets, QWidget* parent = nullptr);

    QComboBox* targetList() const { return m_targets; }
    QString targetText() const;
    QStringList labelTexts() const;
    void MoveItemClick();

private:
    AssetSystemClient& m_fern;
    Source m_source;
    QList<LocationPickList::Entry> m_entries;
    QComboBox* m_targets;
    QLabel* m_target;
    QList<QLabel*> m_labels;
};

} // namespace qd::assets

#pragma once
// Deletes the selected assets from the asset register with a stated reason: one call per asset
// in selection order, stopping at the first refusal (the ones before stay deleted).

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qd::assets {

class AssetSystemClient;

class AssetDeleteDialog : public QDialog {
    Q_OBJECT
public:
    AssetDeleteDialog(AssetSystemClient& fern, QWidget* parent = nullptr);

    /// The item label: "Item : " + item number + " - " + description for one selected row,
    /// else "Item : Multiple Items (" + count + ")".
    static QString itemLabel(int selectedCount, const QString& itemNumber,
                             const QString& description);
    void setItems(const QString& label, const QStringList& assetIds);

    QPlainTextEdit* reasonBox() const { return m_reason; }
    QCheckBox* confirmBox() const { return m_confirm; }
    QPushButton* deleteButton() const { return m_delete; }
    QString itemText() const;
    /// Assets deleted by this dialog so far (some may be, even when it ends with Cancel).
    int deletedCount() const { return m_deleted; }

private:
    void updateDeleteButton();
    void DeleteClick();

    AssetSystemClient& m_fern;
    QStringList m_ids;
    int m_deleted = 0;
    QLabel* m_item;
    QPlainTextEdit* m_reason;
    QCheckBox* m_confirm;
    QPushButton* m_delete;
};

} // namespace qd::assets

#pragma once
// "Asset Maintenance": creates assets at a location (singly or as up to 20 copies, also as
// copies of an existing asset) and updates an asset, through the asset system's two save
// methods. The plant code is chosen by discipline, major and minor over the data module's
// plant-code tables; the minor code brings its default frequencies.

#include "assets/AssetFormValues.h"
#include "session/DataModule.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qd::session {
class ServerConnection;
}

namespace qd::assets {

class AssetEditDialog : public QDialog {
    Q_OBJECT
public:
    /// The eleven disciplines of the discipline list.
    static const QStringList& disciplines();
    /// Light red of a failing box.
    static QColor failingBoxColour();

    /// `fern` the asset-system connection the save goes to; `token` its access token;
    /// `userRefTitles` the captions of user refs 1 to 5 (empty entries keep "User Ref n").
    AssetEditDialog(session::ServerConnection& fern, QString token, qint64 userId,
                    QList<session::PlantCode> plantCodes, QList<session::PlantMajor> plantMajors,
                    const QStringList& userRefTitles, QWidget* parent = nullptr);
    ~AssetEditDialog() override;

    /// Fills the form for one of its three ways of opening (the values say which).
    void setValues(const AssetFormValues& values);
    /// The editors' contents (with the opening mode and context).
    AssetFormValues values() const;
    bool plantCodeValid() const { return m_plantCodeValid; }

    /// "Save": validates, sends, closes with OK when the asset system took it.
    void SaveClick();

    QComboBox* disciplineCombo() const { return m_discipline; }
    QComboBox* majorLookup() const { return m_major; }
    QComboBox* minorLookup() const { return m_minor; }
    QLineEdit* copiesBox() const { return m_copies; }
    QPushButton* saveButton() const { return m_save; }
    QTreeWidget* propertyGrid() const { return m_grid; }
    /// The property row editing an asset field (e.g. "Manufacturer", "NextDate",
    /// "ContractualFreq"), or nullptr.
    QLineEdit* rowEditor(const QString& field) const;
    QTreeWidgetItem* rowItem(const QString& field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;
    void buildGrid(const QStringList& userRefTitles);
    void disciplineChanged();
    void majorChanged();
    void minorChanged();
    void fillMajors(const QString& discipline);
    void fillMinors(const QString& major);
    /// Colours every checked field; true when all pass.
    bool markValidation(const AssetFormValues& v);
    void markRow(const QString& field, bool failing);

    session::ServerConnection& m_fern;
    QString m_token;
    qint64 m_userId;
    QList<session::PlantCode> m_codes;
    QList<session::PlantMajor> m_majors;
    AssetFormValues m_opened; // mode, context and the fields the form does not edit
    bool m_loading = false;
    bool m_plantCodeValid = false;

    QLabel* m_identity;
    QLineEdit* m_itemId;
    QComboBox* m_discipline;
    QComboBox* m_major;
    QComboBox* m_minor;
    QLineEdit* m_description;
    QLineEdit* m_itemCount;
    QLabel* m_copiesCaption;
    QLineEdit* m_copies;
    QPushButton* m_save;
    QTreeWidget* m_grid;
    std::vector<Row> m_rows;
};

} // namespace qd::assets

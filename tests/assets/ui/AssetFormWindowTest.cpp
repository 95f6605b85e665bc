// The asset form opened from the locations window against the real server (offscreen): create
// with copies after the validation has stopped it, the plant-code cascade and its defaults, an
// update shown in place, and a save the asset system refuses keeping the form open.

#include "assets/ui/AssetEditDialog.h"
#include "assets/ui/LocationsWindow.h"
#include "frame/ScreenStyles.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qd;
using qd::assets::AssetEditDialog;
using qd::assets::LocationsWindow;
using qd::test::UiActions;

namespace {

int rowOf(const platform::GridView& grid, const char* field, const QVariant& value) {
    const platform::GridModel* m = grid.model();
    for (int r = 0; r < m->rows().size(); ++r)
        if (m->value(r, QLatin1String(field)).toString() == value.toString())
            return r;
    return -1;
}

// Runs `fn` on the asset form once it is up; the form must be closed by `fn` or the test.
void whenShown(std::function<void(AssetEditDialog&)> fn) {
    QTimer::singleShot(0, [fn] {
        auto* d = qobject_cast<AssetEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fn(*d);
        if (d->isVisible()) // a failed expectation must not leave the test waiting
            d->reject();
    });
}

QColor boxColour(QWidget* box) {
    return box->palette().color(QPalette::Base);
}

QString message(int i) {
    return platform::Dialogs::records().value(i).text;
}
QString caption(int i) {
    return platform::Dialogs::records().value(i).caption;
}

class AssetFormWindow : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(300); }
    static void TearDownTestSuite() { stopServer(); }

    LocationsWindow* openLocation(qint64 location) {
        EXPECT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Location Plant Lists")));
        auto* form = dynamic_cast<LocationsWindow*>(main->View(frame::ViewKind::Locations));
        if (!form)
            return nullptr;
        const int row = rowOf(*form->locationGrid(), "LocationInternalId", location);
        EXPECT_GE(row, 0);
        EXPECT_TRUE(UiActions::doubleClickRow(*form->locationGrid(), row));
        return form;
    }
    static QAction* action(LocationsWindow& form, const QString& text) {
        for (QAction* a : form.assetMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(AssetFormWindow, CreatesCopiesOnceValidThenEditsInPlace) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    LocationsWindow* form = openLocation(799001); // the empty compound
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->assetGrid()->model()->rows().size(), 0);
    QAction* create = action(*form, "New Asset(s)...");
    ASSERT_NE(create, nullptr);
    EXPECT_TRUE(create->isEnabled());

    bool accepted = false;
    whenShown([&](AssetEditDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Asset Maintenance");
        EXPECT_EQ(d.findChild<QLabel*>("IdentityLabel")->text(), "Location Id : 799001");
        EXPECT_TRUE(d.copiesBox()->isVisible());
        EXPECT_EQ(d.rowEditor("NextDate")->text(),
                  QDate::currentDate().addDays(60).toString("dd/MM/yyyy"));
        // Nothing chosen yet: every required field is marked.
        d.copiesBox()->setText("");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.saveButton()->isEnabled());
        EXPECT_EQ(boxColour(d.copiesBox()), AssetEditDialog::failingBoxColour());
        EXPECT_EQ(boxColour(d.majorLookup()), AssetEditDialog::failingBoxColour());
        EXPECT_EQ(d.rowItem("ContractualFreq")->background(1).color(),
                  frame::ScreenStyles::RequiredStyle().background);

        // Enter and Tab in the property grid go to the next row.
        d.show();
        d.rowEditor("Manufacturer")->setFocus();
        QTest::keyClick(d.rowEditor("Manufacturer"), Qt::Key_Tab);
        EXPECT_EQ(d.propertyGrid()->currentItem(), d.rowItem("Model"));
        QTest::keyClick(d.rowEditor("Model"), Qt::Key_Return);
        EXPECT_EQ(d.propertyGrid()->currentItem(), d.rowItem("SerialNumber"));
        EXPECT_TRUE(d.isVisible()); // Enter did not press "Save"

        // The cascade: discipline -> majors -> minors with their defaults.
        d.disciplineCombo()->setCurrentText("Pressure Item");
        QStringList majors;
        for (int i = 0; i < d.majorLookup()->count(); ++i)
            majors << d.majorLookup()->itemText(i);
        EXPECT_TRUE(majors.contains("STEAM"));
        EXPECT_FALSE(majors.contains("CRANE"));
        d.majorLookup()->setCurrentText("STEAM");
        EXPECT_EQ(d.minorLookup()->count(), 3);
        d.minorLookup()->setCurrentIndex(d.minorLookup()->findText("BOILER SHELL"));
        EXPECT_EQ(d.rowEditor("ContractualFreq")->text(), "12");
        EXPECT_EQ(d.rowEditor("StatutoryInterimFrequency")->text(), "6");
        EXPECT_EQ(d.rowEditor("StatutoryThoroughFrequency")->text(), "14");

        // A minor code typed, never chosen from the list, blocks the save (also after a
        // pair of another major had been chosen).
        d.majorLookup()->setCurrentText("AIR");
        EXPECT_TRUE(d.minorLookup()->currentText().isEmpty());
        d.minorLookup()->setEditText("RECEIVER");
        d.findChild<QLineEdit*>("Description")->setText("Receiver, line 2");
        d.copiesBox()->setText("3");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        EXPECT_FALSE(d.plantCodeValid());
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxColour(d.minorLookup()), frame::ScreenStyles::RequiredStyle().background);
        EXPECT_NE(boxColour(d.copiesBox()), AssetEditDialog::failingBoxColour());
        d.copiesBox()->setText("21");
        d.minorLookup()->setCurrentIndex(d.minorLookup()->findText("RECEIVER"));
        EXPECT_TRUE(d.plantCodeValid());
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(boxColour(d.copiesBox()), AssetEditDialog::failingBoxColour());
        d.copiesBox()->setText("3");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        accepted = !d.isVisible() && d.result() == QDialog::Accepted;
    });
    create->trigger();
    EXPECT_TRUE(accepted) << message(0).toStdString();
    const platform::GridModel* m = form->assetGrid()->model();
    ASSERT_EQ(m->rows().size(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(m->value(r, "ItemDescription").toString(), "Receiver, line 2");
        EXPECT_EQ(m->value(r, "VELPlantCodePart2").toString(), "RECEIVER");
    }

    // Edit the focused one: the row changes in place.
    form->assetGrid()->focusSourceRow(1);
    const QString id = m->value(1, "AssetInternalId").toString();
    whenShown([&](AssetEditDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>("IdentityLabel")->text(), "Asset Id : " + id);
        EXPECT_FALSE(d.copiesBox()->isVisible());
        EXPECT_FALSE(d.majorLookup()->isEnabled());
        EXPECT_EQ(d.majorLookup()->currentText(), "AIR");
        EXPECT_EQ(d.disciplineCombo()->currentText(), "Pressure Item");
        // Never examined: the next dates may be set.
        EXPECT_FALSE(d.rowEditor("NextDate")->isReadOnly());
        EXPECT_TRUE(d.rowEditor("ExamDate")->isReadOnly());
        d.findChild<QLineEdit*>("Description")->setText("Receiver, renamed");
        d.rowEditor("Model")->setText("HR-9");
        d.rowEditor("NextNDTDate")->setText("01/05/2027");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
    });
    action(*form, "Edit Asset...")->trigger();
    const int row = rowOf(*form->assetGrid(), "AssetInternalId", id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(m->value(row, "ItemDescription").toString(), "Receiver, renamed");
    EXPECT_EQ(m->value(row, "Model").toString(), "HR-9");
    EXPECT_EQ(m->value(row, "NextNDTDate").toDate(), QDate(2027, 5, 1));
    // ... and the server has it too.
    form->ReloadAssets();
    EXPECT_EQ(m->value(rowOf(*form->assetGrid(), "AssetInternalId", id), "Model").toString(),
              "HR-9");
}

TEST_F(AssetFormWindow, RefusedSaveKeepsTheFormOpenAndMalformedDefaultsAreReported) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    LocationsWindow* form = openLocation(799002); // one asset, never examined
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->assetGrid()->model()->rows().size(), 1);
    form->assetGrid()->focusSourceRow(0);

    // Copy mode: a plant-code row whose statutory text is short gives the table error and
    // leaves the frequencies; a date text in another format stops the save before the call;
    // the asset system's refusal is shown and the form stays open with "Save" offered again.
    whenShown([&](AssetEditDialog& d) {
        EXPECT_EQ(d.rowEditor("DefectClassAtLastExam")->text(), "F");
        EXPECT_TRUE(d.rowEditor("ExamDate")->text().isEmpty());
        EXPECT_FALSE(d.findChild<QLineEdit*>("Description")->text().isEmpty());
        d.disciplineCombo()->setCurrentText("Machinery Item");
        d.majorLookup()->setCurrentText("TACKLE");
        d.rowEditor("StatutoryThoroughFrequency")->setText("7");
        d.minorLookup()->setCurrentIndex(d.minorLookup()->findText("SHACKLES"));
        EXPECT_EQ(caption(0), "Plant Code Table error");
        EXPECT_EQ(message(0), "The Statutory Frequencies defined for the selected Plant Code "
                              "combination [6] are not of the expected format.");
        EXPECT_EQ(d.rowEditor("StatutoryThoroughFrequency")->text(), "7");
        EXPECT_EQ(d.rowEditor("ContractualFreq")->text(), "6");

        d.rowEditor("NextNDTDate")->setText("2027-05-01");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(message(1).contains("is not a correctly formated Date Time string"))
            << message(1).toStdString();

        d.rowEditor("NextNDTDate")->setText("");
        d.rowEditor("WrittenSchemeSize")->setText("large");
        EXPECT_TRUE(UiActions::clickButton(&d, "Save"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.saveButton()->isEnabled());
        EXPECT_EQ(caption(2), "Create Asset Save");
        EXPECT_TRUE(message(2).contains("Written Scheme Size")) << message(2).toStdString();
        d.reject();
    });
    action(*form, "New Asset(s) as Copy of...")->trigger();
    EXPECT_EQ(form->assetGrid()->model()->rows().size(), 1);
}

} // namespace

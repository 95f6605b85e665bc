/*
 * Builds the column lists of the location, asset and search views from two constant tables. make()
 * turns a table row into a Column, and the asset and search views then pass their list through
 * replaceUserRefs() so that captions supplied by the caller replace the defaults. The search view
 * reuses the asset table but adds columns at both ends and adjusts two of its rows. The order of
 * the table rows is the order of the resulting columns.
 */
#include "assets/AssetColumns.h"

namespace qd::assets {

namespace {

struct Def {
    const char* field;
    // A null caption is resolved in make(), so the Column built from it still has a caption.
    const char* caption; // nullptr: the field name
    bool visible;
    bool date;
};

// The asset row in the asset list's display order.
const Def kAssetColumns[] = {
    {"VELItemNumber", "Item Id", true, false},
    {"ItemUserField1", "User Ref", true, false},
    {"ItemDescription", "Description", true, false},
    {"Manufacturer", nullptr, false, false},
    {"SerialNumber", "Serial Number", true, false},
    {"ExamDate", "Exam Date", true, true},
    {"AssetInternalId", nullptr, false, false},
    {"VELPlantCodePart1", "Plant Major", false, false},
    {"VELPlantCodePart2", "Plant Minor", false, false},
    {"ManufactureDate", "Manufacture Date", false, false},
    {"StatutoryThoroughFrequency", "Thorough Freq", false, false},
    {"StatutoryInterimFrequency", "Interim Freq", false, false},
    {"DefectClassAtLastExam", "Severity", true, false},
    {"StatutoryThoroughNextDate", "Next Thorough Date", true, true},
    {"StatutoryInterimNextDate", "Next Interim Date", false, true},
    {"ItemUserField2", "User Ref2", false, false},
    {"ItemUserField3", "User Ref3", false, false},
    {"ItemUserField4", "User Ref4", false, false},
    {"ItemUserField5", "User Ref5", false, false},
    {"SafeLimit1", "SOL1", false, false},
    {"SafeLimit2", "SOL2", false, false},
    {"SituationDetail", "Location", false, false},
    {"PlannedStartDateTime", "Appointment", true, true},
    {"Model", nullptr, false, false},
    {"ItemCount", "Item Count", false, false},
    {"PlanFrequency", "Plan Frequency", false, false},
    {"ItemComments", "Item Comments", false, false},
    {"ItemGroup", "Item Group", false, false},
    {"NextDate", "Next Visit", false, true},
    {"StatutoryThoroughExamDate", "Thorough Exam", false, true},
    {"StatutoryInterimExamDate", "Interim Exam", false, true},
    {"MobileItem", "Mobile Item", false, false},
    {"WrittenSchemeNumber", "Written Scheme Number", false, false},
    {"WrittenSchemeSize", "Written Scheme Size", false, false},
    {"FluidCode", "Fluid Code", false, false},
    {"LastExamDate", "Last Exam Date", false, true},
    {"ActualSize", "Actual Size", false, false},
    {"ElectronicWrittenScheme", nullptr, false, false},
    {"HoldingSurveyor", nullptr, false, false},
    {"NextInspectionSurveyor", "Planned Inspector", false, false},
    {"NextNDTDate", "Next NDT Date", false, true},
    {"PlannedFinishDateTime", nullptr, false, false},
    {"PlanInterimFrequency", "Plan Interim Frequency", false, false},
    {"PNACount", "PNA Count", false, false},
};

// Each row here has its own caption and none is flagged as a date. As with the assets, moving a
// row moves the column in the view.
const Def kLocationColumns[] = {
    {"PolicyNo", "Policy", true, false},
    {"LocationInternalId", "Location Id", true, false},
    {"GroupName", "Client Name", false, false},
    {"LocationName", "Location Name", true, false},
    {"LocationAddress1", "Addr1", true, false},
    {"LocationAddress2", "Addr2", false, false},
    {"LocationAddress3", "Addr3", true, false},
    {"LocationAddress4", "Addr4", false, false},
    {"LocationPostcode", "Postcode", true, false},
    {"User1", "Loc Ref1", false, false},
    {"User2", "Loc Ref2", false, false},
    {"User3", "Loc Ref3", false, false},
    {"ContractNo", "Contract No", false, false},
    {"ClientInternalId", "Client Id", false, false},
};

// {"Model", nullptr, false, false} becomes a hidden column with both field and caption "Model".
AssetColumns::Column make(const Def& d) {
    const QString field = QLatin1String(d.field);
    return {field, d.caption ? QString::fromLatin1(d.caption) : field, d.visible, d.date};
}

// Changes captions in place and leaves field names, flags and order alone. Columns are found by
// their name prefix, so it works wherever they stand in the list.
void replaceUserRefs(QList<AssetColumns::Column>& columns, const QStringList& titles) {
    for (AssetColumns::Column& c : columns) {
        if (!c.field.startsWith(QLatin1String("ItemUserField")))
            continue;
        // Only the last character is read as the number: "ItemUserField3" gives 3 and takes
        // titles[2]. A field numbered 10 or above would need different parsing.
        const int n = c.field.right(1).toInt();
        // value() returns an empty string for an index outside the list, so a short or empty list
        // leaves the remaining default captions, such as "User Ref3", in place.
        const QString title = titles.value(n - 1);
        if (!title.isEmpty())
            c.caption = title;
    }
}

} // namespace

QList<AssetColumns::Column> AssetColumns::locationView() {
    QList<Column> out;
    for (const Def& d : kLocationColumns)
        out << make(d);
    return out;
}

QList<AssetColumns::Column> AssetColumns::assetView(const QStringList& userRefTitles) {
    QList<Column> out;
    for (const Def& d : kAssetColumns)
        out << make(d);
    replaceUserRefs(out, userRefTitles);
    return out;
}

QList<AssetColumns::Column> AssetColumns::searchView(const QStringList& userRefTitles) {
    // The date flag is left out here and in the columns appended below, so it takes its default,
    // false.
    QList<Column> out{{QStringLiteral("LocationName"), QStringLiteral("Location Name"), true}};
    for (const Def& d : kAssetColumns) {
        // Skipped here because the column is appended at the very end; without this it would
        // appear twice.
        if (QLatin1String(d.field) == QLatin1String("PNACount"))
            continue;
        Column c = make(d);
        // The table's "Item Comments" gives way to the bare field name "ItemComments", in this
        // view only.
        if (c.field == QLatin1String("ItemComments"))
            c.caption = c.field;
        out << c;
    }
    replaceUserRefs(out, userRefTitles);
    // The caption "Client Id" belongs to PolicyInternalId here, while the location view gives it
    // to ClientInternalId. Code that looks for a column should therefore go by field, not by
    // caption.
    out << Column{QStringLiteral("LocationInternalId"), QStringLiteral("Location Id"), true}
        << Column{QStringLiteral("ContractId"), QStringLiteral("Contract Id"), false}
        << Column{QStringLiteral("PolicyInternalId"), QStringLiteral("Client Id"), false}
        << Column{QStringLiteral("PNACount"), QStringLiteral("PNA Count"), false};
    return out;
}

} // namespace qd::assets

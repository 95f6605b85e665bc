/*
 * Builds the lists of fields a user can filter or search by, each pairing a caption with an SQL
 * column and a value kind. Both lists start with "[None]" and common rows, go on to the numbered
 * user references and the year, and end with the rows familyOf finds for the report type. The
 * family tables are written once, under the filter's aliases: filterFields wraps their columns in
 * UPPER, while searchFields renames the alias through searchColumn. The search also puts the
 * customer's titled fields before the family rows. The tables are shared statics that callers only
 * read.
 */
#include "lists/ReportFields.h"

namespace qd::lists {

namespace {

// A family field: caption, the column under the filter's alias (fp, fh, fd, fc or g) and its
// kind. The filter compares UPPER(column); the search the column under its own alias.
struct FamilyRow {
    // Both pointers refer to string literals, which live as long as the program, so copying a row
    // is cheap and needs no ownership.
    const char* caption;
    const char* column;
    // A row that leaves out its kind is a text field. In the tables below only "Next Working Insp
    // Date" names another kind.
    FieldKind kind = FieldKind::Text;
};

const QList<FamilyRow>& pressureRows() {
    // The list is built on the first call and kept, which is what lets familyOf return its
    // address. The other family tables work the same way.
    static const QList<FamilyRow> rows{
        {"Creep ?", "fp.Creep"},
        {"Creep SOL", "fp.Creeptext"},
        {"Examination Comments", "fp.Examination"},
        {"Examined at Work/Rest", "fp.WorkRest"},
        {"External Condition", "fp.Externalx"},
        {"Fittings Condition", "fp.Fittings1"},
        {"Internal Condition", "fp.Internal"},
        {"Last Hydraulic Test", "fp.Lastthorough"},
        {"Last Special Exam/Prep.", "fp.Lastspecial"},
        {"Next Working Insp Date", "fp.NextWork", FieldKind::Date},
        {"Observed SOL", "fp.ObservedSOL"},
        {"Proper Fittings", "fp.Fittings"},
        {"Safe Operating Limits", "fp.Sol"},
        {"Scheme Changes Required", "fp.Safetydefects"},
        {"Scheme Changes Details", "fp.Safetydefectstext"},
        {"Special Preperation", "fp.Specialsprep"},
        {"SOL Changes", "fp.SolChanges"},
        {"System Description", "fp.Sysdesc"},
        {"System Number", "fp.Sysno"},
    };
    return rows;
}

// The column "fh.SWL" is singled out by searchFields once its alias is renamed to "h.SWL". If it
// is spelled differently here, the tackle form of that search is no longer chosen.
const QList<FamilyRow>& liftingRows() {
    static const QList<FamilyRow> rows{
        {"Capacity / SWL", "fh.SWL"},
        {"Exam Frequency", "fh.Frequency"},
        {"Last Thorough Exam", "fh.Recentexam"},
        {"Location of Item(s)", "fh.ItemLocation"},
    };
    return rows;
}

// Several captions share a column, such as "Polarity" and "Polarity Tests" on fd.Polarity, so a
// column cannot serve as the key of a row. The caption "Concleding Statement" is compared letter
// for letter in searchFields; change both places together.
const QList<FamilyRow>& electricalRows() {
    static const QList<FamilyRow> rows{
        {"% Conductivity Tests", "fd.ConductorPercentage"},
        {"Comments / Conclusions", "fd.Conclude"},
        {"Concleding Statement", "fd.Conclude"},
        {"Conductor Res. Tests", "fd.Conductor"},
        {"Earth Electrode Test", "fd.EarthElectrode"},
        {"Earth Leakage Protection", "fd.EarthLeakage"},
        {"Earth Loop Impedance Test", "fd.Earthing"},
        {"Excluded Apparatus", "fd.Apparatus"},
        {"Fixed Wiring Insulation Res.", "fd.ResInsulation"},
        {"Items Insp. / Tested", "fd.Description"},
        {"Installation Desc.", "fd.Description"},
        {"Insulation Res. Tests", "fd.EarthResistance"},
        {"Method of Earthing", "fd.Earthing"},
        {"Polarity", "fd.Polarity"},
        {"Polarity Tests", "fd.Polarity"},
        {"Protective Conductor Res.", "fd.Resistance"},
        {"Redidual Current Device", "fd.ResidualCurrent"},
        {"Res. To Earth per Item", "fd.ResToEarth"},
        {"Single Pole Control Device", "fd.Pole"},
        {"Total Earth Loop Impedance", "fd.EarthResistance"},
    };
    return rows;
}

// Two of these rows read the g alias. They pass through searchColumn unchanged, whereas
// "fc.UnitType" becomes "c.UnitType".
const QList<FamilyRow>& exhaustRows() {
    static const QList<FamilyRow> rows{
        {"Process / Substances", "fc.ProcessAndSub"},
        {"Plant Moveability", "fc.UnitType"},
        {"Condition of Plant", "g.Condition"},
        {"Plant Performance", "fc.Performance"},
        {"Exam Methods", "g.Examination"},
        {"Exhaust Air To Workplace", "fc.ExGas"},
    };
    return rows;
}

// These rows use the alias fp just as the pressure rows do, so the alias alone does not tell which
// family a column belongs to; the report type does. The maker, number, type and year of the press
// itself come from g.
const QList<FamilyRow>& pressRows() {
    static const QList<FamilyRow> rows{
        {"Automatic Guard", "fp.AutoGuard"},
        {"Brake", "fp.Brake"},
        {"Capacity", "fp.Capacity"},
        {"Clutch Mechanism", "fp.Clutch"},
        {"Clutch Controls", "fp.ClutchControl"},
        {"Defects", "fp.Defects"},
        {"Dismantlement", "fp.Dismantlement"},
        {"Fixed Fencing", "fp.FixedFence"},
        {"Flywheel bearing(s)", "fp.Flywheel"},
        {"General Press Condition", "fp.Condition"},
        {"Interlocking Guard", "fp.InterlockGuard"},
        {"Other Parts", "fp.OtherParts1"},
        {"Power Press Employers No", "fp.Press_UserRef"},
        {"Power Press Maker", "g.Manufacturer"},
        {"Power Press Makers No", "g.MakersNo"},
        {"Power Press Type", "g.ItemDescription"},
        {"Power Press Year of Maunf.", "g.YearOfManuf"},
        {"Protection Devices", "fp.ProtectionDev"},
        {"Repairs Before Use", "fp.Repairs_Use"},
        {"Repairs Within Period", "fp.Repairs_Time"},
        {"Repairs Complete", "fp.Repairs_Complete"},
        {"Safety Device Employers No", "fp.SD_EmployerNo"},
        {"Safety Device Maker", "fp.SD_Manufacturer"},
        {"Safety Device Makers No", "fp.SD_SerialNo"},
        {"Safety Device Type", "fp.SD_Type"},
        {"Safety Device Year of Manuf.", "fp.SD_YearOfManuf"},
        {"Safety At The Tools", "fp.OtherParts"},
    };
    return rows;
}

// A one-row family on the g alias, so its column is the same in the filter and the search apart
// from the UPPER wrapping.
const QList<FamilyRow>& notAvailableRows() {
    static const QList<FamilyRow> rows{{"Comments", "g.Comments"}};
    return rows;
}

// The family rows of a report type; the written schemes share their family's fields.
const QList<FamilyRow>* familyOf(int reportType) {
    // A type without a case gets a null pointer, not an empty list, so a caller must test the
    // result before walking it.
    switch (reportType) {
    case ReportFields::PressurePlant:
    case ReportFields::SchemesPress:
        return &pressureRows();
    case ReportFields::Lifting:
    case ReportFields::SchemesLoler:
        return &liftingRows();
    case ReportFields::Electrical:
        return &electricalRows();
    case ReportFields::LocalExhaust:
        return &exhaustRows();
    case ReportFields::PowerPress:
        return &pressRows();
    case ReportFields::NotAvailables:
        return &notAvailableRows();
    default:
        return nullptr;
    }
}

// Turns "g.District" into "UPPER(g.District)". The value compared with it has to be in upper case
// as well, or a case-sensitive comparison will not match.
QString upper(const QString& column) {
    return QStringLiteral("UPPER(") + column + QLatin1Char(')');
}

// The filter's family alias renamed to the search's: fp -> p, fh -> h, fd -> d, fc -> c.
QString searchColumn(const QString& filterColumn) {
    // Drops one leading letter: "fp.Creep" becomes "p.Creep", and "g.Condition" stays. This works
    // because every column in the family tables starts with its alias; a bare column name
    // beginning with "f" would lose its own first letter.
    if (filterColumn.startsWith(QLatin1String("f")))
        return filterColumn.mid(1);
    return filterColumn;
}

} // namespace

QStringList ReportFields::filterTypeCaptions() {
    return {QStringLiteral("All Types"),
            QStringLiteral("Pressure Plant"),
            QStringLiteral("Lifting Equipment / Lifts"),
            QStringLiteral("Electrical"),
            QStringLiteral("Local Exhaust Ventilation"),
            QStringLiteral("Power Press"),
            QStringLiteral("Not Availables")};
}

QStringList ReportFields::searchTypeCaptions() {
    // Starting from the filter's captions keeps the first seven positions the same in both lists;
    // the two written schemes follow at index 7 and 8. A caption added to the filter list moves
    // them.
    QStringList captions = filterTypeCaptions();
    captions << QStringLiteral("Written Schemes (PRESS)")
             << QStringLiteral("Written Schemes (LOLER)");
    return captions;
}

// Gives the common fields for any report type and adds family rows only for the types the filter
// covers. Columns of the client's address use the alias fn here, where searchFields uses n.
QList<ReportField> ReportFields::filterFields(int reportType) {
    const FieldKind T = FieldKind::Text;
    const FieldKind D = FieldKind::Date;
    const FieldKind N = FieldKind::Number;
    // Dates and numbers keep their plain column so they compare by value, while most text columns
    // are wrapped for comparison in upper case. "Repairs Reqd" and "User Comments" are text with a
    // plain column. "[None]" has an empty column, so its kind must be checked before a condition
    // is built from it.
    QList<ReportField> fields{
        {QStringLiteral("[None]"), QString(), FieldKind::None},
        {QStringLiteral("Address"), upper(QStringLiteral("fn.Address1")), T},
        {QStringLiteral("Attention Of"), upper(QStringLiteral("fn.AttentionOf")), T},
        {QStringLiteral("Client Name"), upper(QStringLiteral("fn.ClientName")), T},
        {QStringLiteral("Condition"), upper(QStringLiteral("g.Condition")), T},
        {QStringLiteral("Description"), upper(QStringLiteral("g.ItemDescription")), T},
        {QStringLiteral("District"), upper(QStringLiteral("g.District")), T},
        {QStringLiteral("Exam Date"), QStringLiteral("g.ExamDate"), D},
        {QStringLiteral("Examination"), upper(QStringLiteral("g.Examination")), T},
        {QStringLiteral("History"), upper(QStringLiteral("g.History")), T},
        {QStringLiteral("Inspector"), upper(QStringLiteral("g.Inspector")), T},
        {QStringLiteral("Item Id"), upper(QStringLiteral("g.ItemId")), T},
        {QStringLiteral("Loc. Address"), upper(QStringLiteral("fn.Address2")), T},
        {QStringLiteral("Location Id"), QStringLiteral("g.Locid"), N},
        {QStringLiteral("Makers No."), upper(QStringLiteral("g.MakersNo")), T},
        {QStringLiteral("Manufacturer"), upper(QStringLiteral("g.Manufacturer")), T},
        {QStringLiteral("Next Thorough Date"), QStringLiteral("g.NextTDate"), D},
        {QStringLiteral("Observations"), upper(QStringLiteral("g.Observations")), T},
        {QStringLiteral("Other Defects"), upper(QStringLiteral("g.OtherDefects")), T},
        {QStringLiteral("Policy"), upper(QStringLiteral("g.PolNo")), T},
        {QStringLiteral("Received Date"), QStringLiteral("g.ReportRec"), D},
        {QStringLiteral("Repairs Reqd"), QStringLiteral("g.RepairsRequired"), T},
        {QStringLiteral("Report Date"), QStringLiteral("g.ReportDate"), D},
        {QStringLiteral("VEL Report Id"), QStringLiteral("g.VELRepId"), N},
        {QStringLiteral("Severity"), QStringLiteral("g.Severity"), N},
        {QStringLiteral("User Comments"), QStringLiteral("x.UserComments"), T},
        {QStringLiteral("User Reference"), upper(QStringLiteral("g.UserRef")), T},
    };
    // The first reference has no number and stands above as "User Reference", so the loop starts
    // at 2: it adds "User Ref 2" on UPPER(g.UserRef2) and so on up to 5.
    for (int i = 2; i <= 5; ++i) {
        fields.append({QStringLiteral("User Ref ") + QString::number(i),
                       upper(QStringLiteral("g.UserRef") + QString::number(i)), T});
    }
    // The year of manufacture has always been kept in the history column.
    fields.append({QStringLiteral("Year of Manuf."), upper(QStringLiteral("g.History")), T});
    // The second test withholds family rows from types at or above kFilterTypeCount, even where
    // familyOf knows a family for them.
    if (const QList<FamilyRow>* family = familyOf(reportType);
        family && reportType < kFilterTypeCount) {
        for (const FamilyRow& r : *family)
            fields.append(
                {QString::fromUtf8(r.caption), upper(QString::fromUtf8(r.column)), r.kind});
    }
    return fields;
}

// Lists the common fields, user references, year, custom fields and family rows, in that order.
// Columns are left without UPPER, and the context supplies the titles that differ between
// customers. `customCount` may be null when the caller does not need the number.
QList<ReportField> ReportFields::searchFields(int reportType, const SearchContext& context,
                                              int* customCount) {
    const FieldKind T = FieldKind::Text;
    const FieldKind D = FieldKind::Date;
    const FieldKind N = FieldKind::Number;
    // The index counts from 0. A title missing from the context gives an empty caption rather than
    // a shorter list, so the positions of the rows after it do not depend on how many titles were
    // supplied.
    auto refTitle = [&context](int i) {
        return i < context.userRefTitles.size() ? context.userRefTitles[i] : QString();
    };
    // The tackle-first forms of the item columns are made by the query's tackle replacement, so
    // the rows name the plain columns here.
    QList<ReportField> fields{
        {QStringLiteral("[None]"), QString(), FieldKind::None},
        {QStringLiteral("Address"), QStringLiteral("n.Address1"), T},
        {QStringLiteral("Attention Of"), QStringLiteral("n.AttentionOf"), T},
        {QStringLiteral("Client Name"), QStringLiteral("n.ClientName"), T},
        {QStringLiteral("Condition"), QStringLiteral("g.Condition"), T},
        {QStringLiteral("Description"), QStringLiteral("g.ItemDescription"), T},
        {QStringLiteral("District"), QStringLiteral("g.District"), T},
        {QStringLiteral("Exam Date"), QStringLiteral("g.ExamDate"), D},
        {QStringLiteral("Examination"), QStringLiteral("g.Examination"), T},
        {QStringLiteral("Form Name"), QStringLiteral("g.FormName"), T},
        {QStringLiteral("History"), QStringLiteral("g.History"), T},
        {QStringLiteral("Inspector"), QStringLiteral("g.Inspector"), T},
        {QStringLiteral("Item Id"), QStringLiteral("g.ItemId"), T},
        {QStringLiteral("Loc. Address"), QStringLiteral("n.Address2"), T},
        {QStringLiteral("Location Id"), QStringLiteral("g.Locid"), N},
        {QStringLiteral("Loc Ref 1"), QStringLiteral("n.LocRef1"), T},
        {QStringLiteral("Loc Ref 2"), QStringLiteral("n.LocRef2"), T},
        {QStringLiteral("Loc Ref 3"), QStringLiteral("n.LocRef3"), T},
        {QStringLiteral("Makers No."), QStringLiteral("g.MakersNo"), T},
        {QStringLiteral("Manufacturer"), QStringLiteral("g.Manufacturer"), T},
        {QStringLiteral("Next Exam Date"), QStringLiteral("g.NextWDate"), D},
        {QStringLiteral("Next Thorough Date"), QStringLiteral("g.NextTDate"), D},
        {QStringLiteral("Observations"), QStringLiteral("g.Observations"), T},
        {QStringLiteral("Other Defects"), QStringLiteral("g.OtherDefects"), T},
        {QStringLiteral("Policy"), QStringLiteral("g.PolNo"), T},
        {QStringLiteral("Received Date"), QStringLiteral("g.ReportRec"), D},
        {QStringLiteral("Repairs Reqd"), QStringLiteral("g.RepairsRequired"), T},
        {QStringLiteral("Report Date"), QStringLiteral("g.ReportDate"), D},
        {QStringLiteral("Report Id"), QStringLiteral("g.VELRepId"), N},
        {QStringLiteral("Severity"), QStringLiteral("g.Severity"), N},
        {QStringLiteral("User Comments"), QStringLiteral("x.UserComments"), T},
        {refTitle(0), QStringLiteral("g.UserRef"), T},
    };
    // The title index is one below the column number: for i = 3 the caption is the third title,
    // refTitle(2), and the column is "g.userref3".
    for (int i = 2; i <= 5; ++i)
        fields.append({refTitle(i - 1), QStringLiteral("g.userref") + QString::number(i), T});
    // This row reads the same column as "History" above. It closes the fixed part: 32 rows, four
    // further references and this one make 37, so custom fields begin at index 37.
    fields.append({QStringLiteral("Year of Manuf."), QStringLiteral("g.History"), T});

    // Custom fields: each non-empty title in order; the column follows the title's position
    // among the listed ones (an empty earlier title moves the later ones up).
    int custom = 0;
    // The limit of ten applies to the titles listed, not to those looked at: with twelve titles of
    // which two are empty, the loop reaches the twelfth and lists ten.
    for (int i = 0; i < context.customTitles.size() && custom < 10; ++i) {
        if (context.customTitles[i].isEmpty())
            continue;
        // Counting up before the column is formed makes the numbering start at 1. Titles "A", ""
        // and "B" give A on x.Custom01 and B on x.Custom02.
        ++custom;
        // The number is padded to two digits with a zero, so 1 gives "x.Custom01" and 10 gives
        // "x.Custom10".
        fields.append({context.customTitles[i],
                       QStringLiteral("x.Custom%1").arg(custom, 2, 10, QLatin1Char('0')), T});
    }
    // With this count a caller can tell the custom rows from the family rows behind them: for a
    // count of 3, indexes 37 to 39 are custom and the family starts at 40.
    if (customCount)
        *customCount = custom;

    // Unlike the filter, there is no upper bound on the type here, so the written schemes receive
    // the rows of the pressure or lifting family. A type without a family ends with the custom
    // fields.
    if (const QList<FamilyRow>* family = familyOf(reportType)) {
        for (const FamilyRow& r : *family) {
            // Caption and column are copied into local strings because they may be altered for
            // this list; the shared table must stay as it is for the filter and for later calls.
            QString caption = QString::fromUtf8(r.caption);
            // The alias has to be renamed before the SWL test below, which looks for "h.SWL" while
            // the table holds "fh.SWL".
            QString column = searchColumn(QString::fromUtf8(r.column));
            if (caption == QLatin1String("Concleding Statement"))
                caption = QStringLiteral("Concluding Statement");
            // The hoist's SWL, or the tackle's SOL first where the query joins the tackle
            // table; without that join the hoist's value is all there is to search.
            if (column == QLatin1String("h.SWL") && context.useTackle)
                column = QStringLiteral("COALESCE (t.SOL, h.SWL)");
            // The kind is taken from the table even when the column was replaced, so "Capacity /
            // SWL" remains a text field in its COALESCE form.
            fields.append({caption, column, r.kind});
        }
    }
    return fields;
}

} // namespace qd::lists

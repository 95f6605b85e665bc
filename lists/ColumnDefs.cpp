/*
 * Holds the column table behind the report lists and turns such a table into descriptions from
 * which a grid can build its columns. SetupGridColumns walks the rows in order and decides each
 * column by its field name first and by its kind second, with makeTextColumn and makeDateColumn
 * filling in the settings that columns of one sort share. Columns flagged with displayRule expect
 * their cell text to pass through applyDisplayRule. The table and the lookup lists are constant,
 * so the functions share no changing state and need no order of calls.
 */
#include "lists/ColumnDefs.h"

namespace qd::lists {

// Position carries meaning here: the first row supplies the key field, and the row number becomes
// part of the component name, so a row inserted in the middle renames the components of the rows
// after it. kColumnDefCount must match the rows: one row too many does not compile, one too few
// leaves a zeroed entry with null names at the end.
const std::array<TColumnDef, kColumnDefCount> ColumnDefs = {{
    {"g_reportid", "Internal Id", 2, false},
    {"g_velrepid", "Report Id", 2, false},
    {"g_reportrec", "Date Received", 1, false},
    {"g_itemid", "Item Id", 0, true},
    {"g_userref", "User Ref", 0, true},
    {"g_formname", "Form Name", 0, false},
    {"g_currep", "Current Report", 2, false},
    {"g_locid", "Loc Id", 2, false},
    {"g_examdate", "Exam Date", 1, true},
    {"g_reportdate", "Report Date", 1, false},
    {"g_itemdescription", "Description", 0, true},
    {"g_manufacturer", "Manufacturer", 0, false},
    {"g_makersno", "Serial No", 0, false},
    {"g_history", "History", 0, false},
    {"g_district", "District", 0, false},
    {"g_polno", "Policy No", 0, false},
    {"g@examination", "Examination", 0, false},
    {"g_condition", "Condition", 0, false},
    {"g@otherdefects", "Other Defects", 0, false},
    {"g@repairsrequired", "Repairs Required", 0, false},
    {"g@observations", "Observations", 0, false},
    {"TheNextExam", "Next Exam", 1, false},
    {"g_lastexam", "Last Exam", 1, false},
    {"g_actionscomplete2", "Actions Complete", 2, false},
    {"g_ignoreoverdue2", "Ignore Overdue", 2, false},
    {"g_inspector", "Inspector", 0, false},
    {"g_insptype", "Inspection Type", 0, false},
    {"g_nextinsptype", "Next Insp Type", 0, false},
    {"g_inspfrom", "Inspection From", 1, false},
    {"g_inspto", "Inspection To", 1, false},
    {"g_nexttdate", "Next Thorough Date", 1, false},
    {"g_nextwdate", "Next Working Date", 1, false},
    {"n_clientname", "Client Name", 0, false},
    {"n_address1", "Address", 0, false},
    {"n_attentionof", "Attention of", 0, false},
    {"g_severity", "Severity", 2, false},
    {"n_address2", "Location Address", 0, false},
    {"x@usercomments", "User Comments", 0, false},
    {"TimeSeen", "User Viewed", 1, false},
    {"g_comments", "Comments (PNA)", 0, false},
    {"g_userref2", "User Ref2", 0, false},
    {"g_userref3", "User Ref3", 0, false},
    {"g_userref4", "User Ref4", 0, false},
    {"g_userref5", "User Ref5", 0, false},
    {"x_custom01", "Custom01", 0, false},
    {"x_custom02", "Custom02", 0, false},
    {"x_custom03", "Custom03", 0, false},
    {"x_custom04", "Custom04", 0, false},
    {"x_custom05", "Custom05", 0, false},
    {"x_custom06", "Custom06", 0, false},
    {"n_locref1", "Loc Ref 1", 0, false},
    {"n_locref2", "Loc Ref 2", 0, false},
    {"n_locref3", "Loc Ref 3", 0, false},
    {"TheScheme", "Scheme No", 0, false},
    {"TheSOL", "SOL", 0, false},
    {"TheSWL", "SWL", 0, false},
    {"g_UserStatus", "User Status", 0, false},
    {"g_HSECopy", "HSE Notified", 0, false},
    {"g_FernLocId", "Internal Loc Id", 2, false},
    {"g_SupReqd", "Sup Reqd", 0, false},
    {"g@SupText", "Sup Detail", 0, false},
    {"g_pnacount", "PNA Count", 2, false},
}};

namespace {

// The values run from 1, so each is one more than its position in the array.
constexpr LookupItem kSeverityItems[] = {
    {1, "Clear"},         {2, "Observation"}, {3, "Time Qualified Defect"}, {4, "Immediate Defect"},
    {5, "Not Available"},
};

// Texts repeat, for example 501 and 502 both read "ZNA2", so only the value identifies an entry.
// The values have gaps and do not ascend to the end (3032 follows 6002), which rules out lookup by
// position or binary search.
constexpr LookupItem kReportTypeItems[] = {
    {1, "PS1"},       {2, "PS2"},       {3, "PS3"},      {4, "PS4"},       {5, "B1J"},
    {6, "B17J"},      {7, "B2J"},       {8, "B106J"},    {9, "BE17J"},     {10, "BE58J"},
    {11, "BEE17J"},   {12, "BE56J"},    {13, "BE2J"},    {14, "BE106J"},   {15, "BE1J"},
    {16, "BE59J"},    {17, "BE55J"},    {18, "BE55AJ"},  {19, "BE57J"},    {20, "BE60J"},
    {21, "B99J"},     {25, "PS1J"},     {26, "PS2J"},    {27, "PS3J"},     {28, "PS4J"},
    {29, "FT3"},      {30, "DR6"},      {300, "PRESS"},  {301, "PRESS1"},  {302, "PRESS2"},
    {310, "PRESSNI"}, {501, "ZNA2"},    {502, "ZNA2"},   {1001, "L4"},     {1002, "LT4"},
    {1003, "L3"},     {1004, "L2J"},    {1006, "L55J"},  {1007, "L54AJR"}, {1008, "LE54JI"},
    {1009, "LE55J"},  {1010, "LE4J"},   {1011, "L5J"},   {1012, "LTE5J"},  {1013, "LE54J"},
    {1014, "LE3J"},   {1015, "LE3"},    {1016, "LE4"},   {1300, "LSE1"},   {2001, "ZNA1"},
    {3001, "M1J"},    {3002, "EL1"},    {3003, "D4J"},   {3004, "EL2"},    {3005, "D6BCJ"},
    {3006, "D13J"},   {3007, "D6BCJL"}, {3009, "IEE"},   {3010, "D5J"},    {3011, "D8J"},
    {3012, "PAT1"},   {3020, "PUWER"},  {3021, "DE13J"}, {3022, "DE6BCJ"}, {3023, "DE6BCJL"},
    {3024, "DE8J"},   {3025, "DE4BJ1"}, {3026, "D4BJ"},  {3027, "ER1"},    {3028, "IEE"},
    {3029, "D4BJ1"},  {3030, "EO1"},    {3031, "EO2"},   {4001, "OHS5"},   {4002, "LEV1"},
    {4003, "LEV2"},   {5001, "L20J"},   {5002, "L30A"},  {5003, "L30B"},   {6002, "Unsup"},
    {3032, "EO3"},    {3033, "EO1"},
};

bool startsWithNoCase(const QString& s, const char* prefix) {
    return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// "g_userref" → 1, "g_userref2" … "g_userref5" → 2…5; 0 for anything else.
int userRefNumber(const QString& field) {
    static const char* const names[] = {"g_userref", "g_userref2", "g_userref3", "g_userref4",
                                        "g_userref5"};
    for (int i = 0; i < 5; ++i) {
        // The whole name is compared because all five names begin with "g_userref"; a prefix test
        // would return 1 for "g_userref3".
        if (field.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// Leaves caption, visibility and lookup as the caller set them. displayRule is off by default in
// GridColumnSetup, so a text column has to have it switched on here.
void makeTextColumn(GridColumnSetup& c) {
    c.editor = EditorKind::Text;
    c.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    c.displayRule = true;
}

void makeDateColumn(GridColumnSetup& c) {
    c.editor = EditorKind::Date;
    c.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    c.displayRule = false;
}

} // namespace

// These are the fallback titles, not the captions in ColumnDefs, which read "User Ref2" where this
// list has "User Ref 2". SetupGridColumns reads entry n - 1 for n up to 5, so the list must keep
// five entries.
QStringList defaultUserRefTitles() {
    return {QStringLiteral("User Ref"), QStringLiteral("User Ref 2"), QStringLiteral("User Ref 3"),
            QStringLiteral("User Ref 4"), QStringLiteral("User Ref 5")};
}

QList<GridColumnSetup> SetupGridColumns(const QString& viewName, const QStringList& userRefTitles,
                                        std::span<const TColumnDef> defs) {
    const QStringList defaults = defaultUserRefTitles();
    QList<GridColumnSetup> columns;
    columns.reserve(static_cast<qsizetype>(defs.size()));
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const TColumnDef& def = defs[i];
        GridColumnSetup c;
        c.index = static_cast<int>(i);
        // For a view named "List", row 4 becomes "ListCol4".
        c.componentName = viewName + QLatin1String("Col") + QString::number(c.index);
        c.fieldName = QString::fromLatin1(def.FieldName);
        c.caption = QString::fromLatin1(def.Caption);
        c.visible = def.Visible;

        // The name tests come before the kind test, so a user-reference row becomes a text column
        // whatever its Kind says.
        if (startsWithNoCase(c.fieldName, "g_userref")) {
            // Titles go by the exact name; a name beyond the five keeps its own caption.
            const int n = userRefNumber(c.fieldName);
            if (n > 0) {
                c.captionSource = CaptionSource::UserRefTitle;
                c.userRefTitle = n;
                // With three titles supplied, "g_userref2" (n = 2) takes entry 1 of them, while
                // "g_userref4" (n = 4) is beyond their end and takes entry 3 of the defaults,
                // "User Ref 4".
                c.caption =
                    n <= userRefTitles.size() ? userRefTitles.at(n - 1) : defaults.at(n - 1);
            }
            makeTextColumn(c);
        } else if (startsWithNoCase(c.fieldName, "x_custom")) {
            // This overrides the row's own Visible flag; only the choice between date and text
            // editor still follows the row.
            c.visible = false;
            c.customizable = false;
            if (def.Kind == KindDate)
                makeDateColumn(c);
            else
                makeTextColumn(c);
        } else if (c.fieldName.compare(QLatin1String("g_severity"), Qt::CaseInsensitive) == 0 ||
                   c.fieldName.compare(QLatin1String("g_reporttype"), Qt::CaseInsensitive) == 0) {
            // "g_reporttype" has no row in ColumnDefs, so that case applies only to other tables
            // passed as defs.
            c.editor = EditorKind::ImageCombo;
            // Only the two exact names reach this point, so a prefix test is enough to tell them
            // apart.
            c.lookup = startsWithNoCase(c.fieldName, "g_severity") ? LookupList::Severity
                                                                   : LookupList::ReportType;
            c.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
            c.displayRule = false;
        } else if (def.Kind == KindDate) {
            makeDateColumn(c);
        } else {
            makeTextColumn(c);
        }
        columns.append(c);
    }
    return columns;
}

QString keyFieldName(std::span<const TColumnDef> defs) {
    // front() on an empty span is undefined, hence the test first.
    return defs.empty() ? QString() : QString::fromLatin1(defs.front().FieldName);
}

int columnDefIndex(const QString& fieldName, std::span<const TColumnDef> defs) {
    // The first match wins if a name occurs twice. The result equals GridColumnSetup::index for
    // columns built from the same defs.
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (fieldName.compare(QLatin1String(defs[i].FieldName), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString applyDisplayRule(const QString& text) {
    QString out = text;
    // Pairs are taken from the left without overlap: "~~~~" becomes two blanks and "~~~" becomes a
    // blank followed by "~". Neither replacement produces text the other looks for, so their order
    // does not matter.
    out.replace(QLatin1String("~~"), QLatin1String(" "));
    out.replace(QLatin1Char('\t'), QLatin1String("  "));
    return out;
}

std::span<const LookupItem> severityItems() {
    return kSeverityItems;
}

std::span<const LookupItem> reportTypeItems() {
    return kReportTypeItems;
}

} // namespace qd::lists

/*
 * Moves the standing filter between the settings and a FilterChoice, and turns a choice into the
 * table and condition texts that list queries join. The report type comes first throughout,
 * because it selects both the fixed joins and the field list that the row indexes refer to. build
 * then adds the rule rows up to the first one without a field, with FieldRules supplying each
 * comparison.
 */
#include "lists/DataFilter.h"

#include "lists/ReportFields.h"
#include "platform/Settings.h"

namespace qd::lists {

namespace {

struct TypeLists {
    const char* fromText;
    QList<const char*> conditions;
};

// What each report type adds besides the rows: the FROM text after "global g, " and the fixed
// condition lines, in order.
const TypeLists& typeLists(int reportType) {
    // The position in this table is the report type, so the entries must keep their order. Each
    // FROM text ends in a comma, so whatever follows it must be another table. The table is
    // static, which keeps the returned reference valid.
    static const QList<TypeLists> table{
        {"nameaddr fn, ", {"AND g.ReportId=fn.ReportId"}},
        {"nameaddr fn LEFT OUTER JOIN psr fp ON fn.ReportId=fp.ReportId, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'B%'"}},
        {"nameaddr fn LEFT OUTER JOIN hoist fh ON fn.ReportId=fh.ReportId, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'L%'"}},
        {"nameaddr fn LEFT OUTER JOIN elecdata fd ON fn.ReportId=fd.ReportId, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'E%'"}},
        {"coshh fc, nameaddr fn, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ItemId LIKE 'N%'", "AND g.ReportId=fc.ReportId"}},
        {"press fp, nameaddr fn, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ReportType >= 5000", "AND g.ReportType < 6000",
          "AND g.ReportId=fp.ReportId"}},
        {"nameaddr fn, ",
         {"AND g.ReportId=fn.ReportId", "AND g.ReportType >= 2000", "AND g.ReportType < 3000"}},
    };
    return table[reportType >= 0 && reportType < table.size() ? reportType : 0];
}

} // namespace

FilterChoice DataFilter::load(const platform::Settings& settings) {
    const platform::Settings::SavedFilter saved = settings.savedFilter();
    FilterChoice choice;
    choice.enabled = saved.enabled.value_or(false);
    choice.orRows = saved.orFilter.value_or(0) == 1;
    // Leaving here keeps the default rows, even when the settings hold rules.
    if (!choice.enabled)
        return choice;
    const int type = saved.reportTypes.value_or(0);
    choice.reportType = type >= 0 && type < ReportFields::kFilterTypeCount ? type : 0;
    // Field indexes count within the list of the chosen type, so the type has to be settled before
    // they can be checked.
    const int fieldCount = int(ReportFields::filterFields(choice.reportType).size());
    for (int i = 0; i < 4; ++i) {
        RuleRow& row = choice.rows[i];
        const int field = saved.searchField[i].value_or(0);
        // An index outside the list becomes 0, which also takes the rows below it out of the
        // filter, since activeRowCount stops there.
        row.field = field >= 0 && field < fieldCount ? field : 0;
        row.rule = saved.searchRule[i].value_or(-1);
        row.text = saved.searchData[i].value_or(QString());
    }
    return choice;
}

bool DataFilter::store(platform::Settings& settings, const FilterChoice& choice) {
    platform::Settings::SavedFilter saved;
    saved.enabled = choice.enabled;
    saved.orFilter = choice.orRows ? 1 : 0;
    saved.reportTypes = choice.reportType;
    for (int i = 0; i < 4; ++i) {
        saved.searchField[i] = choice.rows[i].field;
        saved.searchRule[i] = choice.rows[i].rule;
        saved.searchData[i] = choice.rows[i].text;
    }
    return settings.setSavedFilter(saved);
}

int DataFilter::activeRowCount(const FilterChoice& choice) {
    int n = 0;
    // With fields 3, 0, 2, 5 the count is 1: the rows after the gap are ignored.
    while (n < 4 && choice.rows[n].field > 0)
        ++n;
    return n;
}

bool DataFilter::build(const FilterChoice& choice, FilterLists* out, QString* error) {
    // Collected locally and copied to out only at the end, so the early returns leave out
    // untouched.
    FilterLists lists;
    if (choice.enabled) {
        const TypeLists& type = typeLists(choice.reportType);
        lists.tables << QStringLiteral("global g, ") << QString::fromUtf8(type.fromText);
        for (const char* line : type.conditions)
            lists.conditions << QString::fromUtf8(line);
        const QList<ReportField> fields = ReportFields::filterFields(choice.reportType);
        const int rows = activeRowCount(choice);
        for (int i = 0; i < rows; ++i) {
            const RuleRow& row = choice.rows[i];
            if (row.field >= fields.size()) {
                if (error)
                    *error = QStringLiteral("Filter rule %1 names no field.").arg(i + 1);
                return false;
            }
            const ReportField& field = fields[row.field];
            QString why;
            const std::optional<QString> condition =
                FieldRules::condition(field.kind, row.rule, row.text, true, &why);
            if (!condition) {
                if (error) {
                    // A date keeps the conversion's own message; the other faults name the row.
                    *error = field.kind == FieldKind::Date
                                 ? why
                                 : QStringLiteral("Filter rule %1 (%2): %3")
                                       .arg(i + 1)
                                       .arg(field.caption, why);
                }
                return false;
            }
            // The bracket opens with the first row and closes after the last, giving for example
            // "and (a …", "or b …", ")". Without it, an "or" row would escape the type conditions
            // above, because AND binds tighter than OR in SQL.
            const QString lead = i == 0          ? QStringLiteral("and (")
                                 : choice.orRows ? QStringLiteral("or ")
                                                 : QStringLiteral("and ");
            lists.conditions << lead + field.column + QLatin1Char(' ') + *condition;
        }
        if (rows > 0)
            lists.conditions << QStringLiteral(")");
    }
    *out = lists;
    return true;
}

} // namespace qd::lists

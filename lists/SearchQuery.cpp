/*
 * Builds the SQL text of a report search by joining pieces in a fixed order. whereText starts from
 * the skeleton of the report type and appends the current-only condition, the bracketed rule rows
 * and the archive condition. compose then fills the markers, rebuilds the select list and, when
 * the tackle table is joined, rewrites item columns to prefer its values. usesTackle decides on
 * that join for all these steps, because alias t may be named only where the skeleton brings it
 * in. An empty text stands for a fault in a rule row.
 */
#include "lists/SearchQuery.h"

#include "session/QueryComposer.h"

namespace qd::lists {

namespace {

// The text ends in a comma so that global g comes last in FROM. A JOIN binds tighter than a comma,
// so the joins that follow can name g in their ON clause but not n or x, which are matched to g in
// WHERE.
const QString kNameComments = QStringLiteral("Select g.* From /*FT*/ nameaddr n, Comments x, ");
const QString kJoinKeys = QStringLiteral("g.ReportId=n.ReportId AND g.VELRepId=x.VELRepId ");
const QString kTackleJoin =
    QStringLiteral(" global g LEFT OUTER JOIN tackle t ON g.VELRepId=t.VELRepId ");

// Replaces `from` by `to` without regard to case, outside single-quoted literals.
QString replaceOutsideLiterals(const QString& text, const QString& from, const QString& to) {
    // `from` must not be empty: a match moves on by its length, so an empty one would never
    // advance.
    QString out;
    out.reserve(text.size() + 64);
    bool inLiteral = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'')) {
            // A doubled quote inside a literal toggles twice and leaves the state as it was.
            inLiteral = !inLiteral;
            out += c;
            ++i;
            continue;
        }
        // Near the end mid returns fewer characters than `from` has, which cannot match.
        if (!inLiteral && text.mid(i, from.size()).compare(from, Qt::CaseInsensitive) == 0) {
            out += to;
            i += from.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

bool SearchQuery::usesTackle(int reportType, bool searchTackle) {
    return searchTackle &&
           (reportType == ReportFields::AllTypes || reportType == ReportFields::Lifting);
}

// Every branch must end in a complete condition, since whereText appends texts that begin with
// AND.
QString SearchQuery::skeleton(int reportType, bool searchTackle) {
    const bool tackle = usesTackle(reportType, searchTackle);
    switch (reportType) {
    case ReportFields::PressurePlant:
        return kNameComments +
               QStringLiteral(" global g LEFT OUTER JOIN psr p ON g.ReportId=p.ReportId "
                              "Where /*FW*/ g.ItemId LIKE 'B%' AND ") +
               kJoinKeys;
    case ReportFields::Lifting:
        return kNameComments +
               (tackle ? kTackleJoin + QStringLiteral("LEFT OUTER JOIN hoist h ON "
                                                      "g.ReportId=h.ReportId ")
                       : QStringLiteral(" global g LEFT OUTER JOIN hoist h ON "
                                        "g.ReportId=h.ReportId ")) +
               QStringLiteral("Where /*FW*/ g.ItemId LIKE 'L%' AND ") + kJoinKeys;
    case ReportFields::Electrical:
        return kNameComments +
               QStringLiteral(" global g LEFT OUTER JOIN elecdata d ON g.ReportId=d.ReportId "
                              "Where /*FW*/ g.ItemId LIKE 'E%' AND g.ReportId=n.ReportId AND "
                              "g.VELRepId=x.VELRepId");
    case ReportFields::LocalExhaust:
        // coshh is matched in WHERE, so a report without a coshh row drops out; the types that use
        // LEFT OUTER JOIN keep a report with no detail row.
        return QStringLiteral("Select g.* From /*FT*/ global g, coshh c, nameaddr n, Comments x "
                              "Where /*FW*/ g.ItemId LIKE 'N%' AND g.ReportId=c.ReportId AND ") +
               kJoinKeys;
    case ReportFields::PowerPress:
        return QStringLiteral(
                   "Select g.* From /*FT*/ global g LEFT OUTER JOIN press p ON "
                   "g.reportid=p.reportid,  nameaddr n, Comments x Where /*FW*/ g.ReportType >= "
                   "5000 AND g.ReportType < 6000    AND ") +
               kJoinKeys;
    case ReportFields::NotAvailables:
        // The brackets hold the OR together. Without them a row with Overridevisit = 'v' would be
        // paired with every address and comment row, as the join keys would bind only to the
        // second test.
        return QStringLiteral("Select g.* From /*FT*/ global g,  nameaddr n, Comments x  Where "
                              "/*FW*/  ((g.Overridevisit = 'v') or (g.InspType='v'))  AND ") +
               kJoinKeys;
    case ReportFields::SchemesPress:
        return kNameComments +
               QStringLiteral(" global g LEFT OUTER JOIN psr p ON g.ReportId=p.ReportId "
                              "Where /*FW*/ g.ItemId LIKE 'B%' AND g.FORMNAME like 'PRESS%' "
                              "AND ") +
               kJoinKeys;
    case ReportFields::SchemesLoler:
        return kNameComments +
               QStringLiteral(" global g LEFT OUTER JOIN hoist h ON g.ReportId=h.ReportId "
                              "Where /*FW*/ g.ItemId LIKE 'L%' AND g.FORMNAME like 'LSE1%' "
                              "AND ") +
               kJoinKeys;
    // Takes AllTypes and any number outside the list, with no test on the kind of item.
    default:
        return kNameComments + (tackle ? kTackleJoin : QStringLiteral(" global g ")) +
               QStringLiteral("Where /*FW*/ ") + kJoinKeys;
    }
}

QString SearchQuery::whereText(const SearchRequest& request, QString* error) {
    const bool tackle = usesTackle(request.reportType, request.searchTackle);
    QString sql = skeleton(request.reportType, request.searchTackle);
    if (request.currentOnly)
        sql += QStringLiteral(" AND g.Currep = 1 ");

    // Row field numbers are indexes into the list built here, so the request must carry the same
    // report type, titles and tackle setting as the list the user chose from.
    const ReportFields::SearchContext context{request.userRefTitles, request.customTitles, tackle};
    const QList<ReportField> fields = ReportFields::searchFields(request.reportType, context);
    QString rows;
    for (int i = 0; i < 4; ++i) {
        const RuleRow& row = request.rows[i];
        // The first row without a field ends the rules: fields 3, 0, 5 give one condition, and the
        // third row is not read.
        if (row.field <= 0)
            break;
        if (row.field >= fields.size()) {
            if (error)
                *error = QStringLiteral("Search rule %1 names no field.").arg(i + 1);
            return {};
        }
        const ReportField& field = fields[row.field];
        QString why;
        const std::optional<QString> condition =
            FieldRules::condition(field.kind, row.rule, row.text, true, &why);
        if (!condition) {
            // A date fault is passed on as it stands; others get the row number, counted from 1,
            // and the caption. Caption and reason go in by one arg call, so a percent sign with a
            // digit in the caption is not taken for a place marker.
            if (error) {
                *error = field.kind == FieldKind::Date ? why
                                                       : QStringLiteral("Search rule %1 (%2): %3")
                                                             .arg(i + 1)
                                                             .arg(field.caption, why);
            }
            return {};
        }
        // The first row opens the bracket and later ones add the joining word, so two rows give "
        // AND ( A or B ) ". Without the bracket an "or" would let rows past the type and archive
        // conditions.
        rows += i == 0           ? QStringLiteral(" AND ( ")
                : request.orRows ? QStringLiteral(" or ")
                                 : QStringLiteral(" and ");
        rows += field.column + QLatin1Char(' ') + *condition;
    }
    if (!rows.isEmpty())
        sql += rows + QStringLiteral(" ) ");
    // COALESCE counts a null flag as not archived; a plain comparison with null would drop the
    // row.
    sql += QStringLiteral(" AND COALESCE(g.ArchiveFlag, 0) <> 1 ");
    return sql;
}

QString SearchQuery::compose(const SearchRequest& request, const ListConditions& conditions,
                             const QStringList& shownFields, QString* error) {
    const QString where = whereText(request, error);
    // The skeleton is never empty, so an empty text can only mean a faulty row, already described
    // in `error`.
    if (where.isEmpty())
        return {};
    const QString filled = session::QueryComposer::ApplyFilterPlaceholders(
        where, conditions.policyCondition, conditions.filterConditions, conditions.filterTables);
    return rebuildSelect(filled, shownFields, usesTackle(request.reportType, request.searchTackle));
}

// Makes one pass per pair over the result of the pass before. The text g.Severity >= 3 becomes
// COALESCE (t.Severity, g.Severity) >= 3, and the g column inside is not matched again because the
// scan goes on after the inserted text. A further run over this output would wrap that column once
// more. For an item with no tackle row the outer join gives nulls, and COALESCE falls back to g.
QString SearchQuery::applyTackleReplacements(const QString& sql) {
    // The sub-select pair matches only the same text, spaces and empty comment included. The space
    // after g.UserRef keeps longer names that begin with it out of the match; whereText writes a
    // space after each rule column, which suits this. Style 103 reads the text date as
    // day/month/year.
    static const QList<QPair<QString, QString>> kReplacements{
        {QStringLiteral("(Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid)"),
         QStringLiteral("COALESCE (t.SOL, (Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = "
                        "g.Reportid))")},
        {QStringLiteral("g.UserRef "), QStringLiteral("COALESCE (t.UserRef, g.UserRef) ")},
        {QStringLiteral("g.Severity"), QStringLiteral("COALESCE (t.Severity, g.Severity)")},
        {QStringLiteral("g.Manufacturer"),
         QStringLiteral("COALESCE (t.MakerName, g.Manufacturer)")},
        {QStringLiteral("g.MakersNo"), QStringLiteral("COALESCE (t.MakerNo, g.MakersNo)")},
        {QStringLiteral("g.ItemDescription"),
         QStringLiteral("COALESCE (t.Description, g.ItemDescription)")},
        {QStringLiteral("g.Observations"),
         QStringLiteral("COALESCE (t.Observations, g.Observations)")},
        {QStringLiteral("g.NextWDate"),
         QStringLiteral("COALESCE (CONVERT (DateTime, t.NextDate, 103), g.NextWDate)")},
    };
    QString out = sql;
    for (const auto& [from, to] : kReplacements)
        out = replaceOutsideLiterals(out, from, to);
    return out;
}

QString SearchQuery::rebuildSelect(const QString& sql, const QStringList& shownFields,
                                   bool useTackle) {
    // The list is rebuilt first, so that the replacements reach the newly written columns as well.
    const QString rebuilt = session::QueryComposer::BuildListSelect(sql, shownFields);
    return useTackle ? applyTackleReplacements(rebuilt) : rebuilt;
}

QString SearchQuery::bannerText(qsizetype rows) {
    return QString::number(rows) + QStringLiteral(" Reports Located");
}

} // namespace qd::lists

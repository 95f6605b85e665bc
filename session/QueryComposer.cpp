/*
 * Builds list queries by text replacement and prepares list texts for display. A query passes
 * through two independent steps: one puts policy and filter text in place of comment markers, the
 * other swaps everything before the first " FROM " for columns made from the grid's field names.
 * Both work on plain text without parsing the SQL, so they depend on exact spellings such as the
 * blanks around FROM. The display helpers form a chain of expanding, flattening and shortening. No
 * state is kept between calls.
 */
#include "session/QueryComposer.h"

namespace qd::session {

namespace {

const QString kFtMarker = QStringLiteral("/*FT*/");
const QString kFt2Marker = QStringLiteral("/*FT2*/");
const QString kFwMarker = QStringLiteral("/*FW*/");
const QString kFw2Marker = QStringLiteral("/*FW2*/");

// The sub-queries say "FROM/**/" so that the search for the list's own " FROM " never stops
// inside them when a text is rebuilt a second time.
const QString kTheAction = QStringLiteral(
    "case WHEN (g.reporttype in (1006, 1009) and (g.severity = 4)) then "
    "CONVERT(varchar(2000), g.repairsrequired) WHEN (g.reporttype in (1006, 1009) and "
    "(g.severity = 3)) then CONVERT(varchar(2000), g.condition) WHEN (g.reporttype in (1003)) "
    "then CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), g.otherdefects) "
    "+' '+CONVERT(varchar(2000), g.observations) WHEN (g.severity >= 3) then "
    "CONVERT(varchar(2000), g.repairsrequired) WHEN (g.severity < 3) then "
    "CONVERT(varchar(2000), g.repairsrequired)+' '+CONVERT(varchar(2000), g.observations) end");
// Picks the earliest of three dates. A NULL on the right of a comparison counts as 2099, and a
// NULL on the left makes its branch fail. With nextexam NULL, nexttdate in May and nextwdate in
// March, the first two branches fail and the third gives March. When all three are NULL, the else
// branch gives NULL.
const QString kTheNextExam = QStringLiteral(
    "(case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND (g.nextexam <= "
    "coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate <= coalesce "
    "(g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce (g.nextwdate,'2099-01-01')) then "
    "g.nexttdate when (g.nextwdate <= coalesce (g.nextexam,'2099-01-01')) AND (g.nextwdate <= "
    "coalesce (g.nexttdate,'2099-01-01')) then g.nextwdate else g.nextexam END) ");
// Runs once per report row through g.Reportid, so the outer query must name its main table g. A
// report without a matching row gives NULL.
const QString kTheScheme =
    QStringLiteral("(Select SysNo FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ");
const QString kTheSOL =
    QStringLiteral("(Select SOL FROM/**/ PSR zp WHERE zp.ReportId = g.Reportid) ");
const QString kTheSWL =
    QStringLiteral("(Select SWL FROM/**/ Hoist zh WHERE zh.ReportId = g.Reportid) ");

// The dot counts as part of a name, so the "g" in "dbo.g.x" is not taken for an alias of its own.
bool isIdentifierChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') ||
           c == QLatin1Char('#') || c == QLatin1Char('$') || c == QLatin1Char('.');
}

QString replaceAllNoCase(QString text, const QString& marker, const QString& with) {
    return text.replace(marker, with, Qt::CaseInsensitive);
}

} // namespace

// Copies the text one character at a time and keeps track of whether it is inside quotes.
// "g.severity = 4 and x = 'g.'" becomes "g2.severity = 4 and x = 'g.'".
QString QueryComposer::renameGlobalAlias(const QString& text) {
    QString out;
    out.reserve(text.size() + 16);
    bool inLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote inside a literal closes and reopens it: the state is right again
            // after the second quote.
            inLiteral = !inLiteral;
            out.append(c);
            continue;
        }
        if (!inLiteral && (c == QLatin1Char('g') || c == QLatin1Char('G')) && i + 1 < text.size() &&
            text.at(i + 1) == QLatin1Char('.') && (i == 0 || !isIdentifierChar(text.at(i - 1)))) {
            // Only the letter is replaced here; the dot is copied by the next round of the loop.
            out.append(QLatin1String("g2"));
            continue;
        }
        out.append(c);
    }
    return out;
}

QString QueryComposer::ApplyFilterPlaceholders(const QString& sql, const QString& policyCondition,
                                               const QStringList& filterConditions,
                                               const QStringList& filterTables) {
    QString result = sql;
    QString conditions;
    if (!filterConditions.isEmpty()) {
        if (filterTables.size() >= 2) {
            const QString& extraTables = filterTables.at(1);
            result = replaceAllNoCase(result, kFtMarker, extraTables);
            result = replaceAllNoCase(result, kFt2Marker, renameGlobalAlias(extraTables));
        }
        for (const QString& line : filterConditions)
            conditions += line + QLatin1String("\r\n");
    }
    // Nothing is put between the policy condition and the filter lines, so each line must bring
    // its own AND. An empty policy with the line "AND g.severity = 4" gives "(1=1) AND g.severity
    // = 4", CR LF and " AND ". The closing AND needs a further condition after the marker in the
    // query.
    conditions = (policyCondition.isEmpty() ? QStringLiteral("(1=1) ") : policyCondition) +
                 conditions + QLatin1String(" AND ");
    result = replaceAllNoCase(result, kFwMarker, conditions);
    result = replaceAllNoCase(result, kFw2Marker, renameGlobalAlias(conditions));
    return result;
}

// Compares code units with ASCII ranges, since QChar::isLetter would also accept letters of other
// alphabets.
bool QueryComposer::isSafeFieldName(const QString& fieldName) {
    if (fieldName.isEmpty())
        return false;
    for (const QChar c : fieldName) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '@';
        if (!ok)
            return false;
    }
    return true;
}

// The computed names are tried first; after that only the second character decides. "g_polno" has
// "_" at index 1 and becomes "g.polno", while "TheOther" has "h" there and stays as it is.
QString QueryComposer::fieldExpression(const QString& fieldName) {
    struct Computed {
        const char* name;
        const QString* expression;
    };
    static const Computed computed[] = {
        {"TheAction", &kTheAction}, {"TheNextExam", &kTheNextExam}, {"TheScheme", &kTheScheme},
        {"TheSOL", &kTheSOL},       {"TheSWL", &kTheSWL},
    };
    for (const Computed& c : computed) {
        if (fieldName.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return *c.expression;
    }
    QString expression = fieldName;
    if (expression.size() >= 2) {
        if (expression.at(1) == QLatin1Char('_')) {
            expression[1] = QLatin1Char('.');
        } else if (expression.at(1) == QLatin1Char('@')) {
            // The dot must be in place before the text is wrapped, because wrapping moves the
            // field name away from index 1.
            expression[1] = QLatin1Char('.');
            expression = QLatin1String("CONVERT(varchar(2000), ") + expression + QLatin1Char(')');
        }
    }
    return expression;
}

QString QueryComposer::BuildListSelect(const QString& sql, const QStringList& visibleFields) {
    // Searched without regard to case in the text itself (not in an upper-cased copy, whose
    // length can differ for some letters).
    const qsizetype fromPos = sql.indexOf(QLatin1String(" FROM "), 0, Qt::CaseInsensitive);
    if (fromPos < 0)
        return sql;

    QString columns = QStringLiteral("SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId");
    if (sql.contains(QLatin1String("USERSEEN"), Qt::CaseInsensitive))
        columns += QLatin1String(", TimeSeen ");
    else
        columns += QLatin1String(", NULL AS TimeSeen ");

    for (const QString& field : visibleFields) {
        // These three columns are already in the fixed start of the list, and a second copy would
        // give the result two columns of the same name.
        if (field.compare(QLatin1String("timeseen"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("g_reportid"), Qt::CaseInsensitive) == 0 ||
            field.compare(QLatin1String("g_VELRepId"), Qt::CaseInsensitive) == 0)
            continue;
        // Must come before the line below, which pastes the name into the SQL twice: inside the
        // expression and as the alias.
        if (!isSafeFieldName(field))
            continue;
        columns += QLatin1String(", ") + fieldExpression(field) + QLatin1String(" As ") + field;
    }
    // The tail keeps the leading blank of " FROM ", so a later rebuild finds it again.
    return columns + QLatin1Char(' ') + sql.mid(fromPos);
}

QString QueryComposer::ExpandLineBreaks(const QString& text) {
    QString out = text;
    return out.replace(QLatin1String("~~"), QLatin1String("\r\n"));
}

// Works character by character, so the length stays the same and a CR LF pair becomes two blanks.
QString QueryComposer::FlattenLineBreaks(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return out;
}

// The dots come on top of the limit: with 40, a text of 41 characters becomes 43 long.
QString QueryComposer::Shorten(const QString& text, int limit) {
    if (limit < 0)
        limit = 0;
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QLatin1String("...");
}

// Expanding must come first, so that the breaks it makes are flattened too: "a~~b" ends as "a",
// two blanks and "b".
QString QueryComposer::StringGetText(const QString& text) {
    return FlattenLineBreaks(ExpandLineBreaks(text));
}

QString QueryComposer::StringGetTextLimit(const QString& text) {
    return Shorten(StringGetText(text), 40);
}

} // namespace qd::session

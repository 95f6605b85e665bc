/*
 * Offers the rules for a kind of field and turns a chosen rule and the typed text into the SQL
 * after the column name. A rule is just its position in the list from captions, so that order, the
 * switch and the operator tables in condition, and the index in defaultRule have to change
 * together. Typed text enters the SQL through quoted, while dates and numbers are parsed first and
 * written anew from the parsed value.
 */
#include "lists/FieldRules.h"

#include <QDate>

namespace qd::lists {

QStringList FieldRules::captions(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
        return {QStringLiteral("Contains"), QStringLiteral("Doesn't contain"),
                QStringLiteral("Is exactly"), QStringLiteral("Is not")};
    case FieldKind::Date:
        return {QStringLiteral("Is before the"),
                QStringLiteral("Is after the"),
                QStringLiteral("Is on or before the"),
                QStringLiteral("Is on or after the"),
                QStringLiteral("Is the"),
                QStringLiteral("Is not the")};
    case FieldKind::Number:
        return {QStringLiteral("Is less than"), QStringLiteral("Is greater than"),
                QStringLiteral("Is exactly"), QStringLiteral("Is not")};
    case FieldKind::None:
        break;
    }
    return {};
}

int FieldRules::defaultRule(FieldKind kind, bool numberPrefersExactly) {
    if (kind == FieldKind::None)
        return -1;
    // Index 2 is "Is exactly" in the Number list.
    return kind == FieldKind::Number && numberPrefersExactly ? 2 : 0;
}

QString FieldRules::quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// Brackets make a pattern character literal: "50%_a" becomes "50[%][_]a". A "]" needs none, since
// it has no special meaning without an opening bracket.
QString FieldRules::likeEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            out += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString FieldRules::invalidDateText(const QString& text) {
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid date");
}

QString FieldRules::invalidNumberText(const QString& text) {
    return QLatin1Char('[') + text + QStringLiteral("] is not a valid number");
}

// The caller's `error` may be null; the result alone then tells of the failure.
std::optional<QString> FieldRules::condition(FieldKind kind, int rule, const QString& text,
                                             bool upperText, QString* error) {
    const int count = int(captions(kind).size());
    // This check guards the table lookups below, which index by rule unchecked. FieldKind::None
    // has no captions, so any rule is refused here.
    if (rule < 0 || rule >= count) {
        if (error)
            *error = QStringLiteral("No rule is chosen for the field.");
        return std::nullopt;
    }
    static const char* const kCompare[] = {"< ", "> ", "<= ", ">= ", "= ", "<> "};
    switch (kind) {
    case FieldKind::Text: {
        const QString value = upperText ? text.toUpper() : text;
        switch (rule) {
        case 0:
            // The text is escaped before the outer % signs are added, so those stay wildcards, and
            // quoted last, so the literal also covers them.
            return QStringLiteral("LIKE ") +
                   quoted(QLatin1Char('%') + likeEscaped(value) + QLatin1Char('%'));
        case 1:
            return QStringLiteral("NOT LIKE ") +
                   quoted(QLatin1Char('%') + likeEscaped(value) + QLatin1Char('%'));
        case 2:
            // An empty text turns the comparison into a null test, because "=" and "<>" do not
            // match null.
            return value.isEmpty() ? QStringLiteral("IS NULL")
                                   : QStringLiteral("= ") + quoted(value);
        default:
            return value.isEmpty() ? QStringLiteral("IS NOT NULL")
                                   : QStringLiteral("<> ") + quoted(value);
        }
    }
    case FieldKind::Date: {
        // One- and two-digit days and months both parse: "3/12/2026" and "03/12/2026" give
        // '20261203'. An impossible date such as 31/2/2026 is refused.
        const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
        if (!date.isValid()) {
            if (error)
                *error = invalidDateText(text);
            return std::nullopt;
        }
        return QLatin1String(kCompare[rule]) + quoted(date.toString(QStringLiteral("yyyyMMdd")));
    }
    case FieldKind::Number: {
        bool ok = false;
        // A fraction, a thousands separator or a value beyond 64 bits fails here. The SQL gets the
        // parsed number, so " 007 " is written as 7.
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok) {
            if (error)
                *error = invalidNumberText(text);
            return std::nullopt;
        }
        // Numbers need their own table because they have four rules: index 2 is "= " here but "<=
        // " in kCompare.
        static const char* const kNumber[] = {"< ", "> ", "= ", "<> "};
        return QLatin1String(kNumber[rule]) + QString::number(n);
    }
    case FieldKind::None:
        break;
    }
    if (error)
        *error = QStringLiteral("No field is chosen.");
    return std::nullopt;
}

} // namespace qd::lists

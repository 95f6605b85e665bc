/*
 * Turns the condition text stored with an account into the set of policies its session may see.
 * Scanner cuts the text into tokens, parse() accepts only a few fixed shapes of them, and
 * forAccount() picks the condition by account type and fills the scope. The stored text itself
 * never becomes SQL: only the values taken from it are used, as set members or as a bound
 * parameter. Whatever isn't understood ends in a refusal, not in a wider scope.
 */
#include "appserver/server/AccountScope.h"

#include "appserver/store/Store.h"

namespace qd::server {

namespace {

// A small scanner over the condition text: words (letters, digits, '_', '.'), quoted texts with
// doubled apostrophes, and single symbols. Nothing else is accepted.
struct Scanner {
    explicit Scanner(const QString& t)
        : text(t) {}

    enum Kind { Word, Text, Symbol, End, Bad };
    struct Token {
        Kind kind = End;
        QString value;
    };

    // Returns the next token and moves past it. At the end of the text it returns End however
    // often it is called; Bad matches no form in parse(), so one unknown character refuses the
    // whole condition.
    Token next() {
        while (pos < text.size() && text.at(pos).isSpace())
            ++pos;
        if (pos >= text.size())
            return {End, {}};
        const QChar c = text.at(pos);
        if (c == QLatin1Char('\'')) {
            QString value;
            ++pos;
            while (pos < text.size()) {
                if (text.at(pos) == QLatin1Char('\'')) {
                    // A doubled apostrophe stands for one and doesn't end the text: 'A''1' yields
                    // A'1.
                    if (pos + 1 < text.size() && text.at(pos + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    return {Text, value};
                }
                value += text.at(pos++);
            }
            // The closing apostrophe is missing.
            return {Bad, {}};
        }
        if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            const qsizetype start = pos;
            while (pos < text.size() &&
                   (text.at(pos).isLetterOrNumber() || text.at(pos) == QLatin1Char('_') ||
                    text.at(pos) == QLatin1Char('.')))
                ++pos;
            return {Word, text.mid(start, pos - start)};
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') ||
            c == QLatin1Char('=')) {
            ++pos;
            return {Symbol, QString(c)};
        }
        return {Bad, {}};
    }

    // A reference, not a copy: the text must outlive the scanner.
    const QString& text;
    qsizetype pos = 0;
};

bool isWord(const Scanner::Token& t, const char* word) {
    return t.kind == Scanner::Word &&
           t.value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Scanner::Token& t, char c) {
    return t.kind == Scanner::Symbol && t.value == QLatin1Char(c);
}

// A policy column, with or without a table prefix: g.polno, PolNo, Policy, Global.PolNo.
bool isPolicyColumn(const Scanner::Token& t) {
    if (t.kind != Scanner::Word)
        return false;
    // "g.polno" is judged by "polno". One dot at most is allowed, so "a.b.polno" is refused.
    const QString last = t.value.section(QLatin1Char('.'), -1);
    return t.value.count(QLatin1Char('.')) <= 1 &&
           (last.compare(QLatin1String("polno"), Qt::CaseInsensitive) == 0 ||
            last.compare(QLatin1String("policy"), Qt::CaseInsensitive) == 0);
}

} // namespace

// Walks the tokens once, left to right, without going back. For "AND (g.polno IN
// ('P1001','P1002'))" it skips AND, counts one open parenthesis, takes the column, collects two
// policies up to the list's own ")", then needs one more ")" and the end.
std::optional<AccountScope::Condition> AccountScope::parse(const QString& text) {
    Scanner s(text);
    Scanner::Token t = s.next();
    if (isWord(t, "AND"))
        t = s.next();
    int open = 0;
    while (isSymbol(t, '(')) {
        ++open;
        t = s.next();
    }
    if (!isPolicyColumn(t))
        return std::nullopt;
    Condition c;
    t = s.next();
    if (isWord(t, "IN")) {
        if (!isSymbol(s.next(), '('))
            return std::nullopt;
        // A text must follow "(" and each comma, so "IN ()" and a trailing comma are refused.
        for (;;) {
            t = s.next();
            if (t.kind != Scanner::Text)
                return std::nullopt;
            c.policies << t.value;
            t = s.next();
            if (isSymbol(t, ')'))
                break;
            if (!isSymbol(t, ','))
                return std::nullopt;
        }
    } else if (isSymbol(t, '=') || isWord(t, "LIKE")) {
        // Kept before t moves on to the value.
        const bool like = isWord(t, "LIKE");
        t = s.next();
        if (t.kind != Scanner::Text)
            return std::nullopt;
        if (like) {
            c.like = true;
            c.pattern = t.value;
        } else {
            c.policies << t.value;
        }
    } else {
        return std::nullopt;
    }
    // Exactly as many closing parentheses as were opened before the column.
    for (; open > 0; --open) {
        if (!isSymbol(s.next(), ')'))
            return std::nullopt;
    }
    // Anything left over, such as an added OR, would change the meaning, so it refuses the
    // condition.
    if (s.next().kind != Scanner::End)
        return std::nullopt;
    return c;
}

std::shared_ptr<const RowScope>
AccountScope::forAccount(Store& store, qint64 userId, const QString& userName, int userType,
                         const QString& filter, const QString& lockFilter, QString* error) {
    auto scope = std::make_shared<RowScope>();
    scope->userId = userId;
    scope->userName = userName;
    const bool staff = userType >= kFirstStaffType;
    const QString condition = (staff ? lockFilter : filter).trimmed();
    // Only staff get everything from an empty condition. A customer's empty Filter goes on to
    // parse(), which refuses it.
    if (staff && condition.isEmpty()) {
        scope->allPolicies = true;
        return scope;
    }
    const std::optional<Condition> parsed = parse(condition);
    // A customer's Filter is a list; a pattern only narrows staff.
    if (!parsed || (parsed->like && !staff)) {
        *error = QStringLiteral("This account's policy filter cannot be applied by the server. "
                                "Please ask the support desk to correct the account.");
        return nullptr;
    }
    // Policies from the list and from the store go through the same policyKey(), so both are held
    // in one form.
    for (const QString& p : parsed->policies)
        scope->policies.insert(RowScope::policyKey(p.toStdString()));
    if (parsed->like) {
        protocol::Response found;
        // The pattern is resolved once, here: the scope holds the policies that match now, and
        // none if nothing matches. The callback leaves its rows in found; r is used only to tell
        // whether the call succeeded.
        const protocol::Response r = store.trusted(
            [&](StoreConnection& c) {
                found =
                    c.query(QStringLiteral("SELECT DISTINCT Policy FROM Location "
                                           "WHERE Policy LIKE :Pattern"),
                            {protocol::Param::text(QStringLiteral("Pattern"), parsed->pattern)});
                return found;
            },
            TrustedMode::Read);
        if (!r.ok) {
            *error = QStringLiteral("The server could not complete the request.");
            return nullptr;
        }
        for (const QVariantList& row : found.rows)
            scope->policies.insert(RowScope::policyKey(row.value(0).toString().toStdString()));
    }
    return scope;
}

} // namespace qd::server

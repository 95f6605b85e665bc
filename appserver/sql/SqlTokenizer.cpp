/*
 * Turns statement text into a token list in one left-to-right pass, dropping whitespace and
 * comments and closing with an End token. Each turn of the main loop either skips something or
 * picks a token form from the first one or two characters, then moves the index past it. Quoted
 * forms go through one shared reader. Input that fits no form throws SqlSyntaxError with a byte
 * offset, so no partial list is returned.
 */
#include "appserver/sql/SqlTokenizer.h"

#include <array>
#include <cctype>

namespace qd::server {

namespace {

// Bytes from 0x80 up count as letters, which keeps multibyte UTF-8 characters whole inside a word.
bool isWordStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == '#' || c >= 0x80;
}

bool isWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '#' || c == '$' || c == '@' || c >= 0x80;
}

// Reads a quoted form whose opening character is at `i` up to its closing character `close`,
// a doubled closing character standing for one; leaves `i` after it. The three forms (a string
// literal '...', a quoted name "..." and a bracketed name [...]) differ only in that character
// and in what is said when the text ends before it.
std::string readQuoted(std::string_view s, std::size_t& i, char close, const char* notClosed) {
    const std::size_t start = i;
    ++i;
    std::string v;
    for (;;) {
        if (i >= s.size())
            throw SqlSyntaxError(start, notClosed);
        if (s[i] == close) {
            // The doubled closer must be tested before the end of the form: 'it''s' reads as it's,
            // and [a]]b] as a]b. The size check lets a closer that is the last byte end the form.
            if (i + 1 < s.size() && s[i + 1] == close) {
                v += close;
                i += 2;
                continue;
            }
            ++i;
            return v;
        }
        v += s[i++];
    }
}

} // namespace

std::vector<SqlToken> SqlTokenizer::tokenize(std::string_view s) {
    std::vector<SqlToken> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Reading past the end gives 0, which is no digit, word character or operator, so lookahead
    // and the scanning loops below need no bounds check of their own.
    auto at = [&](std::size_t k) -> unsigned char {
        return k < n ? static_cast<unsigned char>(s[k]) : 0;
    };
    while (i < n) {
        const unsigned char c = at(i);
        if (c == 0)
            throw SqlSyntaxError(i, "unexpected NUL character");
        if (c <= ' ') {
            ++i;
            continue;
        }
        // Comments have to be recognized before symbols, since "-" and "/" are also operators.
        if (c == '-' && at(i + 1) == '-') {
            while (i < n && s[i] != '\n' && s[i] != '\r')
                ++i;
            continue;
        }
        if (c == '/' && at(i + 1) == '*') {
            const std::size_t start = i;
            int level = 0;
            while (i < n) {
                if (s[i] == '/' && at(i + 1) == '*') {
                    ++level;
                    i += 2;
                } else if (s[i] == '*' && at(i + 1) == '/') {
                    --level;
                    i += 2;
                    if (level == 0)
                        break;
                } else {
                    ++i;
                }
            }
            if (level != 0)
                throw SqlSyntaxError(start, "comment is not closed");
            continue;
        }
        SqlToken tk;
        tk.pos = i;
        // This test comes before the word branch, or the N of N'abc' would become a word of its
        // own. The prefix is dropped from the text, while pos still points at it.
        if (c == '\'' || ((c == 'N' || c == 'n') && at(i + 1) == '\'')) {
            if (c != '\'')
                ++i;
            tk.kind = SqlToken::String;
            tk.text = readQuoted(s, i, '\'', "string literal is not closed");
        } else if (c == '[' || c == '"') {
            const std::size_t start = i;
            tk.kind = SqlToken::QuotedIdent;
            tk.text = c == '[' ? readQuoted(s, i, ']', "bracketed name is not closed")
                               : readQuoted(s, i, '"', "quoted name is not closed");
            // An empty string literal is accepted, but an empty name is not.
            if (tk.text.empty())
                throw SqlSyntaxError(start, "empty name");
        } else if (std::isdigit(c) || (c == '.' && std::isdigit(at(i + 1)))) {
            const std::size_t start = i;
            if (c == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X'))
                throw SqlSyntaxError(i, "unsupported construct: binary literal");
            while (std::isdigit(at(i)))
                ++i;
            if (at(i) == '.') {
                ++i;
                while (std::isdigit(at(i)))
                    ++i;
            }
            if (at(i) == 'e' || at(i) == 'E') {
                std::size_t k = i + 1;
                if (at(k) == '+' || at(k) == '-')
                    ++k;
                // The exponent is taken only if a digit follows the optional sign. In "1e+" the
                // index stays on the "e", which the check below then rejects as a malformed
                // number, as it does "12abc".
                if (std::isdigit(at(k))) {
                    i = k;
                    while (std::isdigit(at(i)))
                        ++i;
                }
            }
            if (isWordStart(at(i)))
                throw SqlSyntaxError(start, "malformed number");
            tk.kind = SqlToken::Number;
            tk.text = std::string(s.substr(start, i - start));
        } else if (c == ':' && isWordStart(at(i + 1)) && at(i + 1) != '#') {
            ++i;
            const std::size_t start = i;
            while (std::isalnum(at(i)) || at(i) == '_')
                ++i;
            // The text leaves out the colon, while pos points at it. A name starting with a byte
            // from 0x80 up enters this branch but matches nothing in the loop, so it ends up empty
            // and is refused.
            tk.kind = SqlToken::Param;
            tk.text = std::string(s.substr(start, i - start));
            if (tk.text.empty() || tk.text.size() > 100)
                throw SqlSyntaxError(tk.pos, "bad parameter name");
        } else if (c == '@') {
            throw SqlSyntaxError(i, "unsupported construct: variables");
        } else if (isWordStart(c)) {
            const std::size_t start = i;
            while (isWordChar(at(i)))
                ++i;
            tk.kind = SqlToken::Word;
            tk.text = std::string(s.substr(start, i - start));
        } else {
            // Two-character operators are tried first, otherwise "<=" would split into "<" and
            // "=". "!" is missing from the single characters, so it is valid only as part of a
            // pair.
            static constexpr std::array<std::string_view, 6> two = {
                "<>", "!=", "<=", ">=", "!<", "!>"};
            std::string sym;
            for (auto t2 : two) {
                if (s.substr(i, 2) == t2) {
                    sym = std::string(t2);
                    break;
                }
            }
            if (sym.empty()) {
                if (std::string_view("=<>+-*/%(),.;&|^~").find(static_cast<char>(c)) ==
                    std::string_view::npos)
                    throw SqlSyntaxError(i, std::string("unexpected character '") +
                                                static_cast<char>(c) + "'");
                sym = std::string(1, static_cast<char>(c));
            }
            i += sym.size();
            tk.kind = SqlToken::Symbol;
            tk.text = std::move(sym);
        }
        out.push_back(std::move(tk));
    }
    // Even empty text yields this token, so the list always has an end marker, placed at the
    // text's length for errors about missing input.
    SqlToken end;
    end.kind = SqlToken::End;
    end.pos = n;
    out.push_back(end);
    return out;
}
} // namespace qd::server

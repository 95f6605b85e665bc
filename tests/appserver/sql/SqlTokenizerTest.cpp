// The lexer on its own (decoding, nesting, offsets) and the quoting of what
// the emitter writes back into SQLite text.

#include "appserver/sql/SqlTokenizer.h"
#include "appserver/sql/SqlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qd::server {
namespace {

// Holds the parts of a token that these tests compare, with equality over all three so that whole
// token lists can be checked at once.
struct Tok {
    SqlToken::Kind kind;
    std::string text;
    std::size_t pos;
    bool operator==(const Tok&) const = default;
};

// Errors are not caught here, so a SqlSyntaxError from the tokenizer reaches the calling test.
std::vector<Tok> lex(std::string_view text) {
    std::vector<Tok> out;
    for (const auto& t : SqlTokenizer::tokenize(text))
        out.push_back({t.kind, t.text, t.pos});
    return out;
}

// gtest finds this function by argument lookup, so it has to stay in the same namespace as Tok.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Tok& t, std::ostream* os) {
    *os << "{" << t.kind << ", '" << t.text << "', " << t.pos << "}";
}

TEST(SqlTokenizer, DecodesQuotedFormsAndKeepsOffsets) {
    using K = SqlToken::Kind;
    // Offsets refer to the source text and not to the decoded text: the string starts at 0, on its
    // N prefix, and the next token at 9 although only four characters were decoded. A parameter
    // loses its colon but keeps its case and the colon's offset. The End token sits at the length
    // of the text, 43.
    const std::string text = "N'it''s' [a]]b] \"q\"\"x\" 1.5e3 .5 :Id <> !< x";
    const std::vector<Tok> expected = {
        {K::String, "it's", 0},   {K::QuotedIdent, "a]b", 9}, {K::QuotedIdent, "q\"x", 16},
        {K::Number, "1.5e3", 23}, {K::Number, ".5", 29},      {K::Param, "Id", 32},
        {K::Symbol, "<>", 36},    {K::Symbol, "!<", 39},      {K::Word, "x", 42},
        {K::End, "", 43},
    };
    EXPECT_EQ(lex(text), expected);
}

TEST(SqlTokenizer, CommentsAreBlanksAndNest) {
    using K = SqlToken::Kind;
    const std::vector<Tok> expected = {
        {K::Word, "a", 0}, {K::Word, "b", 28}, {K::Word, "c", 38}, {K::End, "", 39}};
    EXPECT_EQ(lex("a /* x /* y */ still */ -- \nb -- end\r c"), expected);
    EXPECT_EQ(lex(" \t\n"), (std::vector<Tok>{{K::End, "", 3}}));
}

TEST(SqlTokenizer, RefusesWithTheOffsetOfTheBadToken) {
    struct Case {
        std::string text;
        std::size_t offset;
    };
    // Each bad token begins right after "a ", so the offset is 2 throughout. It marks where the
    // token starts and not where scanning stopped, even for a comment or string that runs to the
    // end.
    const Case cases[] = {
        {"a 'open", 2},    {"a [open", 2}, {"a \"open", 2}, {"a [] b", 2},
        {"a /* /* */", 2}, {"a 12abc", 2}, {"a 7e", 2},     {"a 0x1F", 2},
        {"a @v", 2},       {"a ?", 2},     {"a :", 2},      {std::string("a \0 b", 5), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            SqlTokenizer::tokenize(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const SqlSyntaxError& e) {
            EXPECT_EQ(e.offset, c.offset) << e.what();
        }
    }
}

TEST(SqlText, QuotesSoThatNoNameOrTextEscapes) {
    struct Case {
        const char* in;
        const char* ident;
        const char* string;
    };
    // A plain name stays bare, while a keyword, a leading digit, an empty name or any other
    // character brings backticks, with inner backticks doubled. SQLite may read an unknown name in
    // double quotes as a string, which backticks avoid.
    const Case cases[] = {
        {"ReportId", "ReportId", "'ReportId'"},
        {"_x1", "_x1", "'_x1'"},
        {"select", "`select`", "'select'"},
        {"a b", "`a b`", "'a b'"},
        {"a`b", "`a``b`", "'a`b'"},
        {"1abc", "`1abc`", "'1abc'"},
        {"it's", "`it's`", "'it''s'"},
        {"", "``", "''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SqlText::quoteIdent(c.in), c.ident);
        EXPECT_EQ(SqlText::quoteString(c.in), c.string);
    }
    // Only ASCII letters are folded; the two bytes of the UTF-8 letter pass through unchanged.
    EXPECT_EQ(SqlText::lower("ReportID_\xC3\x89"), "reportid_\xC3\x89");
    EXPECT_TRUE(SqlText::equalsNoCase("SeLeCt", "select"));
    EXPECT_FALSE(SqlText::equalsNoCase("select", "selec"));
}

} // namespace
} // namespace qd::server

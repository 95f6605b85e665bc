#pragma once

#include "appserver/sql/SqlTranslator.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace qd::server::test {

// A bound value for a ":name" parameter.
using SqlParam = std::variant<std::nullptr_t, long long, std::string>;

// The rows of one result, every cell rendered as text ("NULL" for null).
struct SqlRows {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;

    // The cells of one named column, in row order.
    std::vector<std::string> column(const std::string& name) const;
};

// An in-memory store with the report tables the client's texts use (text
// columns COLLATE NOCASE, dates as ISO text), a few rows, the translator's SQL
// functions and a translator that knows the date columns.
class SqlFixture {
public:
    SqlFixture();
    ~SqlFixture();

    // Translates, prepares, binds and runs one client text. Fails the running
    // test (and returns empty rows) when any step fails.
    SqlRows run(const std::string& clientSql, const std::map<std::string, SqlParam>& params = {});

    // Runs SQLite SQL as it is (for set-up and checks).
    SqlRows raw(const std::string& sqliteSql);

    const SqlTranslator& translator() const { return *m_translator; }
    sqlite3* db() const { return m_db; }

    // Dialect information handed to the translator.
    static SqlDialectInfo dialect();

private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<SqlTranslator> m_translator;
};

// The 92 columns of Global the recent-reports query lists, in its order.
const std::vector<std::string>& globalColumns();

} // namespace qd::server::test

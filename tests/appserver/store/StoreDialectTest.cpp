// The store's description of itself to the SQL translator: column types from the table
// definitions, with names that disagree between tables left unknown.
#ifdef QD_HAVE_SQLX

#include "appserver/store/StoreDialect.h"

#include <gtest/gtest.h>

using namespace qd::server;

TEST(StoreDialectTest, ColumnTypesComeFromTheTableDefinitions) {
    struct Case {
        const char* name;
        SqlValueType type;
    };
    // Lookup takes a bare column name without its table and ignores case, as POLNO shows. A name
    // that is not defined and a name whose tables disagree both give Unknown.
    const Case cases[] = {
        {"ReportId", SqlValueType::Integer},     {"POLNO", SqlValueType::Text},
        {"severity", SqlValueType::Integer},     {"ExamDate", SqlValueType::Unknown},
        {"ItemId", SqlValueType::Unknown}, // text in the reports, a number elsewhere
        {"NoSuchColumn", SqlValueType::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreDialect::columnType(c.name), c.type) << c.name;
}

TEST(StoreDialectTest, TranslatesWithTheStoresDatesAndNames) {
    const SqlTranslator translator(StoreDialect::info());
    const Translation dated =
        translator.translate("SELECT ReportId FROM global WHERE ExamDate >= '20260102'");
    ASSERT_TRUE(dated.ok) << dated.error;
    // The compact literal has to become the store's own date form, because stored dates are text
    // and compare character by character. This holds although columnType gives Unknown for
    // ExamDate.
    EXPECT_NE(dated.sql.find("'2026-01-02 00:00:00'"), std::string::npos) << dated.sql;
    const Translation prefixed =
        translator.translate("SELECT * FROM KVDApplications.dbo.Lumbrel_Applications");
    // The database prefix has to go, since the table lives in the store under its bare name.
    ASSERT_TRUE(prefixed.ok) << prefixed.error;
    EXPECT_EQ(prefixed.sql.find("KVDApplications"), std::string::npos) << prefixed.sql;
    const Translation added = translator.translate("SELECT Severity + ReportType FROM global");
    // With the operand types taken from the table definitions, the sum must come out without a
    // qd_add call.
    ASSERT_TRUE(added.ok) << added.error;
    EXPECT_EQ(added.sql.find("qd_add"), std::string::npos) << added.sql;
}

#endif

// The asset form's rules as tables: the date text parser, the statutory split, the contractual
// frequency shown and sent, validation, the opening values and the save parameters.

#include "assets/AssetFormRules.h"

#include <gtest/gtest.h>

using qd::assets::AssetFormRules;
using qd::assets::AssetFormValues;
using qd::protocol::FieldType;
using qd::protocol::Param;
using R = AssetFormRules;

namespace {

// The parser works by length and position. Eight characters are read as dd/mm/yy, where 49 becomes
// 2049 and 50 becomes 1950. Ten characters carry a four-digit year, and nineteen add hh:mm:ss.
// Text with the wrong separators and text with impossible values, such as 31/02/2015, both throw,
// but with different messages. The empty text and the seven-character one return a null date
// without an error.
TEST(AssetFormRules, ParsesDateTimeTextAtFixedPositions) {
    // The spelling "formated" is part of the text being compared, so correcting it only here makes
    // the comparison at the end fail.
    const QString formatError = QStringLiteral("is not a correctly formated Date Time string");
    const struct {
        const char* text;
        QDateTime expected; // null: no date
        const char* error;  // part of the error text, or nullptr
    } cases[] = {
        {"25/12/99", QDateTime(QDate(1999, 12, 25), QTime(0, 0)), nullptr},
        {"25/12/49", QDateTime(QDate(2049, 12, 25), QTime(0, 0)), nullptr},
        {"25/12/50", QDateTime(QDate(1950, 12, 25), QTime(0, 0)), nullptr},
        {"25/12/2015", QDateTime(QDate(2015, 12, 25), QTime(0, 0)), nullptr},
        {"25/12/2015 10:30:00", QDateTime(QDate(2015, 12, 25), QTime(10, 30)), nullptr},
        {"01/02/2016 23:59:58", QDateTime(QDate(2016, 2, 1), QTime(23, 59, 58)), nullptr},
        {"", QDateTime(), nullptr},
        {"1/2/2015", QDateTime(), "[1/2/2015] is not a correctly formated"}, // widened, so
        {"5/12/201", QDateTime(), "is not a correctly formated"},            // 8: widened too
        {"25/1/201", QDateTime(), "is not a correctly formated"},
        {"1/12/15", QDateTime(), nullptr}, // 7 characters: no date
        {"25-12-2015", QDateTime(), "[25-12-2015] is not a correctly formated"},
        {"25/12/2015 10:30", QDateTime(), "is not a correctly formated"},
        {"25/12/2015 10.30.00", QDateTime(), "is not a correctly formated"},
        {"31/02/2015", QDateTime(), "not a valid date"},
        {"2a/12/2015", QDateTime(), "not a valid date"},
        {"25/12/2015 24:00:00", QDateTime(), "not a valid date"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // Rows with an error text must throw, and their expected date is not read. Rows without
        // one fall through to the equality check.
        if (c.error) {
            try {
                R::ParseDateTimeText(text);
                // ADD_FAILURE does not end the test, so the remaining rows still run.
                ADD_FAILURE() << "no error for " << c.text;
            } catch (const R::DateTextError& e) {
                EXPECT_TRUE(e.message().contains(QLatin1String(c.error)))
                    << c.text << ": " << e.message().toStdString();
            }
            continue;
        }
        // Two null QDateTime values compare equal, so the rows for "" and "1/12/15" also prove
        // that no date comes back.
        EXPECT_EQ(R::ParseDateTimeText(text), c.expected) << c.text;
    }
    // The table row for this input already requires the throw and checks part of its text. Here
    // the whole message is compared, with the rejected text in brackets in front.
    try {
        R::ParseDateTimeText(QStringLiteral("25-12-2015"));
    } catch (const R::DateTextError& e) {
        EXPECT_EQ(e.message(), "[25-12-2015] " + formatError);
    }
}

// The frequencies are kept as text throughout, and zero is treated as no frequency, so "000" and
// "0" come out blank instead of as a number.
TEST(AssetFormRules, SplitsStatutoryFrequenciesAndShowsContractual) {
    // The first three characters are the interim frequency and the next three the thorough one,
    // both without leading zeros: "006012" gives 6 and 12. Fewer than six characters give no
    // result, a seventh is ignored, and a part that is not a number becomes blank while the other
    // part still counts.
    const struct {
        const char* text;
        bool ok;
        const char *interim, *thorough;
    } splits[] = {
        {"006012", true, "6", "12"},  {"000000", true, "", ""},   {"000014", true, "", "14"},
        {"012", false, "", ""},       {"12", false, "", ""},      {"", false, "", ""},
        {"0060120", true, "6", "12"}, {"abc012", true, "", "12"},
    };
    for (const auto& c : splits) {
        const auto s = R::splitStatutory(QLatin1String(c.text));
        // Ends the test at the first row whose presence differs, so the values below are compared
        // only when a result was expected.
        ASSERT_EQ(s.has_value(), c.ok) << c.text;
        if (s) {
            EXPECT_EQ(s->interim, QLatin1String(c.interim)) << c.text;
            EXPECT_EQ(s->thorough, QLatin1String(c.thorough)) << c.text;
        }
    }
    EXPECT_EQ(R::statutoryFormatError("12"),
              "The Statutory Frequencies defined for the selected Plant Code combination [12] "
              "are not of the expected format.");

    // When both frequencies count, the smaller is shown, whichever side it is on: 12MNTH with
    // 6MNTH shows 6. A zero, blank or unreadable one gives way to the other. One MNTH suffix is
    // removed, not every one, so "12MNTHMNTH" is shown as "12MNTH".
    const struct {
        const char *plan, *interim, *shown;
    } shown[] = {
        {"12MNTH", "6MNTH", "6"}, {"0MNTH", "6MNTH", "6"}, {"12MNTH", "", "12"},
        {"6MNTH", "12MNTH", "6"}, {"12", "0", "12"},       {"", "", ""},
        {"24", "24", "24"},       {"x", "6MNTH", "6"},     {"12MNTHMNTH", "", "12MNTH"},
    };
    for (const auto& c : shown)
        EXPECT_EQ(R::contractualDisplay(QLatin1String(c.plan), QLatin1String(c.interim)),
                  QLatin1String(c.shown))
            << c.plan << " / " << c.interim;

    // A usable interim frequency decides where the contractual one is stored. With 12/6 and
    // contractual 24, the plan keeps the thorough 12 and the plan interim takes 24. With a blank
    // or zero interim, the contractual frequency becomes the plan itself and the plan interim
    // stays blank. The last row shows that only the digits are taken, so "1 2m" gives 12.
    const struct {
        const char *thorough, *interim, *contractual, *plan, *planInterim;
    } plans[] = {
        {"12", "6", "24", "12", "24"}, {"", "6", "24", "", "24"},  {"12", "", "12", "12", ""},
        {"12", "0", "12", "12", ""},   {"0", "6", "24", "", "24"}, {"x", "", "1 2m", "12", ""},
    };
    for (const auto& c : plans) {
        const auto p = R::planFrequencies(QLatin1String(c.thorough), QLatin1String(c.interim),
                                          QLatin1String(c.contractual));
        EXPECT_EQ(p.plan, QLatin1String(c.plan)) << c.thorough << "/" << c.interim;
        EXPECT_EQ(p.planInterim, QLatin1String(c.planInterim)) << c.thorough << "/" << c.interim;
    }
}

// The lists narrow from discipline to major to minor. The lookups have to match codes in any
// letter case, so the queries below mix cases on purpose.
TEST(AssetFormRules, PlantCodeCascadeWithoutRegardToCase) {
    using qd::session::PlantCode;
    using qd::session::PlantMajor;
    // AIR occurs twice and STEAM stands before it, which lets the checks tell apart duplicate
    // removal, sorting and list order.
    const QList<PlantCode> codes = {
        {"1", "Pressure Item", "STEAM", "BOILER", "006014", "12", 1, "1"},
        {"2", "Pressure Item", "AIR", "RECEIVER", "000024", "12", 1, "1"},
        {"3", "Machinery Item", "CRANE", "JIB", "000012", "12", 0, "1"},
        {"4", "Pressure Item", "AIR", "DRYER", "12", "12", 0, "1"},
    };
    const QList<PlantMajor> majors = qd::session::DataModule::distinctMajors(codes);
    EXPECT_EQ(R::disciplineOf(codes, "crane"), "Machinery Item");
    // An unknown major yields an empty discipline instead of an error.
    EXPECT_EQ(R::disciplineOf(codes, "NONE"), "");
    EXPECT_TRUE(R::plantCodeExists(codes, "air", "Dryer"));
    // Both parts exist in the list, but not in the same entry, so the pair has to be matched as a
    // whole.
    EXPECT_FALSE(R::plantCodeExists(codes, "STEAM", "DRYER"));
    // AIR appears once although two entries carry it, and the result is alphabetical, not in the
    // order of the codes.
    EXPECT_EQ(R::majorsOf(majors, "Pressure Item"), (QStringList{"AIR", "STEAM"}));
    // An empty discipline means no filter here, so the majors of both disciplines are returned.
    EXPECT_EQ(R::majorsOf(majors, ""), (QStringList{"AIR", "CRANE", "STEAM"}));
    const auto minors = R::minorsOf(codes, "AIR");
    ASSERT_EQ(minors.size(), 2);
    // Minors keep the order of the code list: RECEIVER stays before DRYER, unlike the sorted
    // majors.
    EXPECT_EQ(minors[0].velPlantCodePart2, "RECEIVER");
    EXPECT_EQ(minors[1].velPlantCodePart2, "DRYER");
    // An empty major gives no minors at all, the opposite of the empty discipline above.
    EXPECT_TRUE(R::minorsOf(codes, "").isEmpty());
}

// Builds a create form that passes validation. forCreate supplies the item count, the copies and
// the next exam date, and the fields set here are the other required ones. The validation cases
// each break a fresh copy of it, and the save test starts from it too.
AssetFormValues complete() {
    AssetFormValues v = AssetFormValues::forCreate("799001", "CP1001", "C1", QDate(2026, 12, 1));
    v.major = "AIR";
    v.minor = "RECEIVER";
    v.description = "Receiver";
    v.contractualFreq = "12";
    return v;
}

// validate returns a bit mask with one bit for each failing field, and 0 means the form may be
// saved. It has to go on after the first failure, as the "blanks" row expects five bits together.
TEST(AssetFormRules, ValidationMarksEveryFailingField) {
    const struct {
        const char* what;
        // Changes a form that starts out valid, so the bits in the result come from this change or
        // from plantCodeValid.
        std::function<void(AssetFormValues&)> change;
        // Passed in by the caller, not worked out from the form. When it is false, PlantCodeValid
        // is reported even though major and minor are both filled in.
        bool plantCodeValid;
        int failed;
    } cases[] = {
        {"complete", [](AssetFormValues&) {}, true, 0},
        {"copies 20", [](AssetFormValues& v) { v.copies = "20"; }, true, 0},
        {"copies empty", [](AssetFormValues& v) { v.copies = ""; }, true, R::Copies},
        {"copies 21", [](AssetFormValues& v) { v.copies = "21"; }, true, R::Copies},
        {"copies 0", [](AssetFormValues& v) { v.copies = "0"; }, true, R::Copies},
        {"copies ignored on update",
         [](AssetFormValues& v) {
             // The range of 1 to 20 copies applies only in multi-copy mode, so the same empty text
             // that fails two rows above passes here.
             v.multiCopyMode = false;
             v.copies = "";
         },
         true, 0},
        {"minor never chosen from the list", [](AssetFormValues&) {}, false, R::PlantCodeValid},
        {"blanks",
         [](AssetFormValues& v) {
             // Spaces and tabs count as blank, so text is not accepted just because its length is
             // above zero.
             v.major = " ";
             v.minor = "";
             v.itemCount = " ";
             v.description = "\t";
             v.contractualFreq = "";
         },
         true, R::Major | R::Minor | R::ItemCount | R::Description | R::ContractualFreq},
        {"no next exam", [](AssetFormValues& v) { v.dates[AssetFormValues::NextDate] = {}; }, true,
         R::NextExam},
    };
    for (const auto& c : cases) {
        AssetFormValues v = complete();
        c.change(v);
        EXPECT_EQ(R::validate(v, c.plantCodeValid), c.failed) << c.what;
    }
}

// One row is opened as a copy and as an update, to show which values each mode takes from it and
// which it sets afresh. Create takes no row at all.
TEST(AssetFormRules, OpeningValuesOfTheThreeModes) {
    const QDate today(2026, 12, 16);
    // Cells have the mixed types of a result row: 64-bit integers, strings and date-times. The
    // form holds the numbers as text. The two dates in April 1900 lie on either side of the limit:
    // day 100 still means no date, and day 101 is a real one.
    AssetFormValues::Row row{
        {"AssetInternalId", qint64(4711)},
        {"VELItemNumber", "N000042"},
        {"ItemDescription", "Boiler"},
        {"VELPlantCodePart1", "STEAM"},
        {"VELPlantCodePart2", "BOILER SHELL"},
        {"ItemCount", qint64(2)},
        {"PlanFrequency", qint64(14)},
        {"PlanInterimFrequency", qint64(6)},
        {"StatutoryThoroughFrequency", qint64(14)},
        {"DefectClassAtLastExam", qint64(3)},
        {"ExamDate", QDateTime(QDate(2026, 1, 5), QTime(0, 0))},
        {"NextDate", QDateTime(QDate(1900, 4, 9), QTime(0, 0))}, // day 100: no date
        {"LastExamDate", QDateTime(QDate(1900, 4, 10), QTime(0, 0))},
        {"NextInspectionSurveyor", "J Smith"},
        {"ItemUserField3", "U3"},
    };
    const AssetFormValues create = AssetFormValues::forCreate("10", "C", "P", today);
    EXPECT_TRUE(create.multiCopyMode);
    EXPECT_FALSE(create.updateMode);
    EXPECT_EQ(create.itemCount, "1");
    EXPECT_EQ(create.copies, "1");
    // The next exam is proposed 60 days after today: 16 December plus 60 days is 14 February.
    // Value and text are filled together, because later steps read one or the other depending on
    // the mode.
    EXPECT_EQ(create.dates[AssetFormValues::NextDate].value, QDate(2027, 2, 14));
    EXPECT_EQ(create.dates[AssetFormValues::NextDate].text, "14/02/2027");
    EXPECT_TRUE(create.description.isEmpty());

    const AssetFormValues copy = AssetFormValues::forCopy(row, "10", "C", "P", today);
    EXPECT_TRUE(copy.multiCopyMode);
    EXPECT_EQ(copy.description, "Boiler");
    EXPECT_EQ(copy.minor, "BOILER SHELL");
    EXPECT_EQ(copy.planInterimFrequency, "6");
    // The copy starts with F although the row holds 3, so the defect class of the old asset is not
    // carried over.
    EXPECT_EQ(copy.lastDefectCode, "F");
    // The array counts from 0, so ItemUserField3 is at index 2.
    EXPECT_EQ(copy.userRefs[2], "U3");
    // From here on the checks cover what belongs to the single asset. Its count, number, surveyor
    // and exam date are reset, and the next date is worked out from today instead of being read
    // from the row.
    EXPECT_EQ(copy.itemCount, "1");
    EXPECT_TRUE(copy.itemNumber.isEmpty());
    EXPECT_TRUE(copy.nextInspectionSurveyor.isEmpty());
    EXPECT_TRUE(copy.dates[AssetFormValues::ExamDate].value.isNull());
    EXPECT_EQ(copy.dates[AssetFormValues::NextDate].value, QDate(2027, 2, 14));

    const AssetFormValues update = AssetFormValues::forUpdate(row);
    EXPECT_TRUE(update.updateMode);
    EXPECT_FALSE(update.multiCopyMode);
    EXPECT_EQ(update.assetInternalId, "4711");
    EXPECT_EQ(update.itemNumber, "N000042");
    EXPECT_EQ(update.itemCount, "2");
    EXPECT_EQ(update.planFrequency, "14");
    // The row holds 6 and the copy above keeps it, but an update opens with this field blank and
    // only the plan frequency filled.
    EXPECT_TRUE(update.planInterimFrequency.isEmpty());
    EXPECT_EQ(update.lastDefectCode, "3");
    EXPECT_EQ(update.nextInspectionSurveyor, "J Smith");
    EXPECT_EQ(update.dates[AssetFormValues::ExamDate].text, "05/01/2026");
    EXPECT_TRUE(update.dates[AssetFormValues::NextDate].value.isNull());
    EXPECT_EQ(update.dates[AssetFormValues::LastExamDate].value, QDate(1900, 4, 10));

    // Back into the row after the update: dates Null when the editor is empty.
    AssetFormValues edited = update;
    edited.description = "Boiler 2";
    edited.contractualFreq = "12";
    edited.dates[AssetFormValues::NextNDTDate] = {QDate(2027, 5, 1), "01/05/2027"};
    edited.manufactureDate = "14/06/2011";
    const AssetFormValues::Row cells = edited.editedCells();
    EXPECT_EQ(cells.value("ItemDescription").toString(), "Boiler 2");
    // The edited contractual frequency is written back as the plan frequency, replacing the 14
    // that was loaded.
    EXPECT_EQ(cells.value("PlanFrequency").toLongLong(), 12);
    EXPECT_TRUE(cells.value("NextDate").isNull());
    EXPECT_EQ(cells.value("NextNDTDate").toDateTime(), QDateTime(QDate(2027, 5, 1), QTime(0, 0)));
    // The manufacture date is edited as plain text and must become a real date again in the row.
    EXPECT_EQ(cells.value("ManufactureDate").toDate(), QDate(2011, 6, 14));
    // A field that was not edited returns as the number it was loaded from, after being held as
    // text.
    EXPECT_EQ(cells.value("DefectClassAtLastExam").toLongLong(), 3);
}

// Keeps the list order, so comparing the result with an expected list checks order, completeness
// and duplicates at once.
QStringList names(const QList<Param>& params) {
    QStringList out;
    for (const Param& p : params)
        out << p.name;
    return out;
}

// The result refers into the list passed in, so it is valid only as long as that list. With a
// temporary list, read the value within the same expression.
const Param& named(const QList<Param>& params, const QString& name) {
    for (const Param& p : params)
        if (p.name == name)
            return p;
    // Static, so that the reference returned after a failure stays valid and the caller's next
    // check can still run.
    static const Param none;
    ADD_FAILURE() << "no parameter " << name.toStdString();
    return none;
}

// The parameter list has three parts in a fixed order: a common head, a short head that depends on
// the mode, and fields shared by create and update.
TEST(AssetFormRules, SaveParametersInOrderAndType) {
    const QStringList fields = {"VELItemNumber",
                                "ItemDescription",
                                "VELPlantCodePart1",
                                "VELPlantCodePart2",
                                "Manufacturer",
                                "SerialNumber",
                                "ManufactureDate",
                                "StatutoryThoroughFrequency",
                                "StatutoryInterimFrequency",
                                "PlanFrequency",
                                "PlanInterimFrequency",
                                "ExamDate",
                                "NextDate",
                                "StatutoryThoroughExamDate",
                                "StatutoryInterimExamDate",
                                "StatutoryThoroughNextDate",
                                "StatutoryInterimNextDate",
                                "ItemUserField1",
                                "ItemUserField2",
                                "ItemUserField3",
                                "ItemUserField4",
                                "ItemUserField5",
                                "MobileItem",
                                "SafeLimit1",
                                "SafeLimit2",
                                "SituationDetail",
                                "WrittenSchemeNumber",
                                "WrittenSchemeSize",
                                "LastExamDate",
                                "ActualSize",
                                "DefectClassAtLastExam",
                                "ElectronicWrittenScheme",
                                "FluidCode",
                                "HoldingSurveyor",
                                "ItemComments",
                                "ItemCount",
                                "ItemGroup",
                                "Model",
                                "NextInspectionSurveyor",
                                "NextNDTDate"};
    const QStringList head = {"Token", "UserId", "DistrictNo", "SubcontractorFlag"};

    AssetFormValues create = complete();
    create.copies = "20";
    // Interim 6, thorough 12 and contractual 24 repeat the first row of the plan table, so the
    // save must send plan 12 and plan interim 24.
    create.interimFreq = "6";
    create.thoroughFreq = "12";
    create.contractualFreq = "24";
    create.dates[AssetFormValues::LastExamDate] = {QDate(2020, 1, 2), "02/01/2020"};
    // A text of blanks only is an empty editor: it is sent as Null and does not raise a date
    // error.
    create.dates[AssetFormValues::NextNDTDate] = {QDate(), "  "};
    QList<Param> p = R::saveParams(create, "tok", 42);
    EXPECT_EQ(R::saveMethod(create), "AstaDataModule.TXB_CreateMultipleAssets");
    EXPECT_EQ(R::saveCaption(create), "Create Asset Save");
    const QStringList createHead = {"MultipleCount", "LocationInternalId", "PolicyInternalId",
                                    "ContractId"};
    EXPECT_EQ(names(p), head + createHead + fields);
    // The user id is sent negated, so 42 goes out as -42.
    EXPECT_EQ(named(p, "UserId").value.toLongLong(), -42);
    EXPECT_EQ(named(p, "UserId").type, FieldType::Integer);
    EXPECT_EQ(named(p, "DistrictNo").value.toString(), "QDOC");
    EXPECT_EQ(named(p, "SubcontractorFlag").type, FieldType::Boolean);
    EXPECT_FALSE(named(p, "SubcontractorFlag").value.toBool());
    EXPECT_EQ(named(p, "MultipleCount").value.toLongLong(), 20);
    EXPECT_EQ(named(p, "MultipleCount").type, FieldType::Integer);
    EXPECT_EQ(named(p, "PolicyInternalId").value.toString(), "C1");
    EXPECT_EQ(named(p, "PlanFrequency").value.toString(), "12");
    EXPECT_EQ(named(p, "PlanInterimFrequency").value.toString(), "24");
    EXPECT_EQ(named(p, "ItemCount").type, FieldType::Integer);
    EXPECT_EQ(named(p, "NextDate").type, FieldType::DateTime);
    // The form was made on 1 December 2026, and 60 days later is 30 January 2027. QDateTime turns
    // the invalid QTime into midnight.
    EXPECT_EQ(named(p, "NextDate").value.toDateTime(), QDateTime(QDate(2027, 1, 30), QTime()));
    EXPECT_EQ(named(p, "LastExamDate").value.toDateTime(), QDateTime(QDate(2020, 1, 2), QTime()));
    EXPECT_TRUE(named(p, "ExamDate").value.isNull());
    EXPECT_TRUE(named(p, "NextNDTDate").value.isNull());
    // Building the parameters does not validate. Copies that validate would reject, such as the
    // empty text, are sent here as 1.
    for (const char* copies : {"", "abc"}) {
        create.copies = QLatin1String(copies);
        EXPECT_EQ(named(R::saveParams(create, "t", 1), "MultipleCount").value.toLongLong(), 1);
    }

    // A date text the parser rejects stops the save before any call.
    create.dates[AssetFormValues::LastExamDate] = {QDate(2020, 1, 2), "2020-01-02"};
    // The date value itself is valid, so the throw shows that a create goes by the text and not by
    // the value.
    EXPECT_THROW(R::saveParams(create, "t", 1), R::DateTextError);

    // A row with a single cell is enough: the missing columns open as empty text, as the location
    // id below shows.
    AssetFormValues update = AssetFormValues::forUpdate({{"AssetInternalId", "77"}});
    // An update sends the date value and never parses the text, so this text must not throw.
    update.dates[AssetFormValues::ExamDate] = {QDate(2020, 1, 2), "not parsed in update"};
    p = R::saveParams(update, "tok", 42);
    EXPECT_EQ(R::saveMethod(update), "AstaDataModule.TXB_UpdateAsset");
    EXPECT_EQ(R::saveCaption(update), "Update Asset Save");
    const QStringList updateHead = {"AssetInternalId", "LocationInternalId"};
    EXPECT_EQ(names(p), head + updateHead + fields);
    EXPECT_EQ(named(p, "AssetInternalId").value.toString(), "77");
    EXPECT_EQ(named(p, "LocationInternalId").value.toString(), "");
    EXPECT_EQ(named(p, "ExamDate").value.toDateTime(), QDateTime(QDate(2020, 1, 2), QTime()));
}

} // namespace

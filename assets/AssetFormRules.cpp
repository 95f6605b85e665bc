/*
 * Holds the asset form's logic as static functions that work only on their arguments. Plant-code
 * lookups fill the cascade, splitStatutory() and contractualDisplay() prepare frequencies for
 * showing, and validate() reports failing fields as bits. For a save, saveMethod() and
 * saveParams() both branch on updateMode, so they must be given the same values. saveParams()
 * draws on the frequency, copies and date helpers, and a malformed date text leaves it as a
 * DateTextError.
 */
#include "assets/AssetFormRules.h"

#include <algorithm>

namespace qd::assets {

using protocol::FieldType;
using protocol::Param;

namespace {

// Applied in validate() only; copiesCount() does not limit its result.
constexpr int kMaxCopies = 20;

QString formatError(const QString& text) {
    return QStringLiteral("[%1] is not a correctly formated Date Time string").arg(text);
}

// A run of characters as a number; throws the conversion error when it is not one.
int part(const QString& text, const QString& whole, int from, int length) {
    // Positions count from 1: in "25/12/2024", from 4 with length 2 reads "12".
    const QString digits = text.mid(from - 1, length);
    bool ok = false;
    const int v = digits.toInt(&ok);
    // toInt() ignores surrounding blanks, so the comparison with the trimmed text is what refuses
    // a part such as " 5".
    if (!ok || digits.trimmed() != digits)
        throw AssetFormRules::DateTextError(
            QStringLiteral("'%1' is not a valid date and time").arg(whole));
    return v;
}

// A text as a number: 0 when it is not one.
qint64 numberOr0(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Removes the first "MNTH" in exactly that case: "12MNTH" becomes "12". A text without it comes
// back unchanged.
QString withoutMnth(QString text) {
    const qsizetype at = text.indexOf(QLatin1String("MNTH"));
    if (at >= 0)
        text.remove(at, 4);
    return text;
}

// The number of a text that is one and not 0.
std::optional<qint64> nonZero(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok && v != 0 ? std::optional<qint64>(v) : std::nullopt;
}

// Drops leading zeros: "012" gives "12", while "000" and text that is not a number give an empty
// string.
QString monthsText(const QString& threeDigits) {
    const qint64 v = numberOr0(threeDigits);
    return v == 0 ? QString() : QString::number(v);
}

// A date parameter: Null for an empty or blank editor; else the editor's value (`direct`) or
// its text parsed.
Param dateParam(const char* name, const AssetFormValues::DateBox& box, bool direct) {
    const QString n = QLatin1String(name);
    if (box.value.isNull() && box.text.trimmed().isEmpty())
        return {n, FieldType::DateTime, QVariant()};
    // The editor's value is sent at midnight and its text is not parsed, so this path cannot
    // throw.
    if (direct)
        return {n, FieldType::DateTime,
                box.value.isNull() ? QVariant() : QVariant(QDateTime(box.value, QTime(0, 0)))};
    if (box.text.trimmed().isEmpty())
        return {n, FieldType::DateTime, QVariant()};
    // A null result, which the parser gives for a text that is too short, is sent as Null; a text
    // that is long enough but malformed throws.
    const QDateTime dt = AssetFormRules::ParseDateTimeText(box.text);
    return {n, FieldType::DateTime, dt.isNull() ? QVariant() : QVariant(dt)};
}

} // namespace

QDateTime AssetFormRules::ParseDateTimeText(const QString& input) {
    QString text = input;
    if (text.size() == 8) {
        // "01/02/49" becomes "01/02/2049" and "01/02/50" becomes "01/02/1950". Letters in the year
        // count as 0 here, but they stay in the widened text, so part() refuses them below.
        const int yy = text.mid(6, 2).toInt();
        text = text.left(6) + (yy >= 50 ? QStringLiteral("19") : QStringLiteral("20")) +
               text.mid(6, 2);
    }
    if (text.size() < 10)
        return {};
    if (text.at(2) != QLatin1Char('/') || text.at(5) != QLatin1Char('/'))
        throw DateTextError(formatError(input));
    const int day = part(text, input, 1, 2);
    const int month = part(text, input, 4, 2);
    const int year = part(text, input, 7, 4);
    int hour = 0, minute = 0, second = 0;
    // Texts of 10 to 15 characters keep the time at midnight. Exactly 16, such as "25/12/2024
    // 14:30", is refused because the seconds are required. With 17 the colons are there but the
    // seconds are empty, and part() throws.
    if (text.size() >= 16) {
        if (text.size() < 17 || text.at(13) != QLatin1Char(':') ||
            (text.size() >= 17 && text.at(16) != QLatin1Char(':')))
            throw DateTextError(formatError(input));
        hour = part(text, input, 12, 2);
        minute = part(text, input, 15, 2);
        second = part(text, input, 18, 2);
    }
    // part() only proves that the pieces are numbers. Dates such as 31/02/2024 and hours such as
    // 25 are caught here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        throw DateTextError(QStringLiteral("'%1' is not a valid date and time").arg(input));
    return QDateTime(date, time);
}

std::optional<AssetFormRules::StatutoryFrequencies>
AssetFormRules::splitStatutory(const QString& text) {
    if (text.size() < 6)
        return std::nullopt;
    // "006012" gives interim "6" and thorough "12". Characters after the sixth are ignored. The
    // initialiser relies on interim being declared before thorough.
    return StatutoryFrequencies{monthsText(text.mid(0, 3)), monthsText(text.mid(3, 3))};
}

QString AssetFormRules::statutoryFormatError(const QString& text) {
    return QStringLiteral("The Statutory Frequencies defined for the selected Plant Code "
                          "combination [%1] are not of the expected format.")
        .arg(text);
}

// "12MNTH" with "6MNTH" shows "6". With an interim of "0" or blank, the plan text is shown even if
// it is not a number. With a blank plan and an interim of "6MNTH", the result is "6".
QString AssetFormRules::contractualDisplay(const QString& planFrequency,
                                           const QString& planInterimFrequency) {
    const QString p = withoutMnth(planFrequency);
    const QString i = withoutMnth(planInterimFrequency);
    const auto interim = nonZero(i);
    if (!interim)
        return p;
    if (const auto plan = nonZero(p))
        return QString::number(*plan < *interim ? *plan : *interim);
    return i;
}

// Thorough "12", interim "6" and contractual "6MNTH" give plan "12" and planInterim "6". With a
// blank interim, a contractual "12MNTH" gives plan "12" and an empty planInterim.
AssetFormRules::PlanFrequencies AssetFormRules::planFrequencies(const QString& thorough,
                                                                const QString& interim,
                                                                const QString& contractual) {
    const qint64 t = numberOr0(thorough);
    const qint64 n = numberOr0(interim);
    QString c;
    for (const QChar ch : contractual)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            c += ch;
    if (n != 0)
        return {t >= 1 ? QString::number(t) : QString(), c};
    return {c, QString()};
}

// The first row with this major decides, and an unknown major gives an empty string.
QString AssetFormRules::disciplineOf(const QList<session::PlantCode>& codes, const QString& major) {
    for (const session::PlantCode& c : codes)
        if (c.velPlantCodePart1.compare(major, Qt::CaseInsensitive) == 0)
            return c.discipline;
    return {};
}

bool AssetFormRules::plantCodeExists(const QList<session::PlantCode>& codes, const QString& major,
                                     const QString& minor) {
    return std::any_of(codes.begin(), codes.end(), [&](const session::PlantCode& c) {
        return c.velPlantCodePart1.compare(major, Qt::CaseInsensitive) == 0 &&
               c.velPlantCodePart2.compare(minor, Qt::CaseInsensitive) == 0;
    });
}

QStringList AssetFormRules::majorsOf(const QList<session::PlantMajor>& majors,
                                     const QString& discipline) {
    QStringList out;
    // Spellings that differ only in case count as one major, and the first one met is kept. The
    // discipline itself must match exactly.
    for (const session::PlantMajor& m : majors)
        if ((discipline.isEmpty() || m.discipline == discipline) &&
            !out.contains(m.velPlantCodePart1, Qt::CaseInsensitive))
            out << m.velPlantCodePart1;
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// The major is compared exactly, case included, so it has to be spelled as in the rows. Whole rows
// are returned, not just the minor codes.
QList<session::PlantCode> AssetFormRules::minorsOf(const QList<session::PlantCode>& codes,
                                                   const QString& major) {
    QList<session::PlantCode> out;
    if (major.isEmpty())
        return out;
    for (const session::PlantCode& c : codes)
        if (c.velPlantCodePart1 == major)
            out << c;
    return out;
}

// Does no range check: "25" gives 25 and "abc" gives 1. The range of 1 to 20 holds only if
// validate() has passed first.
int AssetFormRules::copiesCount(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 1;
}

// Failures are combined with OR, so one call reports them together: a blank major and a blank
// minor add 2 and 4, giving 6. The copies box is checked only in multi-copy mode.
int AssetFormRules::validate(const AssetFormValues& v, bool plantCodeValid) {
    int failed = 0;
    if (v.multiCopyMode) {
        bool ok = false;
        const int n = v.copies.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > kMaxCopies)
            failed |= Copies;
    }
    const std::pair<const QString*, Check> blanks[] = {{&v.major, Major},
                                                       {&v.minor, Minor},
                                                       {&v.itemCount, ItemCount},
                                                       {&v.description, Description},
                                                       {&v.contractualFreq, ContractualFreq}};
    for (const auto& [text, check] : blanks)
        if (text->trimmed().isEmpty())
            failed |= check;
    // Needs both a value and a text. dateParam() is looser and treats a box as empty only when
    // both are missing.
    const AssetFormValues::DateBox& next = v.dates[AssetFormValues::NextDate];
    if (next.value.isNull() || next.text.trimmed().isEmpty())
        failed |= NextExam;
    // Not looked up here; the caller passes in whether the pair is valid.
    if (!plantCodeValid)
        failed |= PlantCodeValid;
    return failed;
}

QString AssetFormRules::saveMethod(const AssetFormValues& v) {
    return v.updateMode ? QStringLiteral("AstaDataModule.TXB_UpdateAsset")
                        : QStringLiteral("AstaDataModule.TXB_CreateMultipleAssets");
}

QString AssetFormRules::saveCaption(const AssetFormValues& v) {
    return v.updateMode ? QStringLiteral("Update Asset Save") : QStringLiteral("Create Asset Save");
}

// Builds the list in three stretches: the common head, a part that differs between update and
// create, and the asset fields shared by both. The date boxes are parsed along the way, so an
// exception means that no list is returned at all.
QList<Param> AssetFormRules::saveParams(const AssetFormValues& v, const QString& token,
                                        qint64 userId) {
    using D = AssetFormValues;
    // The user id is sent negated: 42 goes out as -42.
    QList<Param> p{Param::text(QStringLiteral("Token"), token),
                   Param::integer(QStringLiteral("UserId"), -userId),
                   Param::text(QStringLiteral("DistrictNo"), QStringLiteral("QDOC")),
                   Param::boolean(QStringLiteral("SubcontractorFlag"), false)};
    // An update names the asset and sends an empty location. A create sends the number of copies,
    // the location, the client id under the name PolicyInternalId, and the contract.
    if (v.updateMode) {
        p << Param::text(QStringLiteral("AssetInternalId"), v.assetInternalId)
          << Param::text(QStringLiteral("LocationInternalId"), QString());
    } else {
        // Outside multi-copy mode the count is 1, whatever the copies box contains.
        p << Param::integer(QStringLiteral("MultipleCount"),
                            v.multiCopyMode ? copiesCount(v.copies) : 1)
          << Param::text(QStringLiteral("LocationInternalId"), v.locationId)
          << Param::text(QStringLiteral("PolicyInternalId"), v.clientId)
          << Param::text(QStringLiteral("ContractId"), v.contractId);
    }
    // Only the two plan values are derived. The thorough and interim frequencies also go out below
    // as they were entered.
    const PlanFrequencies plan = planFrequencies(v.thoroughFreq, v.interimFreq, v.contractualFreq);
    // Dates flagged true use the editor's value in an update and the parsed text in a create.
    // LastExamDate and NextNDTDate pass false and are parsed in both modes, so an update can throw
    // as well.
    auto date = [&](D::DateField d, bool directInUpdate) {
        return dateParam(D::dateFieldName(d), v.dates[size_t(d)], v.updateMode && directInUpdate);
    };
    auto text = [](const char* name, const QString& value) {
        return Param::text(QLatin1String(name), value);
    };
    p << text("VELItemNumber", v.itemNumber) << text("ItemDescription", v.description)
      << text("VELPlantCodePart1", v.major) << text("VELPlantCodePart2", v.minor)
      << text("Manufacturer", v.manufacturer) << text("SerialNumber", v.serialNumber)
      << text("ManufactureDate", v.manufactureDate)
      << text("StatutoryThoroughFrequency", v.thoroughFreq)
      << text("StatutoryInterimFrequency", v.interimFreq) << text("PlanFrequency", plan.plan)
      << text("PlanInterimFrequency", plan.planInterim) << date(D::ExamDate, true)
      << date(D::NextDate, true) << date(D::StatutoryThoroughExamDate, true)
      << date(D::StatutoryInterimExamDate, true) << date(D::StatutoryThoroughNextDate, true)
      << date(D::StatutoryInterimNextDate, true);
    // userRefs counts from 0 and the parameter names from 1, so userRefs[0] is sent as
    // ItemUserField1.
    for (int i = 0; i < 5; ++i)
        p << Param::text(QStringLiteral("ItemUserField%1").arg(i + 1), v.userRefs[size_t(i)]);
    // ItemCount goes out as an integer, and a text that is not a number becomes 0. validate()
    // refuses only a blank one.
    p << text("MobileItem", v.mobileItem) << text("SafeLimit1", v.safeLimit1)
      << text("SafeLimit2", v.safeLimit2) << text("SituationDetail", v.situationDetail)
      << text("WrittenSchemeNumber", v.writtenSchemeNumber)
      << text("WrittenSchemeSize", v.writtenSchemeSize) << date(D::LastExamDate, false)
      << text("ActualSize", v.actualSize) << text("DefectClassAtLastExam", v.lastDefectCode)
      << text("ElectronicWrittenScheme", v.electronicWrittenScheme)
      << text("FluidCode", v.fluidCode) << text("HoldingSurveyor", v.holdingSurveyor)
      << text("ItemComments", v.itemComments)
      << Param::integer(QStringLiteral("ItemCount"), numberOr0(v.itemCount))
      << text("ItemGroup", v.itemGroup) << text("Model", v.model)
      << text("NextInspectionSurveyor", v.nextInspectionSurveyor) << date(D::NextNDTDate, false);
    return p;
}

} // namespace qd::assets

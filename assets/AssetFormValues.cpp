/*
 * Turns an asset row into the texts and dates the form edits, and turns the edited form back into
 * row cells. Creating starts from fixed defaults, copying runs those defaults first and then lays
 * the shared field copy over them, and updating starts from a blank value and adds the identity,
 * visit and date fields to that same copy. Reading flattens cells to text, while writing restores
 * numbers, dates and Nulls, so each field's two conversions have to stay matched. No state is kept
 * between calls.
 */
#include "assets/AssetFormValues.h"

#include <QDateTime>

namespace qd::assets {

namespace {

// Indexed by DateField, so the order here must follow that enum. forUpdate and editedCells both
// walk this table; two swapped names would load and store the wrong dates without any error.
const char* const kDateFields[AssetFormValues::DateCount] = {
    "ExamDate",
    "NextDate",
    "StatutoryThoroughExamDate",
    "StatutoryInterimExamDate",
    "StatutoryThoroughNextDate",
    "StatutoryInterimNextDate",
    "LastExamDate",
    "NextNDTDate",
};

// A missing field and a Null cell both read as an empty string. Date cells lose their time of day:
// 5 March 2024 14:30 becomes "05/03/2024", the same format editedCells parses for the manufacture
// date.
QString text(const AssetFormValues::Row& row, const char* field) {
    const QVariant v = row.value(QLatin1String(field));
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QLatin1String(AssetFormValues::kDateFormat));
    return v.toString();
}

// A number cell from a box text: the number, Null when the box is empty, else the text.
QVariant numberCell(const QString& box) {
    const QString t = box.trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    // The whole trimmed text must be a number that fits 64 bits. " 12 " gives the number 12, while
    // "12 MNTH" or an overflowing value stays as trimmed text, so nothing typed is lost.
    const qint64 n = t.toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(t);
}

// The fields the copy modes take over from the focused asset.
void copyFields(const AssetFormValues::Row& row, AssetFormValues& v) {
    v.major = text(row, "VELPlantCodePart1");
    v.minor = text(row, "VELPlantCodePart2");
    v.description = text(row, "ItemDescription");
    v.manufacturer = text(row, "Manufacturer");
    v.serialNumber = text(row, "SerialNumber");
    v.manufactureDate = text(row, "ManufactureDate");
    v.planFrequency = text(row, "PlanFrequency");
    v.thoroughFreq = text(row, "StatutoryThoroughFrequency");
    v.interimFreq = text(row, "StatutoryInterimFrequency");
    // Fills userRefs[0] to [4] from ItemUserField1 to 5. The temporary Latin-1 bytes live until
    // the end of the full statement, so the pointer stays valid while text() uses it.
    for (int i = 0; i < 5; ++i)
        v.userRefs[size_t(i)] =
            text(row, QStringLiteral("ItemUserField%1").arg(i + 1).toLatin1().constData());
    v.mobileItem = text(row, "MobileItem");
    v.safeLimit1 = text(row, "SafeLimit1");
    v.safeLimit2 = text(row, "SafeLimit2");
    v.situationDetail = text(row, "SituationDetail");
    v.writtenSchemeNumber = text(row, "WrittenSchemeNumber");
    v.writtenSchemeSize = text(row, "WrittenSchemeSize");
    v.actualSize = text(row, "ActualSize");
    v.electronicWrittenScheme = text(row, "ElectronicWrittenScheme");
    v.fluidCode = text(row, "FluidCode");
    v.holdingSurveyor = text(row, "HoldingSurveyor");
    v.itemComments = text(row, "ItemComments");
    v.itemGroup = text(row, "ItemGroup");
    v.model = text(row, "Model");
}

} // namespace

const char* AssetFormValues::dateFieldName(DateField d) {
    return kDateFields[d];
}

// Gives either a filled box or an entirely empty one, so value and text never disagree when they
// leave here. Midnight on 9 April 1900 is still "no date"; 10 April 1900 gives "10/04/1900".
AssetFormValues::DateBox AssetFormValues::dateBox(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    // A plain date is placed at midnight so that it can be compared with the date-time limit
    // below.
    const QDateTime dt = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0))
                                                            : value.toDateTime();
    // Day 100 of the asset system's calendar; anything up to it means "no date".
    static const QDateTime kDay100(QDate(1900, 4, 9), QTime(0, 0));
    if (!dt.isValid() || dt <= kDay100)
        return {};
    return {dt.date(), dt.date().toString(QLatin1String(kDateFormat))};
}

AssetFormValues AssetFormValues::forCreate(const QString& locationId, const QString& contractId,
                                           const QString& clientId, const QDate& today) {
    AssetFormValues v;
    v.multiCopyMode = true;
    v.locationId = locationId;
    v.contractId = contractId;
    v.clientId = clientId;
    v.itemCount = QStringLiteral("1");
    // Going through setDate fills the value and its text together. With today at 1 January 2024
    // the box shows "01/03/2024"; an invalid today leaves it empty.
    v.setDate(NextDate, today.addDays(60));
    return v;
}

AssetFormValues AssetFormValues::forCopy(const Row& row, const QString& locationId,
                                         const QString& contractId, const QString& clientId,
                                         const QDate& today) {
    AssetFormValues v = forCreate(locationId, contractId, clientId, today);
    // Must follow forCreate, whose result it fills in. copyFields touches no date, location id or
    // item count, so those keep their create values whatever the source row holds.
    copyFields(row, v);
    v.planInterimFrequency = text(row, "PlanInterimFrequency");
    v.lastDefectCode = QStringLiteral("F");
    return v;
}

AssetFormValues AssetFormValues::forUpdate(const Row& row) {
    AssetFormValues v;
    v.updateMode = true;
    v.assetInternalId = text(row, "AssetInternalId");
    v.itemNumber = text(row, "VELItemNumber");
    v.itemCount = text(row, "ItemCount");
    copyFields(row, v);
    // Here the defect class comes from the row itself, unlike a copy, which starts at a fixed
    // code.
    v.lastDefectCode = text(row, "DefectClassAtLastExam");
    v.nextInspectionSurveyor = text(row, "NextInspectionSurveyor");
    v.plannedStart = text(row, "PlannedStartDateTime");
    v.plannedFinish = text(row, "PlannedFinishDateTime");
    // Dates go through dateBox rather than text() so that the system's early "no date" values open
    // as empty editors.
    for (int d = 0; d < DateCount; ++d)
        v.dates[size_t(d)] = dateBox(row.value(QLatin1String(kDateFields[d])));
    return v;
}

// Blank number and date boxes are inserted as Null cells instead of being left out, so a caller
// merging the result over an old row also clears the old values. The internal id, the planned
// visit and PlanInterimFrequency are not among the cells.
AssetFormValues::Row AssetFormValues::editedCells() const {
    Row r;
    r.insert(QStringLiteral("VELItemNumber"), itemNumber);
    r.insert(QStringLiteral("VELPlantCodePart1"), major);
    r.insert(QStringLiteral("VELPlantCodePart2"), minor);
    r.insert(QStringLiteral("ItemDescription"), description);
    r.insert(QStringLiteral("ItemCount"), numberCell(itemCount));
    r.insert(QStringLiteral("Manufacturer"), manufacturer);
    r.insert(QStringLiteral("SerialNumber"), serialNumber);
    // The register keeps the date of manufacture as a date; a text it cannot read stays text.
    const QDate made = QDate::fromString(manufactureDate.trimmed(), QLatin1String(kDateFormat));
    // Three cases: blank gives Null, "05/03/2019" gives that day at midnight, and "2019" is kept
    // exactly as typed.
    r.insert(QStringLiteral("ManufactureDate"), manufactureDate.trimmed().isEmpty() ? QVariant()
                                                : made.isValid()
                                                    ? QVariant(QDateTime(made, QTime(0, 0)))
                                                    : QVariant(manufactureDate));
    // Written from the contractualFreq box, not from planFrequency, which keeps the text as it was
    // passed in.
    r.insert(QStringLiteral("PlanFrequency"), numberCell(contractualFreq));
    r.insert(QStringLiteral("StatutoryThoroughFrequency"), numberCell(thoroughFreq));
    r.insert(QStringLiteral("StatutoryInterimFrequency"), numberCell(interimFreq));
    for (int i = 0; i < 5; ++i)
        r.insert(QStringLiteral("ItemUserField%1").arg(i + 1), userRefs[size_t(i)]);
    r.insert(QStringLiteral("MobileItem"), numberCell(mobileItem));
    r.insert(QStringLiteral("SafeLimit1"), safeLimit1);
    r.insert(QStringLiteral("SafeLimit2"), safeLimit2);
    r.insert(QStringLiteral("SituationDetail"), situationDetail);
    r.insert(QStringLiteral("WrittenSchemeNumber"), writtenSchemeNumber);
    r.insert(QStringLiteral("WrittenSchemeSize"), numberCell(writtenSchemeSize));
    r.insert(QStringLiteral("ActualSize"), actualSize);
    // A numeric code is stored as a number, while a letter such as "F" stays text.
    r.insert(QStringLiteral("DefectClassAtLastExam"), numberCell(lastDefectCode));
    r.insert(QStringLiteral("ElectronicWrittenScheme"), numberCell(electronicWrittenScheme));
    r.insert(QStringLiteral("FluidCode"), fluidCode);
    r.insert(QStringLiteral("HoldingSurveyor"), holdingSurveyor);
    r.insert(QStringLiteral("ItemComments"), itemComments);
    r.insert(QStringLiteral("ItemGroup"), itemGroup);
    r.insert(QStringLiteral("Model"), model);
    r.insert(QStringLiteral("NextInspectionSurveyor"), nextInspectionSurveyor);
    for (int d = 0; d < DateCount; ++d) {
        const DateBox& b = dates[size_t(d)];
        // Both halves of the box must be filled. An editor whose text was cleared gives Null even
        // if its value still holds a date.
        r.insert(QLatin1String(kDateFields[d]), b.value.isNull() || b.text.trimmed().isEmpty()
                                                    ? QVariant()
                                                    : QVariant(QDateTime(b.value, QTime(0, 0))));
    }
    return r;
}

} // namespace qd::assets

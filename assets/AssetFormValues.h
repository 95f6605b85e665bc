#pragma once
// The values of the asset form as its editors hold them: texts as typed, each date as the
// editor's value and text (both empty when the editor is empty). Built from an asset row for
// the three ways the form opens, and written back into an asset row after an update.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

namespace qd::assets {

struct AssetFormValues {
    /// The eight dates of the form, in the order of the asset fields they edit.
    enum DateField {
        ExamDate,
        NextDate,
        StatutoryThoroughExamDate,
        StatutoryInterimExamDate,
        StatutoryThoroughNextDate,
        StatutoryInterimNextDate,
        LastExamDate,
        NextNDTDate,
        DateCount
    };
    /// The asset field each date edits.
    static const char* dateFieldName(DateField d);
    /// The format the form's date editors show (the date texts the save parses).
    static constexpr const char* kDateFormat = "dd/MM/yyyy";

    struct DateBox {
        QDate value;  ///< null when the editor is empty
        QString text; ///< the editor's text
    };

    bool updateMode = false;
    bool multiCopyMode = false;
    bool saveAllowed = true;

    QString assetInternalId;
    QString locationId, contractId, clientId;

    QString itemNumber, description, major, minor, itemCount = QStringLiteral("1");
    QString copies = QStringLiteral("1");
    QString manufacturer, model, serialNumber, manufactureDate, safeLimit1, safeLimit2, actualSize;
    std::array<QString, 5> userRefs;
    QString electronicWrittenScheme, writtenSchemeNumber, writtenSchemeSize, fluidCode;
    QString lastDefectCode, contractualFreq, thoroughFreq, interimFreq, plannedStart, plannedFinish;
    std::array<DateBox, DateCount> dates;
    QString mobileItem, situationDetail, itemGroup, itemComments, holdingSurveyor,
        nextInspectionSurveyor;
    /// As passed in (with "MNTH" suffixes); "Contractual Freq" is shown from them.
    QString planFrequency, planInterimFrequency;

    /// A date box for a value: empty unless the value is later than 9 April 1900 (older
    /// values stand for "no date" in the asset system).
    static DateBox dateBox(const QVariant& value);
    void setDate(DateField d, const QVariant& value) { dates[size_t(d)] = dateBox(value); }

    /// An asset row as field name -> value (the asset list's fields).
    using Row = QHash<QString, QVariant>;

    /// "New Asset(s)...": the location context, Next Exam = today + 60 days, item count 1.
    static AssetFormValues forCreate(const QString& locationId, const QString& contractId,
                                     const QString& clientId, const QDate& today);
    /// "New Asset(s) as Copy of...": the create values plus the copied fields of `row`, last
    /// defect code "F"; item number, other dates, next inspector and planned visit empty.
    static AssetFormValues forCopy(const Row& row, const QString& locationId,
                                   const QString& contractId, const QString& clientId,
                                   const QDate& today);
    /// "Edit Asset...": every field of the row; PlanInterimFrequency is left empty.
    static AssetFormValues forUpdate(const Row& row);

    /// The asset row's cells after a successful update, as the list shows them (dates Null
    /// when the editor is empty or blank).
    Row editedCells() const;
};

} // namespace qd::assets

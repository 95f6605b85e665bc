#pragma once
// The asset form's rules without widgets: the date text parser of the save, the statutory
// frequencies of a plant code, the contractual frequency shown and sent, the plant-code
// cascade, the validation on "Save" and the parameters of the two save methods.

#include "assets/AssetFormValues.h"
#include "protocol/Wire.h"
#include "session/DataModule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qd::assets {

class AssetFormRules {
public:
    /// The parser's error: the message is the text the application's error display shows.
    class DateTextError : public std::runtime_error {
    public:
        explicit DateTextError(const QString& message)
            : std::runtime_error(message.toStdString())
            , m_message(message) {}
        const QString& message() const { return m_message; }

    private:
        QString m_message;
    };

    /// "dd/mm/yyyy" or "dd/mm/yyyy hh:mm:ss" (positions fixed) to a date-time. Eight characters
    /// (a two-digit year) are widened to 19yy from 50, else 20yy; a text shorter than ten
    /// characters is no date (a null QDateTime). Throws DateTextError when "/" or ":" are not
    /// where they belong, a part is not a number or the date or time does not exist.
    static QDateTime ParseDateTimeText(const QString& text);

    /// A plant code's DEFAULTSTATUTORYFREQUENCIES: interim months (characters 1-3) and thorough
    /// months (4-6), each as a number or empty when 0; nullopt when the text is shorter than 6.
    struct StatutoryFrequencies {
        QString interim, thorough;
    };
    static std::optional<StatutoryFrequencies> splitStatutory(const QString& text);
    /// The "Plant Code Table error" message for a malformed statutory text.
    static QString statutoryFormatError(const QString& text);

    /// "Contractual Freq" as shown from PlanFrequency and PlanInterimFrequency ("MNTH" removed
    /// once from each): the plan frequency unless the interim one is a non-zero number, then
    /// the smaller of the two when both are.
    static QString contractualDisplay(const QString& planFrequency,
                                      const QString& planInterimFrequency);

    /// "PlanFrequency" and "PlanInterimFrequency" as sent: with an interim frequency the
    /// contractual digits go to the interim plan and the thorough frequency (when at least 1)
    /// to the plan; without one the contractual digits are the plan.
    struct PlanFrequencies {
        QString plan, planInterim;
    };
    static PlanFrequencies planFrequencies(const QString& thorough, const QString& interim,
                                           const QString& contractual);

    /// Plant-code cascade over the data module's tables (comparisons without case).
    static QString disciplineOf(const QList<session::PlantCode>& codes, const QString& major);
    static bool plantCodeExists(const QList<session::PlantCode>& codes, const QString& major,
                                const QString& minor);
    /// The majors of a discipline (all when it is empty), sorted ascending without case.
    static QStringList majorsOf(const QList<session::PlantMajor>& majors,
                                const QString& discipline);
    /// The plant-code rows of a major, in table order (none when it is empty).
    static QList<session::PlantCode> minorsOf(const QList<session::PlantCode>& codes,
                                              const QString& major);

    /// The fields a "Save" marks as failing.
    enum Check {
        Copies = 1 << 0,          ///< copies box (copy modes): 1 to 20
        Major = 1 << 1,           ///< major code not blank
        Minor = 1 << 2,           ///< minor code not blank
        ItemCount = 1 << 3,       ///< item count not blank
        Description = 1 << 4,     ///< description not blank
        NextExam = 1 << 5,        ///< "Next Exam" not empty (a row)
        ContractualFreq = 1 << 6, ///< "Contractual Freq" not blank (a row)
        PlantCodeValid = 1 << 7,  ///< the pair was taken from the plant-code table
    };
    /// Every check runs; the result has a bit per failing field (0: the save may go ahead).
    static int validate(const AssetFormValues& v, bool plantCodeValid);

    /// The copies box as "MultipleCount": its number, 1 when it is not one.
    static int copiesCount(const QString& text);

    /// The full parameter list of "AstaDataModule.TXB_UpdateAsset" or
    /// "AstaDataModule.TXB_CreateMultipleAssets" (by `v.updateMode`), in order and type.
    /// Throws DateTextError for a date text the parser rejects.
    static QList<protocol::Param> saveParams(const AssetFormValues& v, const QString& token,
                                             qint64 userId);
    static QString saveMethod(const AssetFormValues& v);
    /// Caption of the box that shows a refused save.
    static QString saveCaption(const AssetFormValues& v);
};

} // namespace qd::assets

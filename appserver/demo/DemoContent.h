#pragma once
// Fixed texts the demo data is made of: client names, addresses, item descriptions, defect
// texts, plant codes. Everything here is plain data; DemoRandom picks from it.

#include <QString>
#include <QStringList>

#include <vector>

namespace qd::server {

/// The five kinds of plant the inspection service examines. The first letter of an ItemId
/// tells the kind (power presses are pressure-plant "B" items with a "PRESS" form).
enum class Discipline { Pressure, Lifting, Electrical, Ventilation, PowerPress };
inline constexpr int kDisciplineCount = 5;

/// One report form: its type number and form code.
struct ReportForm {
    int type;
    const char* code;
};

/// One row of the asset system's plant-code table.
struct PlantCode {
    const char* assetInternalId;
    const char* discipline;
    const char* part1;
    const char* part2;
    const char* statutoryFrequencies; ///< interim months (3 digits) + thorough months (3 digits)
    const char* contractualFrequency;
    int pmtDocument;
    const char* valid;
};

class DemoContent {
public:
    static const QStringList& clientNames(); ///< includes names with apostrophes
    static const QStringList& streets();
    static const QStringList& towns();
    static const QStringList& contacts();
    static const QStringList& siteNames(); ///< location names within a site ("Boiler House")
    static const QStringList& inspectors();
    static const QStringList& statusStrings();
    static const QStringList& userComments();

    /// Per discipline.
    static QChar itemLetter(Discipline d);
    static QString disciplineName(Discipline d); ///< asset-system discipline text
    static const std::vector<ReportForm>& forms(Discipline d);
    static const QStringList& itemDescriptions(Discipline d);
    static const QStringList& manufacturers(Discipline d);
    static const QStringList& examinationTexts(Discipline d);
    /// Defect texts for severity 2 (observation), 3 (time qualified) and 4 (immediate).
    static const QStringList& defects(Discipline d, int severity);
    /// Thorough examination interval in months, typical of the discipline.
    static int thoroughMonths(Discipline d, int variant);

    static const QStringList& tackleDescriptions();
    static const QStringList& severityNames(); ///< index 1..5; index 0 empty
    static const std::vector<PlantCode>& plantCodes();
};

} // namespace qd::server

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

// All lists are non-empty, live for the program and are never changed.
class DemoContent {
public:
    /// Client (company) names; some contain apostrophes or "&".
    static const QStringList& clientNames();
    /// Street part of an address ("Station Road").
    static const QStringList& streets();
    /// Town and postcode ("Leeds LS11 5QT").
    static const QStringList& towns();
    /// People or roles reports are addressed to.
    static const QStringList& contacts();
    /// Location names within a site ("Boiler House").
    static const QStringList& siteNames();
    /// Inspector names.
    static const QStringList& inspectors();
    /// User status choices of the fallback group 0.
    static const QStringList& statusStrings();
    /// Customer comments on reports.
    static const QStringList& userComments();

    /// First letter of the ItemId of a discipline.
    static QChar itemLetter(Discipline d);
    /// The asset system's discipline text ("Pressure Item", ...).
    static QString disciplineName(Discipline d);
    /// Report forms used for a discipline (type number and form code).
    static const std::vector<ReportForm>& forms(Discipline d);
    /// Item descriptions of a discipline.
    static const QStringList& itemDescriptions(Discipline d);
    /// Manufacturer names of a discipline.
    static const QStringList& manufacturers(Discipline d);
    /// What the examination consisted of.
    static const QStringList& examinationTexts(Discipline d);
    /// Defect texts for severity 2 (observation), 3 (time qualified) and 4 (immediate); other
    /// severities get the observation texts.
    static const QStringList& defects(Discipline d, int severity);
    /// Thorough examination interval in months typical of the discipline; `variant` picks one of
    /// the usual intervals.
    static int thoroughMonths(Discipline d, int variant);

    /// Loose lifting tackle examined with lifting reports.
    static const QStringList& tackleDescriptions();
    /// Rows of the asset system's plant-code table.
    static const std::vector<PlantCode>& plantCodes();
};

} // namespace qd::server

#pragma once
// Dressing a fetched PDF report before it is shown: the placeholder texts are blanked, reports
// of the new layout get a brand letterhead over page 1 and an accreditation mark over the last
// page, older reports get small logo images, and the item's reference can be stamped on page 1.
// Pure document work on the PDF kit; no widgets.

#include "viewing/ItemText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

namespace qd::viewing {

/// The nine page templates (one-page A4 documents carrying only their mark or letterhead).
enum class PdfTemplate {
    MarkLegacy,
    MarkStandard,
    MarkUkas,
    MarkIrish,
    MarkIrishInab,
    LetterheadVarken,
    LetterheadIrish,
    LetterheadBritish,
    LetterheadGroup,
};

/// The template's name ("MarkUkas", ...), also its resource name under ":/templates/".
QString TemplateName(PdfTemplate t);

/// The template as compiled into the program (":/templates/<name>"); empty when the resource
/// is missing (the resources library is not linked).
QByteArray BuiltInTemplate(PdfTemplate t);

/// The templates a new-layout report gets. `skip` is true for brands beginning with "NONE"
/// (any case): the report is shown without templates, and `mark`/`letterhead` mean nothing.
struct TemplateChoice {
    bool skip = false;
    PdfTemplate mark = PdfTemplate::MarkStandard;
    PdfTemplate letterhead = PdfTemplate::LetterheadBritish;
};

/// The choice for item `reportId` of `brand` dated `reportDate`. The brand is upper-cased and
/// read by 1-based character positions (a part beyond its end is shorter or empty):
/// mark: MarkLegacy below item id 47,607,415; else for brands not beginning with "IRISH":
/// MarkUkas when characters 9-12 are "UKAS", else MarkStandard; for "IRISH...": MarkIrishInab
/// when characters 7-10 are "INAB", else MarkIrish. Letterhead: LetterheadVarken for
/// "VARKEN...", LetterheadIrish for "IRISH...", else LetterheadBritish when the report date is
/// not later than 12 September 2023 00:00 (wall-clock values; an invalid date counts as
/// early), else LetterheadGroup.
TemplateChoice ChooseTemplates(int reportId, const QString& brand, const QDateTime& reportDate);

/// The ten placeholder texts blanked before a report is shown, "+000051" ... "+000060".
QStringList PlaceholderTexts();

/// One logo image of an old-layout report: image number 1..4 (im1.jpg ... im4.jpg), 0-based
/// page, and its rectangle in points with a top-left origin (x from the left edge, y down from
/// the top edge to the image's upper side).
struct ImagePlacement {
    int image = 0;
    int page = 0;
    QRectF rect;
};

/// The logos of an old-layout report. Brand tests are exact-case: "JXW" at characters 1-3
/// places nothing; on page 1 "Varken Ins" at characters 1-10 gives im2 at (20, 20) 113 x 51,
/// else a report number below 12,500,000 gives im4 at (20, 20) 170 x 47, else im3 at (20, 20)
/// 102 x 48; on the last page im1 at (W - 169, H - 56) 117 x 40, W x H being that page's size.
/// (With one page both go on page 0.)
QList<ImagePlacement> OldLayoutImages(const QString& brand, int velRepId, int pageCount,
                                      const QSizeF& lastPageSize);

/// The stamp text: "Selected Item Reference : " + ItemId + "/" + UserRef.
QString SelectedItemReference(const ItemText& item);

struct DressInput {
    int reportId = -1;     ///< item id (decides the legacy mark)
    bool newLayout = true; ///< IsNewLayout(reportDate)
    QString brand;
    QDateTime reportDate;
    int velRepId = 0;          ///< report number (decides the old-layout logo)
    bool identDisplay = false; ///< the setting IdentDisplay
    ItemText item;             ///< the item's ItemId and UserRef
    bool itemFound = false;    ///< ReadItemText found the row
    /// The bytes of a template; null means BuiltInTemplate.
    std::function<QByteArray(PdfTemplate)> templates;
    /// The JPEG bytes of image 1..4 (im1.jpg ... im4.jpg); required for old-layout reports.
    std::function<QByteArray(int)> images;
};

/// Dresses `report` and returns the new document. Steps: the placeholders are blanked at their
/// first occurrence in the file's bytes (the length does not change); new layout (unless the
/// brand skips): the letterhead's page is drawn over page 1 and the mark's over the last page,
/// each stretched over the whole page; old layout: the logos of OldLayoutImages; then, when
/// identDisplay is on and the item was found, the SelectedItemReference text in Helvetica
/// 14 pt red with its baseline at (150, 36) from the top-left corner of page 1.
/// Throws platform::pdf::PdfError for a damaged report, a damaged template or a missing image
/// (the message names which).
QByteArray DressPdf(const QByteArray& report, const DressInput& input);

} // namespace qd::viewing

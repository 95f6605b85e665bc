/*
 * Prepares a PDF report for display by changing its bytes first and its pages afterwards. DressPdf
 * drives the rest: it blanks the placeholders, parses the result, then either overlays the pair of
 * templates picked by ChooseTemplates or places the logos listed by OldLayoutImages, and finally
 * stamps the item reference. The two choosing functions only decide and never touch a document, so
 * their rules can be checked without a PDF.
 */
#include "viewing/PdfDressing.h"

#include "platform/pdf/PdfDocument.h"

#include <QColor>
#include <QFile>

namespace qd::viewing {

using platform::pdf::PdfDocument;
using platform::pdf::PdfError;

namespace {

// Items numbered from here carry the brand's own mark; older ones the legacy mark.
constexpr int kFirstBrandMarkItem = 47607415;
// Old-layout reports numbered below this carry the older logo (im4).
constexpr int kFirstNewLogoReport = 12500000;

// Positions count from 1, hence the minus one. A brand shorter than the tested range gives a
// shorter or empty piece, which simply does not match, so no length check is needed.
bool at(const QString& s, int firstChar, int length, const char* text) {
    return s.mid(firstChar - 1, length) == QLatin1String(text);
}

} // namespace

QString TemplateName(PdfTemplate t) {
    switch (t) {
    case PdfTemplate::MarkLegacy:
        return QStringLiteral("MarkLegacy");
    case PdfTemplate::MarkStandard:
        return QStringLiteral("MarkStandard");
    case PdfTemplate::MarkUkas:
        return QStringLiteral("MarkUkas");
    case PdfTemplate::MarkIrish:
        return QStringLiteral("MarkIrish");
    case PdfTemplate::MarkIrishInab:
        return QStringLiteral("MarkIrishInab");
    case PdfTemplate::LetterheadVarken:
        return QStringLiteral("LetterheadVarken");
    case PdfTemplate::LetterheadIrish:
        return QStringLiteral("LetterheadIrish");
    case PdfTemplate::LetterheadBritish:
        return QStringLiteral("LetterheadBritish");
    case PdfTemplate::LetterheadGroup:
        return QStringLiteral("LetterheadGroup");
    }
    // Reached only by a value outside the enumeration. With no default label in the switch, a
    // compiler can warn when a new template is added without a name.
    return {};
}

QByteArray BuiltInTemplate(PdfTemplate t) {
    QFile f(QStringLiteral(":/templates/") + TemplateName(t));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TemplateChoice ChooseTemplates(int reportId, const QString& brand, const QDateTime& reportDate) {
    TemplateChoice c;
    // Upper-casing makes these brand tests ignore case, unlike those in OldLayoutImages.
    const QString b = brand.toUpper();
    if (at(b, 1, 4, "NONE")) {
        c.skip = true;
        return c;
    }
    const bool irish = at(b, 1, 5, "IRISH");
    // The item number outranks the brand for the mark but has no say in the letterhead: an Irish
    // item below the limit gets the legacy mark together with the Irish letterhead. From the limit
    // on, "BRITISH UKAS" has UKAS at characters 9 to 12 and gets MarkUkas, and "IRISH INAB" has
    // INAB at 7 to 10 and gets MarkIrishInab.
    if (reportId < kFirstBrandMarkItem)
        c.mark = PdfTemplate::MarkLegacy;
    else if (!irish)
        c.mark = at(b, 9, 4, "UKAS") ? PdfTemplate::MarkUkas : PdfTemplate::MarkStandard;
    else
        c.mark = at(b, 7, 4, "INAB") ? PdfTemplate::MarkIrishInab : PdfTemplate::MarkIrish;

    // Compared as wall-clock values, as the date was written by the server.
    static const QDateTime lastBritish(QDate(2023, 9, 12), QTime(0, 0));
    // Rebuilding the value from its date and time drops any zone or offset, so the comparison
    // cannot shift by hours. Midnight at the start of 12 September still counts as British; one
    // second later gives the group letterhead.
    const QDateTime wall(reportDate.date(), reportDate.time());
    if (at(b, 1, 6, "VARKEN"))
        c.letterhead = PdfTemplate::LetterheadVarken;
    else if (irish)
        c.letterhead = PdfTemplate::LetterheadIrish;
    else if (!reportDate.isValid() || wall <= lastBritish)
        c.letterhead = PdfTemplate::LetterheadBritish;
    else
        c.letterhead = PdfTemplate::LetterheadGroup;
    return c;
}

QStringList PlaceholderTexts() {
    QStringList out;
    // The fixed text ends in four zeros and the number adds two digits, so 51 gives "+000051". A
    // number of three digits would make the text longer.
    for (int i = 51; i <= 60; ++i)
        out << QStringLiteral("+0000%1").arg(i);
    return out;
}

QList<ImagePlacement> OldLayoutImages(const QString& brand, int velRepId, int pageCount,
                                      const QSizeF& lastPageSize) {
    QList<ImagePlacement> out;
    if (pageCount < 1 || brand.startsWith(QLatin1String("JXW")))
        return out;
    if (brand.startsWith(QLatin1String("Varken Ins")))
        out.append({2, 0, QRectF(20, 20, 113, 51)});
    else if (velRepId < kFirstNewLogoReport)
        out.append({4, 0, QRectF(20, 20, 170, 47)});
    else
        out.append({3, 0, QRectF(20, 20, 102, 48)});
    const double w = lastPageSize.width();
    const double h = lastPageSize.height();
    // Measured from the far corner, so the logo keeps 52 points to the right edge (169 - 117) and
    // 16 to the bottom (56 - 40) on any page size. On a page of 595 x 842 it starts at (426, 786).
    out.append({1, pageCount - 1, QRectF(w - 169, h - 56, 117, 40)});
    return out;
}

QString SelectedItemReference(const ItemText& item) {
    return QStringLiteral("Selected Item Reference : ") + item.ItemId + QLatin1Char('/') +
           item.UserRef;
}

QByteArray DressPdf(const QByteArray& report, const DressInput& input) {
    QByteArray bytes = report;
    // Has to run before the document is parsed, since it edits the raw bytes. Because the length
    // stays the same, the byte offsets stored inside the PDF remain valid.
    platform::pdf::BlankFirstOccurrences(bytes, PlaceholderTexts());

    PdfDocument doc = PdfDocument::fromBytes(bytes, QStringLiteral("report"));
    bool changed = false;
    // A caller's own template source replaces the built-in one completely: if it returns nothing,
    // the result is an error naming the template, not a fallback to the built-in copy.
    auto templateDoc = [&](PdfTemplate t) {
        const QByteArray data = input.templates ? input.templates(t) : BuiltInTemplate(t);
        if (data.isEmpty())
            throw PdfError(QStringLiteral("The page template %1 is missing.").arg(TemplateName(t)));
        return PdfDocument::fromBytes(data, QStringLiteral("page template ") + TemplateName(t));
    };

    if (input.newLayout) {
        const TemplateChoice choice =
            ChooseTemplates(input.reportId, input.brand, input.reportDate);
        if (!choice.skip) {
            // Each template is stretched over its whole target page. The mark uses the last
            // page's own size, so a last page of another size still gets it where it belongs.
            const PdfDocument letterhead = templateDoc(choice.letterhead);
            const QSizeF first = doc.pageSize(0);
            doc.overlayPage(0, letterhead, 0, QRectF(QPointF(0, 0), first));
            const PdfDocument mark = templateDoc(choice.mark);
            // In a one-page report this is page 0 again, and the mark is then drawn after the
            // letterhead on the same page.
            const int last = doc.pageCount() - 1;
            doc.overlayPage(last, mark, 0, QRectF(QPointF(0, 0), doc.pageSize(last)));
            changed = true;
        }
    } else {
        // The list is empty for a brand that starts with JXW, so such a report needs no image
        // source and is not marked as changed here.
        const auto placements = OldLayoutImages(input.brand, input.velRepId, doc.pageCount(),
                                                doc.pageSize(doc.pageCount() - 1));
        for (const ImagePlacement& p : placements) {
            const QByteArray jpeg = input.images ? input.images(p.image) : QByteArray();
            if (jpeg.isEmpty())
                throw PdfError(QStringLiteral("The image im%1.jpg is missing.").arg(p.image));
            doc.placeJpeg(p.page, jpeg, p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
            changed = true;
        }
    }

    // Comes last so that the reference lies on top of a letterhead or logo, and applies to both
    // layouts, even when the brand skipped the templates.
    if (input.identDisplay && input.itemFound) {
        doc.stampText(0, 150, 36, 14, QColor(255, 0, 0), SelectedItemReference(input.item));
        changed = true;
    }
    // A report left as it was keeps its bytes (blanked), byte for byte.
    return changed ? doc.toBytes() : bytes;
}

} // namespace qd::viewing

/*
 * Checks the scheme form's fields and turns them, with the chosen files, into the parameters of a
 * scheme issue. readParams is the step that touches the disk: it loads the PDF and any attachment,
 * then passes the bytes to params, which does the conversions through the small helpers.
 * Validation is separate and is not called on that path, so a caller wanting it must run it first.
 */
#include "assets/SchemeIssue.h"

#include <QFile>
#include <QFileInfo>

namespace qd::assets {

using protocol::FieldType;
using protocol::Param;

SchemeIssue::Check SchemeIssue::validate(const Fields& f) {
    Check c;
    c.pdf = !f.pdfPath.trimmed().isEmpty();
    c.reason = !f.reason.trimmed().isEmpty();
    c.major = !f.majorFrequency.trimmed().isEmpty();
    c.interim = !f.interimFrequency.trimmed().isEmpty();
    return c;
}

QString SchemeIssue::identityLabel(const QString& itemNumber, const QString& userField1) {
    return itemNumber + QLatin1Char('/') + userField1;
}

// Text that is not a whole number gives -1, while frequencyNumber gives 0 for the same input.
qint64 SchemeIssue::assetNumber(const QString& assetInternalId) {
    bool ok = false;
    const qint64 v = assetInternalId.trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

qint64 SchemeIssue::frequencyNumber(const QString& box) {
    bool ok = false;
    const qint64 v = box.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Normalises line ends to CR LF and makes sure the last line has one: "a\nb" and "a\r\nb\r\n" both
// give "a\r\nb\r\n".
QString SchemeIssue::commentOf(const QString& reason) {
    if (reason.isEmpty())
        return {};
    QStringList lines = reason.split(QLatin1Char('\n'));
    // A final line break leaves an empty last piece, which would otherwise add a blank line. Only
    // one is dropped, so blank lines typed before it survive.
    if (lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line + QLatin1String("\r\n");
    }
    return out;
}

QString SchemeIssue::namePart(const QString& path) {
    if (path.trimmed().isEmpty())
        return {};
    // The later of the two separators wins, so mixed paths work. With neither present both
    // searches give -1, and mid(0) returns the whole text.
    const qsizetype slash =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QList<Param> SchemeIssue::params(const QString& token, qint64 userId,
                                 const QString& assetInternalId, const Fields& f,
                                 const QByteArray& pdf, const QByteArray& attachment) {
    // Decides the attachment's name and content together, so a file name is not sent without its
    // bytes or the reverse.
    const bool noAttachment = f.attachmentPath.trimmed().isEmpty() || attachment.isNull();
    return {Param::text(QStringLiteral("Token"), token),
            Param::integer(QStringLiteral("UserId"), -userId),
            Param::integer(QStringLiteral("AssetId"), assetNumber(assetInternalId)),
            Param::text(QStringLiteral("FormName"), QLatin1String(kFormName)),
            Param::integer(QStringLiteral("ThorFreq"), frequencyNumber(f.majorFrequency)),
            Param::integer(QStringLiteral("InterimFreq"), frequencyNumber(f.interimFrequency)),
            Param::text(QStringLiteral("Comment"), commentOf(f.reason)),
            Param::text(QStringLiteral("ZipFilename"),
                        noAttachment ? QString() : namePart(f.attachmentPath.trimmed())),
            Param::text(QStringLiteral("PDFFilename"), namePart(f.pdfPath.trimmed())),
            noAttachment ? Param::null(QStringLiteral("ZipBlob"), FieldType::Binary)
                         : Param::binary(QStringLiteral("ZipBlob"), attachment),
            Param::binary(QStringLiteral("PDFBlob"), pdf)};
}

namespace {

bool readFile(const QString& path, QByteArray* bytes, QString* error) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        *bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            if (bytes->isNull())
                *bytes = QByteArray(""); // an empty file is still a file, not "no attachment"
            return true;
        }
    }
    *error = file.errorString() + QStringLiteral("\n") + path;
    return false;
}

} // namespace

// Fills out only when every needed file was read; on failure it stays untouched and error holds
// the reason and the path.
bool SchemeIssue::readParams(const QString& token, qint64 userId, const QString& assetInternalId,
                             const Fields& f, QList<Param>* out, QString* error) {
    QByteArray pdf, attachment;
    if (!readFile(f.pdfPath.trimmed(), &pdf, error))
        return false;
    // Without an attachment path the array stays null, which params reads as "no attachment".
    if (!f.attachmentPath.trimmed().isEmpty() &&
        !readFile(f.attachmentPath.trimmed(), &attachment, error))
        return false;
    *out = params(token, userId, assetInternalId, f, pdf, attachment);
    return true;
}

} // namespace qd::assets

#pragma once
// The written scheme issue of one asset, without widgets: what the dialog checks before it
// sends, and the parameters of "AstaDataModule.TXB_CreateIssueReport" in order and type.

#include "protocol/Wire.h"

#include <QString>

namespace qd::session {
class ServerConnection;
}

namespace qd::assets {

class SchemeIssue {
public:
    static constexpr const char* kMethod = "AstaDataModule.TXB_CreateIssueReport";
    static constexpr const char* kFormName = "PRESS-WENK";

    /// The dialog's boxes as typed or chosen.
    struct Fields {
        QString pdfPath;
        QString attachmentPath; ///< optional
        QString majorFrequency;
        QString interimFrequency;
        QString reason; ///< the multi-line box's text, lines separated by "\n"
    };

    /// Which required boxes pass: not blank after trimming.
    struct Check {
        bool pdf = false, reason = false, major = false, interim = false;
        bool ok() const { return pdf && reason && major && interim; }
    };
    static Check validate(const Fields& f);

    /// `VELItemNumber` + "/" + ItemUserField1.
    static QString identityLabel(const QString& itemNumber, const QString& userField1);
    /// The asset id as a number, -1 when it is not one.
    static qint64 assetNumber(const QString& assetInternalId);
    /// A frequency box as a number, 0 when empty (or not a number).
    static qint64 frequencyNumber(const QString& box);
    /// Each line of the reason followed by CR LF (a final line break adds no empty line).
    static QString commentOf(const QString& reason);
    /// The name part of a path, without its folder.
    static QString namePart(const QString& path);

    /// The parameters in order; `attachment` Null (a default QByteArray) for no attachment.
    static QList<protocol::Param> params(const QString& token, qint64 userId,
                                         const QString& assetInternalId, const Fields& f,
                                         const QByteArray& pdf, const QByteArray& attachment);

    /// Reads the PDF and the attachment (when its path is not blank) from their paths now and
    /// builds the parameters; false with *error (the system's text and the path) when a file
    /// cannot be read.
    static bool readParams(const QString& token, qint64 userId, const QString& assetInternalId,
                           const Fields& f, QList<protocol::Param>* out, QString* error);
};

} // namespace qd::assets

// libFuzzer target: arbitrary text as a stored HTML report (and a footer, a token and the
// on-screen comment text taken from the same input). Every text operation the viewer, printer,
// saver and mailer apply must end without a crash, and the ones that promise a shape keep it:
// a text without a form is left alone by the footer operations.

#include "viewing/HtmlReportText.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace qd::viewing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input's parts: report | footer | comments, split at the first two form feeds.
    const QStringList parts = input.split(QLatin1Char('\f'));
    const QString html = parts.value(0);
    const QString footer = parts.value(1);
    const QString comments = parts.value(2);

    const QString cut = CutForm(html);
    const QString composed = ComposeWithFooter(html, footer);
    const QString marked = MarkFooterForm(html, QStringLiteral("t0k3n"));
    if (!html.contains(QLatin1String("<FORM")) && !html.contains(QLatin1String("</FORM>")) &&
        (cut != html || marked != html || composed != footer + html))
        std::abort(); // without a form the text is left as it is (the footer goes first)
    ScreenHtml(html);
    for (int level : {0, 20, 21}) {
        ExtractInput in;
        in.includeComment = (size & 1) != 0;
        in.accessLevel = level;
        in.fullHtml = composed;
        in.formlessHtml = cut;
        in.ignoreTicked = (size & 2) != 0;
        in.removeTicked = (size & 4) != 0;
        in.commentsText = comments;
        ComposeExtract(in, true);
        const QString file = ComposeExtract(in, false);
        HtmlForFile(file);
        HtmlForMhtml(file);
    }
    ReadMetaValues(html);
    if (size < 4096) // the multipart message writes two small files each time
        BuildMhtml(html, QByteArray("\xff\xd8logo"), QByteArray("\xff\xd8vurid"), folder.path());
    return 0;
}

/*
 * Checks the SQL and display texts of HistoryQuery and the file and link handling of DocumentFile.
 * The query tests compare the composed text only and run nothing against a database. Two of the
 * DocumentFile tests work on disk, in a temporary folder that is removed when the test ends. There
 * stored bytes become a new file on each write, and a path or link becomes either a URL to open or
 * a refusal with a text.
 */
#include "lists/HistoryQuery.h"
#include "lists/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qd::lists::DocumentFile;
using qd::lists::HistoryQuery;

namespace {

TEST(HistoryQuery, HeaderByReportOrNewestItemOfAsset) {
    const QString byReport = HistoryQuery::headerQuery(812, 44);
    EXPECT_TRUE(byReport.startsWith("SELECT g.ItemId, g.UserRef, g.PolNo, g.ItemDescription,"));
    EXPECT_TRUE(byReport.endsWith("Where /*FW*/ g.reportid = 812")) << byReport.toStdString();

    // With -1 for the report the asset id selects instead. TOP 1 needs the descending ReportId
    // order, or it could return some older item of the asset.
    const QString byAsset = HistoryQuery::headerQuery(-1, 900044);
    EXPECT_TRUE(byAsset.startsWith("SELECT TOP 1 g.ItemId, g.UserRef,"));
    EXPECT_TRUE(byAsset.endsWith("Where /*FW*/ g.assetid = 900044 ORDER BY g.ReportId desc"));

    // The coalesce keeps rows whose archiveflag is null: a bare comparison with null is not true,
    // so they would drop out of the history.
    EXPECT_TRUE(HistoryQuery::historyQuery(900044).endsWith(
        "WHERE /*FW*/ coalesce(g.archiveflag,0) <> 1 AND g.AssetId = 900044"));
    // The first condition brings its own trailing blank, hence the two blanks before AND below.
    // Both report id columns are selected although the caller asks only for g_itemid.
    const QString list = HistoryQuery::composeHistory(
        7, {QStringLiteral("(g.polno = 'P1') "), {}, {}}, {QStringLiteral("g_itemid")});
    EXPECT_TRUE(list.startsWith("SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId"));
    EXPECT_TRUE(list.contains("g.itemid As g_itemid"));
    EXPECT_TRUE(list.contains("WHERE (g.polno = 'P1')  AND  coalesce(g.archiveflag,0) <> 1 AND "
                              "g.AssetId = 7"))
        << list.toStdString();
}

TEST(HistoryQuery, DescriptionCutAndDocumentImages) {
    const QString seventy(70, QLatin1Char('x'));
    // Up to 70 characters pass whole; longer texts keep 70 and gain three dots. "~~", CR and LF
    // each turn into one blank, so "\r\n" leaves two.
    const struct {
        QString in, out;
    } cuts[] = {
        {seventy, seventy},
        {seventy + "y", seventy + "..."},
        {"Chain~~sling\r\n2 leg", "Chain sling  2 leg"},
        // Markers count after they became blanks: 72 characters stored, 71 shown, cut.
        {QString(69, 'a') + "~~b", QString(69, 'a') + " ..."},
        {QString(68, 'a') + "~~b", QString(68, 'a') + " b"},
    };
    for (const auto& c : cuts)
        EXPECT_EQ(HistoryQuery::headerDescription(c.in), c.out) << c.in.toStdString();

    // The match is case-sensitive and needs the dot, so "SCHEME.PDF" and "pdf" both give 0. For
    // "a.zip.pdf" the last extension decides.
    const struct {
        const char* description;
        int image;
    } images[] = {{"scheme.pdf", 2}, {"photos.zip", 1}, {"notes.txt", 0}, {"SCHEME.PDF", 0},
                  {"pdf", 0},        {"", 0},           {"a.zip.pdf", 2}};
    for (const auto& c : images)
        EXPECT_EQ(HistoryQuery::documentImage(c.description), c.image) << c.description;
}

TEST(DocumentFile, NamesAndExtensionsFromTheStore) {
    // The extension keeps its case, and both slash kinds end a folder part, so a dot in
    // "dir.d\\file" does not count. Eleven letters after the dot are too many and give none.
    const struct {
        const char* stored;
        const char* ext;
    } cases[] = {
        {"report.PDF", "PDF"},      {"a.b.zip", "zip"},       {"noext", ""},
        {"dir.d\\file", ""},        {"x./../../etc", ""},     {"evil.pdf/../../x", ""},
        {"C:\\docs\\m.txt", "txt"}, {"long.abcdefghijk", ""}, {"trailing.", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentFile::safeExtension(c.stored), c.ext) << c.stored;

    const QDateTime t(QDate(2026, 12, 16), QTime(9, 5, 7, 42));
    // Day, month, year and time are padded, the milliseconds are not: 42 ms adds "42", not "042".
    EXPECT_EQ(DocumentFile::temporaryName(t, "scheme.pdf"), "1612202609050742.pdf");
    EXPECT_EQ(DocumentFile::temporaryName(t, "noext"), "1612202609050742");
}

TEST(DocumentFile, EveryOpenWritesItsOwnExactCopy) {
    QTemporaryDir dir;
    QByteArray bytes;
    // Every byte value occurs once, so a newline conversion or a stop at a zero byte would change
    // the copy.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    const QString folder = dir.filePath("q-docket"); // created on first use
    QString error;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths << DocumentFile::writeNew(folder, bytes, "all-bytes.bin", &error);
        ASSERT_FALSE(paths.last().isEmpty()) << error.toStdString();
    }
    // Five quick writes with one stored name must still give five different paths.
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 5);
    for (const QString& p : paths) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        EXPECT_EQ(f.permissions() &
                      (QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        EXPECT_TRUE(p.endsWith(".bin"));
    }
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // A plain file stands where a parent folder is needed, so the folder cannot be made: the path
    // comes back empty and the error names the folder.
    EXPECT_TRUE(DocumentFile::writeNew(dir.filePath("file/sub"), bytes, "x.pdf", &error).isEmpty());
    EXPECT_EQ(error, "Cannot create " + dir.filePath("file/sub"));
}

TEST(DocumentFile, LinksOpenOnlyDocumentsOnThisComputerOrAShare) {
    QTemporaryDir dir;
    // The name has no extension, so only the execute permission set below can cause the refusal.
    const QString script = dir.filePath("tool");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const struct {
        QString unc;
        QString url; // "" = refused
    } cases[] = {
        {"/srv/docs/manual.pdf", "file:///srv/docs/manual.pdf"},
        {"file:///srv/docs/manual.pdf", "file:///srv/docs/manual.pdf"},
        {"smb://files/plant/scheme.pdf", "smb://files/plant/scheme.pdf"},
        {"\\\\files\\plant\\scheme.pdf", "smb://files/plant/scheme.pdf"},
        {"http://example.invalid/x.pdf", ""},
        {"docs/relative.pdf", ""},
        {"", ""},
        {"/usr/share/applications/a.desktop", ""},
        {"smb://files/plant/setup.exe", ""},
        {"/home/u/run.SH", ""},
        {script, ""}, // an executable file, whatever its name
    };
    for (const auto& c : cases) {
        const DocumentFile::Target t = DocumentFile::linkTarget(c.unc);
        EXPECT_EQ(t.url.toString(), c.url) << c.unc.toStdString();
        if (c.url.isEmpty()) {
            EXPECT_FALSE(t.refusal.isEmpty()) << c.unc.toStdString();
            // The refusal must name the last path part, such as "relative.pdf" for
            // "docs/relative.pdf".
            if (!c.unc.isEmpty() && !c.unc.startsWith("\\\\"))
                EXPECT_TRUE(t.refusal.contains(QStringView(c.unc).mid(c.unc.lastIndexOf('/') + 1)))
                    << t.refusal.toStdString();
        }
    }
    // The extension rule holds for files from the temporary folder too. Neither file is created
    // here.
    EXPECT_FALSE(DocumentFile::storedTarget("/tmp/q-docket/1.desktop").url.isValid());
    EXPECT_TRUE(DocumentFile::storedTarget("/tmp/q-docket/1.pdf").url.isLocalFile());
}

} // namespace

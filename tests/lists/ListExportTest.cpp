/*
 * Checks how a list export picks its file format, names its files and words its mail messages. A
 * name from the save dialog first gets an extension from the chosen filter if it lacks one, and
 * the format is then read back from that extension, so the two steps must agree. The other tests
 * cover temporary files for mailing and the message shown for each server answer. All of it is
 * text work; no file is written and no mail sent.
 */
#include "lists/ListExport.h"

#include <QStringList>

#include <gtest/gtest.h>

using qd::lists::ListExport;
using Format = ListExport::Format;

namespace {

// Case counts, so ".XLSX" gives None, and a dot in a folder name such as "a.b" is not taken for an
// extension.
TEST(ListExport, FormatComesFromTheExactExtension) {
    struct {
        const char* name;
        Format format;
    } const cases[] = {
        {"/home/u/list.html", Format::Html}, {"/home/u/list.xlsx", Format::Xlsx},
        {"/home/u/list.xls", Format::Xls},   {"/home/u/list.csv", Format::Csv},
        {"/home/u/list.xml", Format::Xml},   {"/home/u/list.pdf", Format::Pdf},
        {"/home/u/list.XLSX", Format::None}, {"/home/u/list.htm", Format::None},
        {"/home/u/list.txt", Format::None},  {"/home/u/a.b/list", Format::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListExport::formatOf(c.name), c.format) << c.name;
}

TEST(ListExport, NameWithoutExtensionTakesTheChosenFiltersExtension) {
    const QStringList filters = ListExport::saveFilter().split(";;");
    // The cases below pick filters by position, so a wrong count must stop the test before an
    // index runs out of range.
    ASSERT_EQ(filters.size(), 6);
    struct Case {
        QString name;
        QString filter;
        QString expected;
    };
    const Case cases[] = {
        {"/home/u/today", filters[0], "/home/u/today.xlsx"},
        {"/home/u/today", filters[1], "/home/u/today.xls"},
        {"/home/u/today", filters[2], "/home/u/today.html"},
        {"/home/u/today", filters[3], "/home/u/today.csv"},
        {"/home/u/today", filters[4], "/home/u/today.xml"},
        {"/home/u/today", filters[5], "/home/u/today.pdf"},
        {"/home/u.d/today", filters[0], "/home/u.d/today.xlsx"},
        // No filter, or one naming no extension: Excel 2003.
        {"/home/u/today", "", "/home/u/today.xls"},
        {"/home/u/today", "All files (*)", "/home/u/today.xls"},
        // A typed extension wins over the filter.
        {"/home/u/today.csv", filters[0], "/home/u/today.csv"},
        {"", filters[0], ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListExport::withDefaultExtension(c.name, c.filter), c.expected)
            << c.name.toStdString() << " with " << c.filter.toStdString();
    // Ties the two steps together: a filter whose extension formatOf does not know would lead to
    // an export without a format.
    for (const QString& f : filters)
        EXPECT_NE(ListExport::formatOf(ListExport::withDefaultExtension("/tmp/x", f)), Format::None)
            << f.toStdString();
}

TEST(ListExport, TemporaryNamesAndSubject) {
    // Each forbidden character becomes one blank and runs are not merged: the colon, blank and "<"
    // before "a" leave three blanks.
    EXPECT_EQ(ListExport::tempFileName("/t/", "Due 01/02/2027: <a>|\"b\"\\c", 0),
              "/t/Due 01 02 2027   a   b  c.xls");
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 1), "/t/qdocket_today.csv");
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 2), "/t/qdocket_today.html");
    // A number outside 0 to 2 falls back to html.
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 9), "/t/qdocket_today.html");
    // Slashes turn into blanks while dots stay, so the result is a single file name directly under
    // /t/.
    EXPECT_EQ(ListExport::tempFileName("/t/", "../../etc/passwd", 1), "/t/.. .. etc passwd.csv");
    EXPECT_EQ(ListExport::subject("qdocket_today"), "q-docket - qdocket_today");
    // Only the upper-case ".HTM" is taken out; the ".htm" at the end stays.
    EXPECT_EQ(ListExport::subject("Alerts.HTM list.htm"), "q-docket - Alerts list.htm");
}

TEST(ListExport, MailTexts) {
    EXPECT_EQ(ListExport::mailNotSentText(1), "Mail not sent, Error Number 1");
    EXPECT_EQ(ListExport::cannotCreateText("/t/q"), "Cannot create /t/q");
    using Kind = ListExport::MailAnswer::Kind;
    // On code 0 the server's own text is dropped; codes 1 and 2 append it after a line break.
    auto a = ListExport::serverAnswer(0, "ignored");
    EXPECT_EQ(a.kind, Kind::Information);
    EXPECT_EQ(a.text, "Message Sent");
    EXPECT_EQ(a.caption, "Mail");
    a = ListExport::serverAnswer(1, "relay down");
    EXPECT_EQ(a.kind, Kind::Error);
    EXPECT_EQ(a.text, "The following error occured during the sending of this e-mail :-\r\n"
                      "relay down");
    a = ListExport::serverAnswer(2, "bad address");
    EXPECT_EQ(a.text, "The following error occured during the creation of this e-mail :-\r\n"
                      "bad address");
    // A code outside 0 to 2 yields Nothing instead of an error.
    EXPECT_EQ(ListExport::serverAnswer(3, "x").kind, Kind::Nothing);
}

} // namespace

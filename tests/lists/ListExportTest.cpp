#include "lists/ListExport.h"

#include <gtest/gtest.h>

using qd::lists::ListExport;
using Format = ListExport::Format;

namespace {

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

TEST(ListExport, NameWithoutExtensionBecomesExcel2003) {
    EXPECT_EQ(ListExport::withDefaultExtension("/home/u/today"), "/home/u/today.xls");
    EXPECT_EQ(ListExport::withDefaultExtension("/home/u.d/today"), "/home/u.d/today.xls");
    EXPECT_EQ(ListExport::withDefaultExtension("/home/u/today.csv"), "/home/u/today.csv");
    EXPECT_EQ(ListExport::formatOf(ListExport::withDefaultExtension("/tmp/x")), Format::Xls);
    EXPECT_EQ(ListExport::withDefaultExtension(""), "");
}

TEST(ListExport, TemporaryNamesAndSubject) {
    EXPECT_EQ(ListExport::tempFileName("/t/", "Due 01/02/2027: <a>|\"b\"\\c", 0),
              "/t/Due 01 02 2027   a   b  c.xls");
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 1), "/t/qdocket_today.csv");
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 2), "/t/qdocket_today.html");
    EXPECT_EQ(ListExport::tempFileName("/t/", "qdocket_today", 9), "/t/qdocket_today.html");
    EXPECT_EQ(ListExport::tempFileName("/t/", "../../etc/passwd", 1), "/t/.. .. etc passwd.csv");
    EXPECT_EQ(ListExport::subject("qdocket_today"), "q-docket - qdocket_today");
    EXPECT_EQ(ListExport::subject("Alerts.HTM list.htm"), "q-docket - Alerts list.htm");
}

TEST(ListExport, MailTexts) {
    EXPECT_EQ(ListExport::mailNotSentText(1), "Mail not sent, Error Number 1");
    EXPECT_EQ(ListExport::cannotCreateText("/t/q"), "Cannot create /t/q");
    using Kind = ListExport::MailAnswer::Kind;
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
    EXPECT_EQ(ListExport::serverAnswer(3, "x").kind, Kind::Nothing);
}

} // namespace

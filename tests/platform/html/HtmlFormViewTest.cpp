/*
 * Drives a real HtmlFormView with small pages and checks what the engine made of them. Each test
 * hands markup to show(), which loads it and waits, then reads the page back through
 * formControls(), evaluate() or selectedText(). Pictures are served by a callback that also notes
 * the names requested, so tests can compare the page's spelling with what was asked for. Edits go
 * through the view's setters, and a new formControls() call is needed to see them, since the
 * returned list is a snapshot.
 */
#include "platform/html/HtmlFormView.h"
#include "tests/platform/html/HtmlTestSupport.h"
#include "tests/support/Wait.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace qd::platform::html;
using namespace qd::platform::html::test;
using qd::test::waitFor;

namespace {

struct FormViewTest : ::testing::Test {
    HtmlFormView view;
    QStringList asked; // picture names asked for, as written in the page

    void SetUp() override { view.resize(800, 600); }

    void show(const QString& html) {
        // The picture callback ignores case, so both LOGO.JPG and Logo.Jpg get the 25 by 7
        // picture. For other names it returns no bytes, which the page sees as a picture of
        // natural width 0.
        view.setDocument(html, [this](const QString& name) {
            asked << name;
            if (name.compare(QLatin1String("logo.jpg"), Qt::CaseInsensitive) == 0)
                return jpeg(25, 7);
            return QByteArray();
        });
        // ASSERT_TRUE leaves only show() on failure, not the calling test, so the checks after a
        // failed load still run and fail too.
        ASSERT_TRUE(view.waitLoaded());
    }

    // Compares names with exact case, unlike the setters of the view, so "Comments" and "comments"
    // can be told apart. The pointer refers into the caller's list and is valid only while that
    // list lives unchanged; an unknown name gives null.
    const HtmlFormControl* control(const QList<HtmlFormControl>& all, const QString& name) {
        for (const auto& c : all)
            if (c.name == name)
                return &c;
        return nullptr;
    }
};

} // namespace

TEST_F(FormViewTest, PicturesComeFromOurSchemeByTheNameInThePage) {
    show(QStringLiteral("<HTML><BODY><IMG SRC=\"LOGO.JPG\" id=\"a\"><img src=\"Logo.Jpg\" id=\"b\">"
                        "<IMG SRC=\"MISSING.JPG\" id=\"c\"></BODY></HTML>"));
    EXPECT_EQ(view.evaluate(QStringLiteral("document.getElementById('a').naturalWidth")).toInt(),
              25);
    EXPECT_EQ(view.evaluate(QStringLiteral("document.getElementById('b').naturalHeight")).toInt(),
              7);
    EXPECT_EQ(view.evaluate(QStringLiteral("document.getElementById('c').naturalWidth")).toInt(),
              0);
    // Only the presence of each spelling is checked, so the order of the requests and any repeats
    // do not matter.
    EXPECT_TRUE(asked.contains(QStringLiteral("LOGO.JPG")));
    EXPECT_TRUE(asked.contains(QStringLiteral("Logo.Jpg")));
    EXPECT_TRUE(asked.contains(QStringLiteral("MISSING.JPG")));
    EXPECT_EQ(view.evaluate(QStringLiteral("document.location.protocol")).toString(),
              QStringLiteral("qdres:"));
}

TEST_F(FormViewTest, ControlsAreWalkedAndSetByNameWithoutCase) {
    show(QStringLiteral(
        "<HTML><BODY><FORM NAME=\"f\" ACTION=\"svfoot\">"
        "<INPUT TYPE=\"Hidden\" NAME=\"OIgnOver\" VALUE=\"TR\">"
        "<INPUT TYPE=\"checkbox\" NAME=\"IgnoreOverdue\" VALUE=\"TR\" CHECKED>"
        "<INPUT TYPE=\"checkbox\" NAME=\"RemoveActions\" VALUE=\"TR\">"
        "<TEXTAREA NAME=\"Comments\">first line</TEXTAREA>"
        "<TEXTAREA NAME=\"comments\"></TEXTAREA>"
        "<INPUT TYPE=\"TEXT\" NAME=\"CatItem\" SIZE=\"10\" VALUE=\"\">"
        "<SELECT NAME=\"UserStat\"><OPTION> </OPTION><OPTION SELECTED=\"true\">Open</OPTION>"
        "<OPTION>Closed &amp; done</OPTION></SELECT>"
        "</FORM></BODY></HTML>"));

    auto all = view.formControls();
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all[0].type, QStringLiteral("hidden"));
    EXPECT_EQ(all[0].value, QStringLiteral("TR"));
    EXPECT_TRUE(control(all, QStringLiteral("IgnoreOverdue"))->checked);
    EXPECT_FALSE(control(all, QStringLiteral("RemoveActions"))->checked);
    // This pointer goes stale when the list is assigned again below, so it has to be looked up
    // anew after that.
    const auto* stat = control(all, QStringLiteral("UserStat"));
    EXPECT_EQ(stat->type, QStringLiteral("select"));
    EXPECT_EQ(stat->selectedText, QStringLiteral("Open"));
    EXPECT_FALSE(stat->changed);

    // The setters return how many controls they changed: here one, although the case differs from
    // the markup.
    EXPECT_EQ(view.setChecked(QStringLiteral("ignoreoverdue"), false), 1);
    EXPECT_EQ(view.setChecked(QStringLiteral("REMOVEACTIONS"), true), 1);
    EXPECT_EQ(view.setChecked(QStringLiteral("Comments"), true), 0); // not a check box
    // Both text areas match when case is ignored, hence 2. The line break goes in only where text
    // already stands: "first line" gains a second line, while the empty area gets the text alone.
    // The tags must stay literal characters.
    EXPECT_EQ(view.appendLine(QStringLiteral("COMMENTS"), QStringLiteral("<b>added</b> \"q\"")), 2);
    EXPECT_EQ(view.setValue(QStringLiteral("catitem"), QStringLiteral("A/1")), 1);
    // The option is chosen by its decoded text, with "&" where the markup has "&amp;".
    EXPECT_EQ(view.setValue(QStringLiteral("userstat"), QStringLiteral("Closed & done")), 1);

    all = view.formControls();
    EXPECT_FALSE(control(all, QStringLiteral("IgnoreOverdue"))->checked);
    EXPECT_TRUE(control(all, QStringLiteral("RemoveActions"))->checked);
    EXPECT_EQ(control(all, QStringLiteral("Comments"))->value,
              QStringLiteral("first line\n<b>added</b> \"q\""));
    EXPECT_EQ(control(all, QStringLiteral("comments"))->value,
              QStringLiteral("<b>added</b> \"q\""));
    EXPECT_EQ(control(all, QStringLiteral("CatItem"))->value, QStringLiteral("A/1"));
    stat = control(all, QStringLiteral("UserStat"));
    EXPECT_EQ(stat->value, QStringLiteral("Closed & done"));
    EXPECT_TRUE(stat->changed);

    // Set back to the choice of the markup: no longer a change.
    view.setValue(QStringLiteral("UserStat"), QStringLiteral("Open"));
    EXPECT_FALSE(control(view.formControls(), QStringLiteral("UserStat"))->changed);
}

TEST_F(FormViewTest, ASelectWithoutMarkedOptionStartsUnchangedOnItsFirstOption) {
    show(QStringLiteral("<SELECT NAME=\"UserStat\"><OPTION> </OPTION><OPTION>Open</OPTION>"
                        "</SELECT>"));
    auto all = view.formControls();
    ASSERT_EQ(all.size(), 1);
    // With no option marked SELECTED the browser itself picks the first one, and that must not
    // count as a change by the user.
    EXPECT_FALSE(all[0].changed);
    EXPECT_EQ(all[0].value.trimmed(), QString());
}

// Comment texts reach the page as markup; none of it may run or fetch anything.
TEST_F(FormViewTest, ScriptsRemoteLoadsLinksAndSubmissionsDoNothing) {
    // A listener on a free local port stands in for the remote host, so a request that gets out
    // shows up as a counted connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (auto* s = server.nextPendingConnection()) {
            ++connections;
            s->deleteLater();
        }
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // The single arg() call fills every %1 in the page with the same server address.
    show(QStringLiteral("<HTML><HEAD><TITLE>report</TITLE>"
                        "<LINK REL=\"stylesheet\" HREF=\"%1/style.css\"></HEAD><BODY>"
                        "<FORM NAME=\"UserComments\" METHOD=\"POST\" ACTION=\"svfoot\">"
                        "<TEXTAREA NAME=\"Comments\">kept</TEXTAREA>"
                        "<TD>comment <script>document.title='script ran';</script>"
                        "<img src=\"%1/x.png\" onerror=\"document.title='handler ran'\">"
                        "<img src=\"file:///etc/hostname\" id=\"f\">"
                        "<iframe src=\"%1/frame.html\"></iframe>"
                        "<a id=\"l\" href=\"%1/away.html\">link</a></TD>"
                        "</FORM></BODY></HTML>")
             .arg(remote));
    spin(500);
    // Both the script and the onerror handler would overwrite the title, so the unchanged title
    // shows that neither ran.
    EXPECT_EQ(view.title(), QStringLiteral("report"));
    EXPECT_EQ(view.evaluate(QStringLiteral("document.getElementById('f').naturalWidth")).toInt(),
              0);
    EXPECT_GT(view.blockedRequests(), 0); // the others the engine refuses by itself

    // The user typed something, then a link is followed and the form is submitted.
    view.setValue(QStringLiteral("Comments"), QStringLiteral("typed"));
    view.evaluate(QStringLiteral("document.getElementById('l').click();"
                                 "document.forms[0].submit(); true"));
    // Navigation and new connections are only noticed while the event loop runs; without this the
    // count would be 0 whatever the page did.
    spin(500);
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(view.url().path().endsWith(QLatin1String("/index.html")));
    const auto all = view.formControls();
    ASSERT_EQ(all.size(), 1);
    // The typed text would be lost if the page had been reloaded or left, so its survival shows
    // that the same document is still in place.
    EXPECT_EQ(all[0].value, QStringLiteral("typed"));
}

TEST_F(FormViewTest, ANewDocumentReplacesTheOldOneAndLargeDocumentsLoad) {
    show(QStringLiteral("<TEXTAREA NAME=\"a\">one</TEXTAREA>"));
    // Well past the 2 MB limit of documents handed over as data: URLs.
    QString big = QStringLiteral("<HTML><BODY>");
    const QString para = QStringLiteral("<P>%1</P>").arg(QString(200, QLatin1Char('x')));
    // Each paragraph is 207 characters (200 plus 7 for the tags), so 12000 of them make 2,484,000,
    // above 2 MB even when counted as 2,097,152 bytes.
    for (int i = 0; i < 12000; ++i)
        big += para;
    big += QStringLiteral("<TEXTAREA NAME=\"b\">two</TEXTAREA></BODY></HTML>");
    show(big);
    const auto all = view.formControls();
    // One control named "b" proves two things: the first document is gone, and the large one was
    // read to its end, where this text area stands.
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].name, QStringLiteral("b"));
}

TEST_F(FormViewTest, SelectedTextIsCopied) {
    show(QStringLiteral("<P id=\"p\">Selectable words</P>"));
    EXPECT_TRUE(view.selectedText().isEmpty());
    view.evaluate(QStringLiteral("var r = document.createRange();"
                                 "r.selectNodeContents(document.getElementById('p'));"
                                 "window.getSelection().addRange(r); true"));
    // The selection is made inside the page and may reach the view later, so the test waits for it
    // instead of reading at once.
    EXPECT_TRUE(waitFor([&] { return !view.selectedText().isEmpty(); }));
    EXPECT_EQ(view.selectedText(), QStringLiteral("Selectable words"));
}

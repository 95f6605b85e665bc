// The scheme issue's checks and parameters without a display: which boxes are required, how
// the boxes become the method's parameters (order, types, Null attachment), and reading the
// files at the moment of sending.

#include "assets/SchemeIssue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qd::assets::SchemeIssue;
using qd::protocol::FieldType;
using qd::protocol::Param;

namespace {

// Shared starting values, listed by position: PDF path, attachment path, major frequency, interim
// frequency, reason. The attachment is left empty, so a test that wants one sets attachmentPath on
// its own copy.
SchemeIssue::Fields filled() {
    return {"/tmp/s/scheme.pdf", "", "26", "13", "Re-rated"};
}

TEST(SchemeIssueChecks, RequiredBoxesAreNotBlankAfterTrimming) {
    const struct {
        const char* name;
        SchemeIssue::Fields f;
        bool pdf, reason, major, interim;
    } cases[] = {
        {"all filled, no attachment", filled(), true, true, true, true},
        {"empty interim (0 would be a valid number)",
         {"a.pdf", "", "26", "", "r"},
         true,
         true,
         true,
         false},
        {"blanks only", {"  ", "x", " ", "\t", " \n "}, false, false, false, false},
        {"zero frequencies", {"a.pdf", "", "0", "0", "r"}, true, true, true, true},
    };
    // The attachment path has no flag of its own: the first case passes with it empty, and in
    // "blanks only" a filled one does not help. ok() must equal the four flags taken together.
    for (const auto& c : cases) {
        const SchemeIssue::Check k = SchemeIssue::validate(c.f);
        EXPECT_EQ(k.pdf, c.pdf) << c.name;
        EXPECT_EQ(k.reason, c.reason) << c.name;
        EXPECT_EQ(k.major, c.major) << c.name;
        EXPECT_EQ(k.interim, c.interim) << c.name;
        EXPECT_EQ(k.ok(), c.pdf && c.reason && c.major && c.interim) << c.name;
    }
}

TEST(SchemeIssueParams, InOrderWithTypesAndANullAttachment) {
    // The PDF content is passed before the attachment content, but in the list ZipBlob (9) comes
    // before PDFBlob (10). A default QByteArray is null, which is how "no attachment" is told from
    // an empty one.
    const QList<Param> p =
        SchemeIssue::params("tok", 42, "1234", filled(), QByteArray("%PDF-1"), QByteArray());
    QStringList names;
    for (const Param& x : p)
        names << x.name;
    EXPECT_EQ(names,
              (QStringList{"Token", "UserId", "AssetId", "FormName", "ThorFreq", "InterimFreq",
                           "Comment", "ZipFilename", "PDFFilename", "ZipBlob", "PDFBlob"}));
    const FieldType types[] = {FieldType::Text,   FieldType::Integer, FieldType::Integer,
                               FieldType::Text,   FieldType::Integer, FieldType::Integer,
                               FieldType::Text,   FieldType::Text,    FieldType::Text,
                               FieldType::Binary, FieldType::Binary};
    for (int i = 0; i < p.size(); ++i)
        EXPECT_EQ(p[i].type, types[i]) << names[i].toStdString();
    // The user id goes out negated: 42 becomes -42.
    EXPECT_EQ(p[1].value.toLongLong(), -42);
    EXPECT_EQ(p[2].value.toLongLong(), 1234);
    EXPECT_EQ(p[3].value.toString(), "PRESS-WENK");
    EXPECT_EQ(p[4].value.toLongLong(), 26);
    EXPECT_EQ(p[5].value.toLongLong(), 13);
    // The reason is sent through the same line-ending rule as commentOf, so even a single line
    // gains a closing CR LF.
    EXPECT_EQ(p[6].value.toString(), "Re-rated\r\n");
    EXPECT_EQ(p[7].value.toString(), "");
    EXPECT_EQ(p[8].value.toString(), "scheme.pdf");
    EXPECT_TRUE(p[9].value.isNull());
    EXPECT_EQ(p[10].value.toByteArray(), "%PDF-1");

    // With an attachment: its name part and content.
    SchemeIssue::Fields f = filled();
    // A backslash path must be cut to its last part whatever system the test runs on; the name
    // sent is "v101.zip" without the folder.
    f.attachmentPath = "C:\\Drawings\\v101.zip";
    const QList<Param> q = SchemeIssue::params("tok", 42, " x ", f, "%PDF-", "PK");
    EXPECT_EQ(q[2].value.toLongLong(), -1); // an asset id that is not a number
    EXPECT_EQ(q[7].value.toString(), "v101.zip");
    EXPECT_EQ(q[9].value.toByteArray(), "PK");
}

TEST(SchemeIssueParams, NumbersCommentsAndNames) {
    // Blanks around a number are ignored, and text that is no number gives 0, just as an empty box
    // does. The result alone cannot tell an empty box from a typed 0; only validate makes that
    // difference.
    const std::pair<const char*, qint64> numbers[] = {{"", 0}, {"12", 12}, {" 7 ", 7}, {"x", 0}};
    for (const auto& [box, n] : numbers)
        EXPECT_EQ(SchemeIssue::frequencyNumber(box), n) << box;
    // Each line ends in CR LF, the last one included. A newline already at the end adds no extra
    // empty line, so "one" and "one\n" give the same comment, while an empty line in the middle is
    // kept.
    const std::pair<const char*, const char*> comments[] = {
        {"", ""},
        {"one", "one\r\n"},
        {"one\ntwo", "one\r\ntwo\r\n"},
        {"one\n", "one\r\n"},
        {"one\n\nthree", "one\r\n\r\nthree\r\n"},
    };
    for (const auto& [reason, comment] : comments)
        EXPECT_EQ(SchemeIssue::commentOf(reason), comment) << reason;
    EXPECT_EQ(SchemeIssue::namePart("/home/u/a b.pdf"), "a b.pdf");
    EXPECT_EQ(SchemeIssue::namePart("C:\\x\\y.zip"), "y.zip");
    EXPECT_EQ(SchemeIssue::identityLabel("N0042", "Boiler 2"), "N0042/Boiler 2");
}

TEST(SchemeIssueParams, FilesAreReadWhenSentAndAnUnreadableOneIsAnError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath("s.pdf"), zip = dir.filePath("a.zip");
    SchemeIssue::Fields f = filled();
    f.pdfPath = pdf;
    f.attachmentPath = zip;
    // WriteOnly truncates, so a second write to the same path replaces the content. The file
    // closes as the lambda returns, which flushes the bytes before readParams opens it.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(pdf, "%PDF-old");
    write(pdf, "%PDF-new"); // changed after it was chosen: the new content goes
    write(zip, "");         // an empty attachment is still an attachment
    QList<Param> p;
    QString error;
    ASSERT_TRUE(SchemeIssue::readParams("t", 1, "5", f, &p, &error)) << error.toStdString();
    EXPECT_EQ(p[10].value.toByteArray(), "%PDF-new");
    // An existing file of no bytes must give a non-null value, since Null stands for "no
    // attachment" in the parameter list.
    EXPECT_FALSE(p[9].value.isNull());
    EXPECT_EQ(p[7].value.toString(), "a.zip");

    // One path does not exist and the other is a directory; the attachment stays readable, so the
    // PDF alone causes the failure.
    for (const QString& missing : {dir.filePath("gone.pdf"), dir.path()}) {
        f.pdfPath = missing;
        // The directory's path is the beginning of the gone.pdf path, so a message left from the
        // first round would satisfy the second round's check.
        error.clear();
        EXPECT_FALSE(SchemeIssue::readParams("t", 1, "5", f, &p, &error)) << missing.toStdString();
        EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    }
}

} // namespace

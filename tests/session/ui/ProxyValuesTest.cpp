/*
 * Checks that ProxyValues::write, the data module and ProxyDialog agree on one set of stored proxy
 * settings. Values go through write into the temporary settings, and from there either into the
 * connection by ReloadProxy or into the dialog's fields. The tests start no server.
 */
#include "UiTestSupport.h"

#include "session/ProxyValues.h"
#include "session/ServerConnection.h"
#include "session/ui/ProxyDialog.h"
#include "tests/support/UiActions.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace qd::session;

TEST(ProxyValues, WrittenTrimmedProtectedAndDeletedWhenEmptied) {
    test::app();
    test::TempSettings temp;
    const QString secret = QStringLiteral("Pr0xy-S3cret!");
    // The order is proxy, user name, password. Each value has spaces around it, and the checks
    // below expect them gone.
    ASSERT_TRUE(ProxyValues::write(temp.settings, {QStringLiteral("  proxy.example.com:3128 "),
                                                   QStringLiteral(" alice "),
                                                   QStringLiteral(" ") + secret + " "}));
    EXPECT_EQ(temp.settings.manualProxy(), QStringLiteral("proxy.example.com:3128"));
    EXPECT_EQ(temp.settings.proxyUsername(), QStringLiteral("alice"));
    EXPECT_EQ(temp.settings.proxyPassword(), secret);
    EXPECT_FALSE(temp.allFiles().contains(secret.toUtf8()));

    // The data module reads them back for its connections.
    DataModule data(DeploymentSettings(), &temp.settings);
    // The connection is expected to follow the settings after ReloadProxy, so each change checked
    // on it is followed by a call.
    data.ReloadProxy();
    EXPECT_EQ(data.NonTransactConnect().proxy().hostPort, QStringLiteral("proxy.example.com:3128"));
    EXPECT_EQ(data.NonTransactConnect().proxy().password, secret);

    // Emptied fields remove the values; the next set-up runs without a proxy.
    ASSERT_TRUE(ProxyValues::write(temp.settings, {QStringLiteral(" "), {}, {}}));
    EXPECT_FALSE(temp.settings.manualProxy().has_value());
    EXPECT_FALSE(temp.settings.proxyUsername().has_value());
    EXPECT_FALSE(temp.settings.proxyPassword().has_value());
    data.ReloadProxy();
    EXPECT_FALSE(data.NonTransactConnect().proxy().isSet());
}

TEST(ProxyValues, DialogShowsStoredValuesAndWritesOnlyOnOk) {
    // Widgets need the application object before the first of them is built.
    test::app();
    test::TempSettings temp;
    ASSERT_TRUE(ProxyValues::write(
        temp.settings, {QStringLiteral("p:8080"), QStringLiteral("bob"), QStringLiteral("pw-1")}));
    {
        // The block destroys the dialog before the settings are read again, so a write on closing
        // or destruction would be noticed too.
        ProxyDialog dialog(temp.settings);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Manual Proxy"));
        EXPECT_EQ(dialog.PProxy()->text(), QStringLiteral("p:8080"));
        EXPECT_EQ(dialog.PUser()->text(), QStringLiteral("bob"));
        EXPECT_EQ(dialog.PPass()->text(), QStringLiteral("pw-1"));
        EXPECT_EQ(dialog.PPass()->echoMode(), QLineEdit::Password);
        dialog.ShowPassword()->setChecked(true);
        EXPECT_EQ(dialog.PPass()->echoMode(), QLineEdit::Normal);
        dialog.ShowPassword()->setChecked(false);
        EXPECT_EQ(dialog.PPass()->echoMode(), QLineEdit::Password);

        dialog.PProxy()->setText(QStringLiteral("other:1"));
        dialog.reject(); // Cancel writes nothing
    }
    EXPECT_EQ(temp.settings.manualProxy(), QStringLiteral("p:8080"));

    ProxyDialog dialog(temp.settings);
    dialog.PProxy()->setText(QStringLiteral(" other:1 "));
    // Clearing these two fields makes OK delete the stored user name and password, while the proxy
    // is replaced and trimmed.
    dialog.PUser()->clear();
    dialog.PPass()->clear();
    dialog.show();
    ASSERT_TRUE(qd::test::UiActions::clickButton(&dialog, QStringLiteral("OK")));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(temp.settings.manualProxy(), QStringLiteral("other:1"));
    EXPECT_FALSE(temp.settings.proxyUsername().has_value());
    EXPECT_FALSE(temp.settings.proxyPassword().has_value());
}

/*
 * Checks how deployment settings are found, read from an INI file and turned into an access token
 * and certificates. The section tests write a file into a temporary folder and load it, while the
 * path test changes environment variables under guards that put them back. Bad input is expected
 * to fall back to a default or to come back as an error text.
 */
#include "session/DeploymentSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using qd::session::DeploymentSettings;

namespace {

// Opening with WriteOnly empties an existing file, so repeated calls replace the text. The file is
// closed on return, before load reads it.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Restores one environment variable when the scope ends, so that a change does not leak into later
// tests. The name is kept as a pointer and must outlive the guard, as a string literal does.
class EnvGuard {
public:
    explicit EnvGuard(const char* name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
    }
    ~EnvGuard() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    // qgetenv gives an empty value for an unset variable as well as for an empty one, so this flag
    // decides between restoring and unsetting.
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(DeploymentSettings, DefaultsWhenMissing) {
    const DeploymentSettings d = DeploymentSettings::load(QStringLiteral("/nonexistent/x.ini"));
    EXPECT_EQ(d.host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(d.securePort, 18443);
    EXPECT_EQ(d.plainPort, 18080);
    EXPECT_TRUE(d.trustedCertificates().isEmpty());
    EXPECT_TRUE(d.sourceFile.isEmpty());
    // The token is the MD5 of the text, never a fixed value.
    EXPECT_EQ(d.accessToken(), QStringLiteral("d47674ac2c7e54972b55dccb0338e717"));
}

TEST(DeploymentSettings, ReadsTheServerSection) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("deployment.ini"));
    writeFile(ini, "[Server]\nHost=reports.example\nSecurePort=4443\nPlainPort=99999\n"
                   "TrustedCertificate=certs/none.pem\nAccessTokenText=a, b\n"
                   "RecoveryUrl=https://reports.example/recover\n");
    DeploymentSettings d = DeploymentSettings::load(ini);
    EXPECT_EQ(d.host, QStringLiteral("reports.example"));
    EXPECT_EQ(d.securePort, 4443);
    EXPECT_EQ(d.plainPort, 18080); // out of range keeps the default
    // The comma does not split the value into a list.
    EXPECT_EQ(d.accessTokenText, QStringLiteral("a, b"));
    EXPECT_EQ(d.recoveryUrl, QStringLiteral("https://reports.example/recover"));

    // A relative certificate path is taken from the file's folder; a missing file says so.
    QString error;
    EXPECT_TRUE(d.trustedCertificates(&error).isEmpty());
    EXPECT_TRUE(error.contains(dir.filePath(QStringLiteral("certs/none.pem"))))
        << error.toStdString();
}

TEST(DeploymentSettings, ReadsTheUpgradeSection) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("deployment.ini"));
    const struct {
        QByteArray section;
        QString key;
        bool secure;
    } cases[] = {
        {"", "", true}, // no section: no key is trusted, HTTPS
        {"[Upgrade]\nReleasePublicKey=\"lMjB93kH65JtpeV5v3FL85Ao46+Wi8TpwMDh6HZt3Xo=\"\n",
         "lMjB93kH65JtpeV5v3FL85Ao46+Wi8TpwMDh6HZt3Xo=", true},
        {"[Upgrade]\nSecure=false\n", "", false},
        {"[Upgrade]\nSecure=yes please\n", "", true}, // anything but off stays secure
    };
    for (const auto& c : cases) {
        writeFile(ini, "[Server]\nHost=reports.example\n" + c.section);
        const DeploymentSettings d = DeploymentSettings::load(ini);
        EXPECT_EQ(d.releasePublicKey, c.key) << c.section.constData();
        EXPECT_EQ(d.upgradeSecure, c.secure) << c.section.constData();
    }
}

TEST(DeploymentSettings, FileNamedByTheEnvironmentWins) {
    EnvGuard a("QDOCKET_DEPLOYMENT");
    EnvGuard b("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/cfg");
    // Unset first, since it may exist where the tests run and would hide the XDG path. Both
    // variables are set for the second check, which is what proves the precedence.
    qunsetenv("QDOCKET_DEPLOYMENT");
    EXPECT_EQ(DeploymentSettings::defaultPath(), QStringLiteral("/cfg/QDocket/deployment.ini"));
    qputenv("QDOCKET_DEPLOYMENT", "/etc/qd/site.ini");
    EXPECT_EQ(DeploymentSettings::defaultPath(), QStringLiteral("/etc/qd/site.ini"));
}

TEST(DeploymentSettings, RejectsTextThatIsNoCertificate) {
    DeploymentSettings d;
    // The field takes certificate text as well as a path. The BEGIN and END lines are present, so
    // the rejection has to come from the content between them.
    d.trustedCertificate = QStringLiteral(
        "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n");
    QString error;
    EXPECT_TRUE(d.trustedCertificates(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

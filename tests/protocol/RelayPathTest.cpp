/*
 * Checks both directions of the relay path: the request target that names a relay script and,
 * after the question mark, joins server address, port and timeout in seconds with "&".
 */
#include "protocol/RelayPath.h"

#include <gtest/gtest.h>

using namespace qd::protocol;

TEST(RelayPath, BuildsTheTunnelPath) {
    EXPECT_EQ(buildRelayPath({QString::fromLatin1(kDataRelay), QStringLiteral("127.0.0.1"),
                              kReportStorePort, 60}),
              QStringLiteral("/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60"));
    EXPECT_EQ(buildRelayPath({QString::fromLatin1(kTextRelay), QStringLiteral("127.0.0.1"),
                              kUpdateServerPort, 30}),
              QStringLiteral("/scripts/AstaHttpText.Dll/ASTA?127.0.0.1&9200&30"));
}

TEST(RelayPath, ParsesAndRejects) {
    const auto t = parseRelayPath(QStringLiteral("/scripts/AstaHttp.dll/ASTA?127.0.0.1&9250&120"));
    ASSERT_TRUE(t);
    // The relay name comes back without its leading slash and without the /ASTA part.
    EXPECT_EQ(t->relay, QStringLiteral("scripts/AstaHttp.dll"));
    EXPECT_EQ(t->serverPort, 9250);
    EXPECT_EQ(t->timeoutSeconds, 120);
    // In turn: no query, a port that is not a number, no timeout, no script before ASTA, a timeout
    // of zero, and a wrong last segment.
    for (const char* bad :
         {"/scripts/AstaHttp.dll/ASTA", "/scripts/AstaHttp.dll/ASTA?127.0.0.1&x&60",
          "/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000", "/ASTA?a&1&1",
          "/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&0",
          "/scripts/AstaHttp.dll/OTHER?127.0.0.1&9000&60"})
        EXPECT_FALSE(parseRelayPath(QString::fromLatin1(bad))) << bad;
}

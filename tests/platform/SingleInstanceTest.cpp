/*
 * Tests how a running instance is found and spoken to through a named endpoint. A server object
 * listens on a path in a temporary folder and answers short text requests, turning some of them
 * into signals. Client calls wait for their answer, so the tests run them on a second thread while
 * the test's own thread processes the server's events.
 */
#include "platform/SingleInstance.h"
#include "tests/support/TestApp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace qd::platform;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { qd::test::app(); }
    QTemporaryDir dir;
    QString name() const { return dir.filePath(QStringLiteral("instance")); }

    // Runs work on another thread while this thread's event loop serves the socket.
    template <typename F> static auto whileServing(F work) {
        // A request made on this thread would wait for an answer that only this thread's event
        // loop can give. The loop therefore alternates between checking for the result and
        // handling events, about 5 ms each.
        auto result = std::async(std::launch::async, work);
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents(); // deliver signals queued by the answer
        return result.get();
    }
};

TEST_F(SingleInstanceTest, AnswersIdentifyActivateAndQuit) {
    SingleInstance server(name());
    ASSERT_EQ(server.listen(), SingleInstance::ListenResult::Listening)
        << qPrintable(server.errorString());
    int activations = 0, quits = 0;
    // The server lives in this thread, so its signals arrive here and plain integers will do as
    // counters.
    QObject::connect(&server, &SingleInstance::activateRequested, [&] { ++activations; });
    QObject::connect(&server, &SingleInstance::quitRequested, [&] { ++quits; });
    const QString n = name();

    // Identifying only returns the fixed answer and must not bring the running instance forward,
    // hence the zero activations below.
    EXPECT_EQ(whileServing([n] { return SingleInstance::sendRequest("identify", n); }),
              QStringLiteral("6201"));
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(whileServing([n] { return SingleInstance::sendRequest("activate", n); }),
              QStringLiteral("ok"));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(whileServing([n] { return SingleInstance::sendRequest("quit", n); }),
              QStringLiteral("ok"));
    EXPECT_EQ(quits, 1);
    // An unknown request still gets an answer, "error", and triggers neither an activation nor
    // anything else counted as one.
    EXPECT_EQ(whileServing([n] { return SingleInstance::sendRequest("format c:", n); }),
              QStringLiteral("error"));
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, SecondInstanceFindsTheFirst) {
    SingleInstance first(name());
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::Listening);
    const QString n = name();
    // The second instance has to ask the first one whether it is alive, so its listen() also needs
    // this thread to keep serving.
    const auto result = whileServing([n] {
        SingleInstance second(n);
        return second.listen();
    });
    EXPECT_EQ(result, SingleInstance::ListenResult::AnotherInstance);
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, LeftoverSocketFileIsReplaced) {
    {
        // An ordinary file stands in for the socket file of an instance that ended without tidying
        // up. Nobody answers behind it, so listen() may take over the name.
        QFile stale(name());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance server(name());
    EXPECT_EQ(server.listen(), SingleInstance::ListenResult::Listening);
    const QString n = name();
    EXPECT_EQ(whileServing([n] { return SingleInstance::sendRequest("identify", n); }),
              QStringLiteral("6201"));
}

TEST_F(SingleInstanceTest, NobodyListeningGivesNoAnswer) {
    // The last argument limits the wait, and silence gives an empty optional, distinct from the
    // "error" answer.
    EXPECT_FALSE(SingleInstance::sendRequest("identify", name(), 500).has_value());
}

} // namespace

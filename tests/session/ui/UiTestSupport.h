#pragma once
// Shared pieces of the session-screen tests, taken from the test kit: the application object,
// settings in a throw-away folder, and the real server started once per test suite.

#include "session/DataModule.h"
#include "session/DeploymentSettings.h"
#include "tests/support/TempSettings.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace qd::session::test {

using qd::test::app;
using qd::test::TempSettings;

/// The real server with its demo accounts, started once for all tests of one suite.
class ServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app();
        qd::test::SuiteServer::start(60);
    }
    static void TearDownTestSuite() { qd::test::SuiteServer::stop(); }
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        server = qd::test::SuiteServer::get();
        viewData = std::make_unique<DataModule>(DeploymentSettings::load(server->deploymentFile()),
                                                &temp.settings);
        viewData->Connect();
    }
    ServerConnection& reportStore() { return viewData->NonTransactConnect(); }

    qd::test::AppServerProcess* server = nullptr;
    TempSettings temp;
    std::unique_ptr<DataModule> viewData;
};

} // namespace qd::session::test

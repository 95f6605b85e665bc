// The HTML engine tests need our URL scheme registered before the application object exists,
// and a widget application for the web view.
#include "platform/html/HtmlFormView.h"
#include "tests/support/TestMode.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // tests run as root on CI
    qd::test::TestMode::enable();
    qd::platform::html::HtmlFormView::registerSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

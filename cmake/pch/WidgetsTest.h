// Precompiled for the test programs of the client: Widgets.h and GoogleTest. Not Qt Test: its
// headers read QT_TESTCASE_BUILDDIR, which Qt defines differently for every test folder, so a
// header set holding them would be refused by every test but one.
#pragma once

#include "Widgets.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

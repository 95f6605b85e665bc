// Precompiled for the test programs of the client: Widgets.h, Qt Test and GoogleTest.
#pragma once

#include "Widgets.h"

#include <QtTest/QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Precompiled for the test programs of the server side: Core.h and GoogleTest.
#pragma once

#include "Core.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

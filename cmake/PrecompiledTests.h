// Test programs add GoogleTest to what every target precompiles.
#pragma once

#include "Precompiled.h"

#if defined(__cplusplus) && __has_include(<gmock/gmock.h>)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif

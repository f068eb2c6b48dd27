/*
 * Adds a global gtest environment that registers the shared settings classes before the first test
 * runs.
 */
#include <gtest/gtest.h>
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

namespace
{
class SettingsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterSettingsTestClasses(); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);
}

/*
 * Initialises the class registry once before the first test, through a GoogleTest environment
 * added during static initialisation, with AssetBundle registered beforehand.
 */
#include "MiscTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/AssetBundle.h"

namespace
{
class MiscEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        AssetBundle::RegisterClass();
        InitializeClassRegistry();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MiscEnvironment);
}

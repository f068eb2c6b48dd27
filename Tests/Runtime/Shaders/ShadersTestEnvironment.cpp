/*
 * Registers the texture and material classes once for the whole test program, before the registry
 * is initialised and Material sets itself up, and cleans Material up at the end.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestTexture.h"

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
// The classes the material tests make and resolve references to.
class ShadersEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<TestTexture>();
        RegisterTestClass<Corvid::Material>();
        InitializeClassRegistry();
        Corvid::Material::InitializeClass();
    }
    void TearDown() override { Corvid::Material::CleanupClass(); }
};

// googletest takes ownership of the environment and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ShadersEnvironment);
}

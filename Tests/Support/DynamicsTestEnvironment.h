#pragma once
#include <gtest/gtest.h>
#include "Tests/Support/DynamicsObjects.h"

// Registers the dynamics classes, and the program's own after them, once before a test
// program's tests, and cleans the registry up after the last.
class DynamicsTestEnvironment : public ::testing::Environment
{
public:
    explicit DynamicsTestEnvironment(void (*registerProgramClasses)()) : m_RegisterProgramClasses(registerProgramClasses) {}
    void SetUp() override { RegisterDynamicsClasses(m_RegisterProgramClasses); }
    void TearDown() override
    {
        SetGameObjectServices(nullptr);
        RunClassCleanupCallbacks();
    }

private:
    void (*m_RegisterProgramClasses)();
};

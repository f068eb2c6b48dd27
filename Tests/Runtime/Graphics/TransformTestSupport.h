#pragma once
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"

// Stands in for the renderers, cameras and colliders: a component whose
// "OnTransformChanged" handler records "<game object name>:<mask>".
class ChangeListener : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(ChangeListener, Corvid::Component, 220)
    ChangeListener(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    static void PostInitialize();
};

extern std::vector<std::string> g_TransformChanges;

// Makes game objects with a transform (and a listener when asked) and destroys
// them all at the end of the test.
class TransformTest : public ::testing::Test
{
protected:
    void TearDown() override;

    Transform* Make(const char* name, Transform* parent = nullptr, bool listening = true, bool active = true);
    // A chain of count transforms under parent (null: a new root); returns the deepest.
    std::vector<Transform*> MakeChain(int count, const char* name, bool listening = false);
    void DestroyAll();

    std::vector<Corvid::GameObject*> m_Made;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4F);
// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 1e-4F);
void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-4F);

#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "MonoTestSupport.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"

#include <memory>

// Script assets and script components of the test scripts module.
namespace ScriptFixture
{
using MonoScript = ::MonoScript;
using MonoBehaviour = ::MonoBehaviour;

// Before the class registry is initialised: both classes and the script component's
// message handler.
void RegisterClasses();

// A resolved script asset for the test script class, entered in the manager's script set.
MonoScript* NewScript(MonoManager& manager, const char* className);
// A script component of the script attached to the game object and woken as made by code.
MonoBehaviour* AddScript(Corvid::GameObject& gameObject, MonoScript& script);
}

// The clock and the delayed-call manager that script components use, installed while it lives.
class TestFrameManagers
{
public:
    TestFrameManagers();
    // Drops the calls still queued first.
    ~TestFrameManagers();
    DelayedCallManager& Delayed() { return *m_Delayed; }

private:
    std::unique_ptr<TimeManager> m_Time;
    std::unique_ptr<DelayedCallManager> m_Delayed;
};

// A game object with a Transform, optionally under a parent's Transform.
Corvid::GameObject* NewTestGameObject(const char* name, Corvid::GameObject* parent = nullptr);
void DestroyTestGameObject(Corvid::GameObject* gameObject);

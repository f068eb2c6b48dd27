#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Mono/MonoScriptHooks.h"
#include "MonoTestSupport.h"

#include <string>

// Stand-ins for the script asset and the script component, registered under
// their engine names and class IDs, with the script host's hooks filled in.
namespace ScriptFixture
{
class MonoScript : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(MonoScript, NamedObject, kClassIDMonoScript)
    MonoScript(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}

    std::string className;
    MonoClass* klass = nullptr;
    ScriptState state = kScriptStateMonoBehaviour;
};

class MonoBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, kClassIDMonoBehaviour)
    MonoBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}

    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}

    InstanceID script = kInstanceIDNone;
};

// Before the class registry is initialised.
void RegisterClasses();
void InstallHooks();

// A script asset for the test script class, entered in the manager's script set.
MonoScript* NewScript(MonoManager& manager, const char* className, ScriptState state = kScriptStateMonoBehaviour);
// A script component of the script with a fresh instance, attached to the game object.
MonoBehaviour* AddScript(Corvid::GameObject& gameObject, MonoScript& script);
}

// A game object with a Transform, optionally under a parent's Transform.
Corvid::GameObject* NewTestGameObject(const char* name, Corvid::GameObject* parent = nullptr);
void DestroyTestGameObject(Corvid::GameObject* gameObject);

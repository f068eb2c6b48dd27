/*
 * Builds the script assets, script components and game objects a test works with, and installs the
 * clock and delayed-call queue those components use. Objects come from CreateObjectOfClass and are
 * finished by hand: configured, attached, and only then woken or activated. TestFrameManagers owns
 * its two managers and lends raw pointers to the global manager slots, so components that use them
 * should be destroyed while it still lives.
 */
#include "ScriptComponentFixture.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"

using Corvid::Component;
using Corvid::GameObject;

namespace ScriptFixture
{
void RegisterClasses()
{
    MonoScript::RegisterClass();
    RegisterClassCallbacks(kClassIDMonoBehaviour, nullptr, &MonoBehaviour::InitializeClass, nullptr);
    MonoBehaviour::RegisterClass();
}

MonoScript* NewScript(MonoManager& manager, const char* className)
{
    MonoScript* script = static_cast<MonoScript*>(CreateObjectOfClass(kClassIDMonoScript, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    script->SetName(className);
    script->SetClassIdentity(TestModuleNames()[kTestScriptsModule], "CorvidTests", className);
    manager.AddScriptToSet(*script);
    script->WakeUp(kWakeUpCreatedByCode);
    return script;
}

MonoBehaviour* AddScript(GameObject& gameObject, MonoScript& script)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // Attaching and setting the script come before WakeUp, because waking as made by code can run
    // Awake at once, and Awake needs both the game object and the script.
    gameObject.AttachComponent(*behaviour);
    behaviour->SetScript(PPtr<MonoScript>(&script));
    behaviour->WakeUp(kWakeUpCreatedByCode);
    return behaviour;
}
}

TestFrameManagers::TestFrameManagers()
    : m_Time(std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal))
    , m_Delayed(std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal))
{
    SetManagerByIndex(kManagerTimeManager, m_Time.get());
    SetManagerByIndex(kManagerDelayedCallManager, m_Delayed.get());
}

TestFrameManagers::~TestFrameManagers()
{
    m_Delayed->ClearAll();
    // The slots hold raw pointers, so they are emptied here, before the unique_ptr members free
    // the managers.
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
}

GameObject* NewTestGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    if (parent != nullptr)
        transform->SetParent(static_cast<Transform*>(parent->QueryComponentExactClass(kClassIDTransform)));
    gameObject->MakeActive();
    return gameObject;
}

void DestroyTestGameObject(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    gameObject->WillDestroyGameObject();
    while (gameObject->CountComponents() > 0)
    {
        Component* component = gameObject->GetComponentAtIndex(gameObject->CountComponents() - 1);
        // Taken from the end and detached before being destroyed, so the list never holds a freed
        // component and the Transform, attached first, goes last.
        gameObject->RemoveComponentAtIndex(gameObject->CountComponents() - 1);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
}

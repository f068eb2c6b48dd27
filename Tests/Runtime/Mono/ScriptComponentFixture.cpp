#include "ScriptComponentFixture.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using Corvid::Component;
using Corvid::GameObject;

namespace ScriptFixture
{
CORVID_IMPLEMENT_CLASS(MonoScript)
CORVID_IMPLEMENT_CLASS(MonoBehaviour)

namespace
{
    MonoScript& AsScript(Object& script)
    {
        return static_cast<MonoScript&>(script);
    }

    MonoBehaviour& AsBehaviour(Component& behaviour)
    {
        return static_cast<MonoBehaviour&>(behaviour);
    }

    MonoObject* Instance(Component& behaviour)
    {
        return reinterpret_cast<MonoObject*>(behaviour.GetManagedWrapper());
    }

    const MonoScriptHooks kHooks = {
        [](Object& script) { return AsScript(script).className.c_str(); },
        [](Object& script) { return AsScript(script).klass; },
        [](Object& script) { return AsScript(script).state; },
        [](Component& behaviour) { return ResolveObjectReference(AsBehaviour(behaviour).script); },
        Instance,
        [](Component& behaviour, Object& script, MonoObject* instance) {
            AsBehaviour(behaviour).script = script.GetInstanceID();
            BindScriptingObject(instance, &behaviour);
        },
        [](Component& behaviour, const char* name) -> MonoMethod* {
            for (MonoClass* klass = mono_object_get_class(Instance(behaviour)); klass != nullptr; klass = mono_class_get_parent(klass))
            {
                if (MonoMethod* method = mono_class_get_method_from_name(klass, name, -1))
                    return method;
            }
            return nullptr;
        },
        [](Component& behaviour, MonoMethod* method, MonoObject* argument) {
            GetMonoManager().InvokeScriptMethodChecked(nullptr, Instance(behaviour), method, argument, behaviour.GetInstanceID());
        },
    };
}

void RegisterClasses()
{
    MonoScript::RegisterClass();
    MonoBehaviour::RegisterClass();
}

void InstallHooks()
{
    SetMonoScriptHooks(&kHooks);
}

MonoScript* NewScript(MonoManager& manager, const char* className, ScriptState state)
{
    MonoScript* script = static_cast<MonoScript*>(CreateObjectOfClass(kClassIDMonoScript, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    script->className = className;
    script->klass = TestScriptClass(className);
    script->state = state;
    manager.AddScriptToSet(*script);
    return script;
}

MonoBehaviour* AddScript(GameObject& gameObject, MonoScript& script)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject.AttachComponent(*behaviour);
    kHooks.SetScript(*behaviour, script, GetMonoManager().NewScriptObjectOfClass(script.klass));
    behaviour->WakeUp(kWakeUpCreatedByCode);
    return behaviour;
}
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
        gameObject->RemoveComponentAtIndex(gameObject->CountComponents() - 1);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
}

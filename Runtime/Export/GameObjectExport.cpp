/*
 * Creates game objects and adds components on behalf of scripts. Managed values are converted
 * through the installed scripting hooks, and the native work goes through the GameObjectServices
 * record. Each creating call tests the hooks and the service it needs first and returns null if
 * either is absent. Both ways of adding a component end in WrapAddedComponent, which reports a
 * failure or returns the managed wrapper.
 */
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kExportSourceFile = "Runtime/Export/GameObjectExport";
const char* const kDefaultGameObjectName = "New Game Object";

// Borrowed, not owned; null until hooks are installed.
const GameObjectScriptingHooks* s_Hooks = nullptr;

// Script components are added by class 114 with their script asset.
enum { kScriptComponentClassID = kClassIDMonoBehaviour };

ScriptingObject* WrapAddedComponent(Corvid::GameObject& gameObject, Corvid::Component* component, const std::string& error)
{
    if (component == nullptr)
    {
        ReportLogMessageString(error, 0, kExportSourceFile, __LINE__, kLogModeScriptCreation, gameObject.GetInstanceID());
        return nullptr;
    }
    // The hooks are used unchecked, so callers must have tested s_Hooks. The cast adjusts no
    // address and relies on the Object starting where the component does.
    return s_Hooks->ObjectToScriptingObject(reinterpret_cast<Object*>(component));
}

const GameObjectServices* UtilityServices()
{
    const GameObjectServices* services = GetGameObjectServices();
    // A services record without AddComponent counts as no services.
    return services != nullptr && services->AddComponent != nullptr ? services : nullptr;
}
}

void SetGameObjectScriptingHooks(const GameObjectScriptingHooks* hooks)
{
    s_Hooks = hooks;
}

const GameObjectScriptingHooks* GetGameObjectScriptingHooks()
{
    return s_Hooks;
}

Corvid::GameObject* CreateGameObjectForScript(ScriptingString* name)
{
    const GameObjectServices* services = GetGameObjectServices();
    if (s_Hooks == nullptr || services == nullptr || services->CreateGameObjectWithComponents == nullptr)
        return nullptr;
    // Only a null name gets the default; an empty managed string stays empty.
    const std::string text = name != nullptr ? s_Hooks->ScriptingStringToCpp(name) : std::string(kDefaultGameObjectName);
    return services->CreateGameObjectWithComponents(text.c_str(), "Transform", nullptr);
}

ScriptingObject* AddComponentByScriptType(Corvid::GameObject& gameObject, ScriptingType* type)
{
    const GameObjectServices* services = UtilityServices();
    if (s_Hooks == nullptr || services == nullptr || type == nullptr)
        return nullptr;
    ScriptingClass* klass = s_Hooks->ScriptingTypeToClass(type);
    if (klass == nullptr)
        return nullptr;

    std::string error;
    Corvid::Component* component = nullptr;
    // A native class is added by the ID looked up from its name, a script class by the shared
    // script component ID plus its script asset. If no asset can be had, component stays null and
    // is reported below.
    if (s_Hooks->IsNativeEngineClass(klass))
        component = services->AddComponent(gameObject, ClassNameToClassID(s_Hooks->ScriptingClassName(klass)), nullptr, &error);
    else if (Object* script = s_Hooks->FindOrCreateScriptForClass(klass))
        component = services->AddComponent(gameObject, kScriptComponentClassID, script, &error);
    return WrapAddedComponent(gameObject, component, error);
}

ScriptingObject* AddComponentByClassName(Corvid::GameObject& gameObject, ScriptingString* className)
{
    const GameObjectServices* services = GetGameObjectServices();
    // Tests AddComponentByName itself, since UtilityServices only vouches for AddComponent.
    if (s_Hooks == nullptr || services == nullptr || services->AddComponentByName == nullptr)
        return nullptr;
    std::string error;
    const std::string name = s_Hooks->ScriptingStringToCpp(className);
    return WrapAddedComponent(gameObject, services->AddComponentByName(gameObject, name.c_str(), &error), error);
}

void RegisterGameObjectInternalCallsForwarder()
{
    RegisterAllInternalCalls();
}

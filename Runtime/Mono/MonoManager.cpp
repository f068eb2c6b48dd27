/*
 * Loads the script modules named in the serialized data and keeps what native code needs to find
 * managed classes, create their objects and call their methods. Waking up chooses the modules and
 * reloads them: old references are dropped, images are loaded into slots that match the name list,
 * then the class tables, common classes and GUI hooks are built from them. The lookups and
 * invocations below depend on that state, and give null where a module, class or method is absent.
 * Without the engine module all caches are cleared, so later lookups through them find nothing.
 */
#include "Runtime/Mono/MonoManager.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"
#include "Runtime/Mono/MonoGUIBehaviourServices.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingGUICalls.h"
#include "Runtime/Mono/UnavailableInternalCalls.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <chrono>
#include <cstring>

namespace
{
    const char* const kSourceFile = "Runtime/Mono/MonoManager";
    const char* const kEngineNamespace = "CorvidEngine";
    // Mode of the module-load failure report: an error that also goes to the console.
    const int kLogModeModuleLoadFailed = 68;


    // Wrappers made for the old modules' classes cannot outlive them; script
    // components let go of their instances first, in instance-ID order.
    void DropAllManagedWrappers()
    {
        // Without an instance map there are no registered objects to search.
        if (!IsInstanceMapCreated())
            return;
        std::vector<Object*> behaviours;
        FindAllDerivedObjectPointers(kClassIDMonoBehaviour, &behaviours, true);
        for (Object* behaviour : behaviours)
            static_cast<MonoBehaviour*>(behaviour)->DropScriptInstance();
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDObject, &objects, true);
        for (Object* object : objects)
        {
            if (object->GetManagedWrapper() != nullptr)
                object->SetManagedWrapper(nullptr);
        }
    }

    // Module names come from the data files: only a plain file name inside the Managed folder is opened.
    bool IsPlainModuleFileName(const std::string& name)
    {
        // "Game.dll" passes, while "../Game.dll", "sub\Game.dll" and an empty name are refused.
        // Both separators are tested whatever the platform.
        return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
    }

    void ReportError(const std::string& message, int instanceID = 0)
    {
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, instanceID);
    }

    void PrintModuleKind(MonoAssembly* assembly, void* userData)
    {
        const char* path = mono_image_get_filename(mono_assembly_get_image(assembly));
        if (path == nullptr)
            return;
        if (IsPlatformModulePath(path))
            ConsolePrintf("Platform assembly: %s (this message is harmless)\n", path);
        else
            ConsolePrintf("Non platform assembly: %s (this message is harmless)\n", path);
    }

    void InstallModuleKindReport()
    {
        // Load hooks cannot be removed; one is enough for every reload.
        static bool installed = false;
        if (installed)
            return;
        mono_install_assembly_load_hook(PrintModuleKind, nullptr);
        installed = true;
    }

    // Mono looks only in the class it is given, so the parents are walked here and the most
    // derived match wins. The -1 accepts any parameter count; null comes back once the root class
    // has been passed.
    MonoMethod* FindInstanceMethodInHierarchy(MonoClass* klass, const char* name)
    {
        for (; klass != nullptr; klass = mono_class_get_parent(klass))
        {
            if (MonoMethod* method = mono_class_get_method_from_name(klass, name, -1))
                return method;
        }
        return nullptr;
    }

    int InstanceIDOfWrapper(MonoObject* instance, MonoClass* engineObjectClass, int fallback)
    {
        // The type test must come before the raw read below, as only engine objects have an
        // instance ID at that place. A null instance, as in a static call, takes the fallback.
        if (instance == nullptr || engineObjectClass == nullptr || !mono_object_isinst(instance, engineObjectClass))
            return fallback;
        // The instance ID follows the object header.
        return *reinterpret_cast<int*>(reinterpret_cast<char*>(instance) + sizeof(MonoObject));
    }

    // Carries the names in and the result out through the single user pointer of
    // mono_assembly_foreach.
    struct AnyModuleSearch
    {
        const char* nameSpace;
        const char* name;
        MonoClass* found;
    };

    void SearchModuleForClass(void* assembly, void* userData)
    {
        AnyModuleSearch& search = *static_cast<AnyModuleSearch*>(userData);
        MonoImage* image = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
        // The walk cannot be stopped early, so if two assemblies have the class, the one visited
        // last wins.
        if (MonoClass* klass = mono_class_from_name(image, search.nameSpace, search.name))
            search.found = klass;
    }

    // Whether an argument can be passed to a parameter without conversion; the
    // address to pass is the object itself or its unboxed value.
    bool ArgumentFitsParameter(MonoObject* argument, MonoType* parameter, void*& passed)
    {
        MonoClass* argumentClass = mono_object_get_class(argument);
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        int parameterCode = mono_type_get_type(parameter);
        // Reference types are passed as the object itself, and an instance of a derived class fits
        // too.
        if (parameterCode == MONO_TYPE_OBJECT || parameterCode == MONO_TYPE_STRING
            || parameterCode == MONO_TYPE_CLASS || parameterCode == MONO_TYPE_SZARRAY)
        {
            passed = argument;
            return mono_object_isinst(argument, parameterClass) != nullptr;
        }
        // Structs and enums must match the parameter's class exactly; their unboxed address is
        // passed.
        if (parameterCode == MONO_TYPE_VALUETYPE)
        {
            passed = mono_object_unbox(argument);
            return argumentClass == parameterClass;
        }
        // Primitive codes must be equal, since the callee reads the raw bytes: a boxed int does
        // not fit a float parameter and is left to the reflection fallback.
        if (parameterCode >= MONO_TYPE_BOOLEAN && parameterCode <= MONO_TYPE_R8)
        {
            passed = mono_object_unbox(argument);
            return mono_type_get_type(mono_class_get_type(argumentClass)) == parameterCode;
        }
        // Other kinds, such as generic instances and multi-dimensional arrays, also go to the
        // fallback.
        return false;
    }
}

CORVID_IMPLEMENT_CLASS(MonoManager)
CORVID_IMPLEMENT_TRANSFER(MonoManager)

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(2);
    Super::Transfer(transfer);
    // Only the names are stored; images, classes and vtables are found again from them on each
    // load.
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
}

MonoManager* GetMonoManagerPtr()
{
    Object* manager = GetManagerByIndex(kManagerMonoManager);
    // The class ID is checked before the cast, so a different manager in this slot gives null.
    return manager != nullptr && manager->GetClassID() == kClassIDMonoManager ? static_cast<MonoManager*>(manager) : nullptr;
}

MonoManager& GetMonoManager()
{
    // Only for callers that know the manager exists, as the pointer is not tested; others use
    // GetMonoManagerPtr.
    return *GetMonoManagerPtr();
}

MonoManager::MonoManager(MemoryLabel label, CreationMode mode)
    : ScriptingManager(label, mode)
{
}

MonoManager::~MonoManager()
{
    // The GUI services and cached GUI calls set up in AfterModulesLoaded are detached before the
    // caches they rely on go away.
    SetGUIBehaviourServices(nullptr);
    ForgetScriptingGUICalls();
    ClearAllCaches();
}

void MonoManager::WakeUp(int mode)
{
    // The module choice reads m_AssemblyNames, so the transfer must have filled it by now.
    LoadAllScriptModules();
}

MonoImage* MonoManager::GetLoadedModule(int index) const
{
    // The list can be shorter than m_AssemblyNames, because it grows only as far as the last
    // requested module. A null entry inside the range means not requested or failed.
    if (index < 0 || index >= (int)m_LoadedModules.size())
        return nullptr;
    return m_LoadedModules[index];
}

MonoImage* MonoManager::GetEngineImage() const
{
    return GetLoadedModule(kEngineModuleIndex);
}

void MonoManager::LoadAllScriptModules()
{
    ReloadAssembly(ChooseModulesToLoad());
}

MonoManager::ModuleMask MonoManager::ChooseModulesToLoad() const
{
    // The mask runs parallel to m_AssemblyNames. With four plain names of which only the last has
    // no file, it becomes true, false, true, false: the engine, the skipped entry 1, a present
    // module and an absent one.
    ModuleMask mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        // The engine module is requested even if its file is absent, so that the failure is
        // reported; any other absent file is left out without a report.
        if (i == kEngineModuleIndex)
            mask[i] = true;
        else if (i != kNeverLoadedModuleIndex)
            // A refused name is requested so that its failure is reported; it is never opened.
            mask[i] = !IsPlainModuleFileName(m_AssemblyNames[i]) || RegularFileExists(GetModulePath((int)i));
    }
    return mask;
}

std::string MonoManager::GetModulePath(int index) const
{
    // The index is not checked and must be valid for m_AssemblyNames.
    return "Managed/" + m_AssemblyNames[index];
}

// Replaces everything that refers to the old modules and reports each requested module that did
// not load. Other failures still let the reload finish, but a missing engine module ends it early
// and decides the result.
MonoManager::ReloadResult MonoManager::ReloadAssembly(const ModuleMask& requested)
{
    ConsolePrintf("Begin MonoManager ReloadAssembly\n");
    // Start-up loads the modules before any preload manager exists.
    if (PreloadManager* preloadManager = GetPreloadManagerPtr())
        preloadManager->WaitForAllAsyncOperationsToComplete();
    // Started after the wait, so the printed time leaves out pending preload work.
    auto started = std::chrono::steady_clock::now();

    // A single occupied slot shows that modules were loaded before. That is reported once, and the
    // reload still goes on.
    for (MonoImage* image : m_LoadedModules)
    {
        if (image != nullptr)
        {
            ReportError("Reload Assembly may not be called multiple times in the player");
            break;
        }
    }

    // Wrappers, layouts and common classes all refer to classes of the old modules, so they are
    // dropped before the slots are filled again.
    DropAllManagedWrappers();
    ClearScriptClassLayouts();
    m_CommonScriptingClasses = CommonScriptingClasses();
    InstallModuleKindReport();
    LoadRequestedModules(requested);

    ReloadResult result = kReloadSucceeded;
    // LoadRequestedModules leaves a null slot for whatever it could not load, so requested plus
    // null means failed. A refused file name ends up here too.
    for (size_t i = 0; i < requested.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!requested[i] || GetLoadedModule((int)i) != nullptr)
            continue;
        std::string message = "Loading script assembly \"" + GetModulePath((int)i) + "\" failed!";
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeModuleLoadFailed, 0, this);
        result = kReloadSomeModulesFailed;
    }

    if (GetEngineImage() == nullptr)
    {
        // Other modules may have loaded, but their slots are cleared as well, so that no lookup
        // works on a half-filled state.
        ClearAllCaches();
        return kReloadEngineModuleMissing;
    }

    // AfterModulesLoaded already runs managed code, so the class tables are filled before it.
    RebuildClassTables();
    AfterModulesLoaded();
    // Script components and script assets are made after the modules, never before.
    if (FindAllDerivedObjects(kClassIDMonoBehaviour, nullptr, false) != 0)
        ReportError("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0");
    if (FindAllDerivedObjects(kClassIDMonoScript, nullptr, false) != 0)
        ReportError("Object::FindAllDerivedObjects (ClassID(MonoScript), NULL) != 0");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ConsolePrintf("- Completed reload, in %6.3f seconds\n", seconds);
    return result;
}

void MonoManager::LoadRequestedModules(const ModuleMask& requested)
{
    // Slot i always belongs to name i, which GetScriptClassByNames and the failure report rely on.
    // Names beyond the end of the mask count as not requested.
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        bool wanted = i < requested.size() && requested[i];
        if (!wanted)
        {
            if (i < m_LoadedModules.size())
                m_LoadedModules[i] = nullptr;
            continue;
        }
        // Grows just far enough: if only modules 0 and 2 are wanted, the size goes from 0 to 1 and
        // then to 3, with slot 1 null.
        if (m_LoadedModules.size() <= i)
            m_LoadedModules.resize(i + 1, nullptr);
        // Cleared first, so each early continue below leaves the slot marked as failed.
        m_LoadedModules[i] = nullptr;
        if (!IsPlainModuleFileName(m_AssemblyNames[i]))
            continue;

        std::string path = MakeAbsolutePath(GetModulePath((int)i));
        std::string bytes;
        if (!ReadFileToString(path, bytes) || bytes.empty())
            continue;

        MonoImageOpenStatus status = MONO_IMAGE_OK;
        // The runtime copies the bytes and keeps the path as the image's name.
        MonoImage* image = mono_image_open_from_data_with_name(const_cast<char*>(bytes.data()), (uint32_t)bytes.size(), true, &status, false, path.c_str());
        if (image == nullptr || status != MONO_IMAGE_OK)
        {
            ConsolePrintf("Failed loading assembly %s\n", m_AssemblyNames[i].c_str());
            continue;
        }

        std::string symbols;
        // Symbols are optional, and a module without them still loads. Their file name is the
        // whole module name plus the suffix, as in "Game.dll.mdb".
        if (ReadFileToString(path + ".mdb", symbols) && !symbols.empty())
            mono_debug_open_image_from_memory(image, reinterpret_cast<const mono_byte*>(symbols.data()), (int)symbols.size());

        ConsolePrintf("Loading %s into Corvid Child Domain\n", path.c_str());
        // Opening the image only reads it. This step registers the assembly with the runtime,
        // which runs the load hook and lets mono_assembly_foreach find its classes.
        MonoAssembly* assembly = mono_assembly_load_from_full(image, path.c_str(), &status, false);
        if (assembly == nullptr)
        {
            ConsolePrintf("Failed loading assembly '%s'\n", m_AssemblyNames[i].c_str());
            continue;
        }
        m_LoadedModules[i] = mono_assembly_get_image(assembly);
        // Before any script runs, so a declared call nothing bound raises a clear exception.
        if (i == kEngineModuleIndex)
            BindUnavailableInternalCalls(m_LoadedModules[i]);
    }
}

// Brings the manager back to its state before any load; both the destructor and a reload without
// the engine module use it. The class table and the vtables share their index, so they are emptied
// together.
void MonoManager::ClearAllCaches()
{
    ClearScriptClassLayouts();
    m_LoadedModules.clear();
    m_CommonScriptingClasses = CommonScriptingClasses();
    SetClassIDTable({});
    m_ClassIDToVTable.clear();
}

void MonoManager::RebuildClassTables()
{
    std::vector<ClassID> classIDs;
    CollectDerivedClassIDs(kClassIDObject, classIDs, false);
    // The last ID is taken as the highest, so the collected IDs must be in ascending order. IDs 1,
    // 2 and 5 give a table of six entries with 0, 3 and 4 null; no IDs give -1 and an empty table.
    ClassID highest = classIDs.empty() ? -1 : classIDs.back();
    std::vector<MonoClass*> table(highest + 1, nullptr);
    // Looked up once for all class IDs. If it is missing, each lookup below gives null and the
    // table holds only nulls.
    MonoClass* objectClass = FindClassInAnyModule(kEngineNamespace, "Object");
    for (ClassID classID : classIDs)
        table[classID] = FindScriptingClassForClassID(classID, objectClass);
    SetClassIDTable(std::move(table));

    // The local table has been moved from, so the stored one is read instead.
    const std::vector<MonoClass*>& classes = GetClassIDTable();
    m_ClassIDToVTable.assign(classes.size(), nullptr);
    for (size_t classID = 0; classID < classes.size(); ++classID)
    {
        // A vtable belongs to one domain, so these hold for the current domain only. Keeping them
        // spares a lookup each time an object is created.
        if (classes[classID] != nullptr)
            m_ClassIDToVTable[classID] = mono_class_vtable(mono_domain_get(), classes[classID]);
    }
}

MonoClass* MonoManager::FindScriptingClassForClassID(int classID, MonoClass* objectClass) const
{
    if (objectClass == nullptr)
        return nullptr;
    for (int current = classID;; current = GetSuperClassID(current))
    {
        const std::string& name = ClassIDToClassName(current);
        if (!name.empty())
        {
            for (const char* nameSpace : { "CorvidEngine", "CorvidEditor" })
            {
                MonoClass* klass = FindClassInAnyModule(nameSpace, name.c_str());
                // A class that merely shares the name but does not derive from the managed Object
                // is passed over. The engine namespace is tried before the editor one at each
                // level.
                if (klass != nullptr && (klass == objectClass || mono_class_is_subclass_of(klass, objectClass, false)))
                    return klass;
            }
        }
        // Tested after the lookup, so the root class gets its own try. This is also the loop's
        // only exit without a match, so each base chain must reach the root.
        if (current == kClassIDObject)
            return nullptr;
    }
}

MonoObject* MonoManager::CreateScriptingObjectForClassID(int classID) const
{
    // A negative ID, one past the table and one without a managed class all give null.
    if (classID < 0 || classID >= (int)m_ClassIDToVTable.size() || m_ClassIDToVTable[classID] == nullptr)
        return nullptr;
    return mono_object_new_specific(m_ClassIDToVTable[classID]);
}

void MonoManager::AfterModulesLoaded()
{
    // The common classes come first because MakeWindowsIDList takes the list class from them. The
    // services are handed to the GUI manager only once that list has been dealt with.
    FillCommonScriptingClasses(m_CommonScriptingClasses, *this);
    CacheScriptingGUICalls(*this);
    GetMonoGUIBehaviourServices().MakeWindowsIDList(*this);
    SetGUIBehaviourServices(&GetMonoGUIBehaviourServices());

    MonoMethod* setProjectFolder = GetEngineMethod("StackTraceUtility", "SetProjectFolder");
    // GetEngineMethod has already reported the missing method.
    if (setProjectFolder == nullptr)
        return;
    std::string folder = GetCurrentDirectoryPath();
    // "/games/demo" becomes "/games/demo/". An empty path stays empty, as a lone slash would mean
    // the root folder.
    if (!folder.empty())
        folder += "/";
    void* arguments[] = { CppStringToScripting(folder) };
    CallStaticScriptMethod(setProjectFolder, arguments);
}

MonoObject* MonoManager::NewScriptObjectOfClass(MonoClass* klass) const
{
    // This only allocates; running the constructor is up to the caller, as MakeWindowsIDList does.
    return klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

MonoClass* MonoManager::FindClassInLoadedModules(const char* name, const char* nameSpace) const
{
    // Slots are searched in index order, so a class in the engine module wins over one of the same
    // name in a later module.
    for (MonoImage* image : m_LoadedModules)
    {
        if (image == nullptr)
            continue;
        if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
            return klass;
    }
    return nullptr;
}

MonoMethod* MonoManager::FindEngineMethod(const char* className, const char* methodName) const
{
    MonoClass* klass = FindClassInLoadedModules(className, kEngineNamespace);
    // Any parameter count matches, and a miss is silent; GetEngineMethod is the variant that
    // reports it.
    return klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
}

MonoMethod* MonoManager::FindMethodInEngineNamespaces(const char* className, const char* methodName) const
{
    for (const char* nameSpace : { "CorvidEngine", "CorvidEditor", "CorvidEditorInternal" })
    {
        MonoClass* klass = FindClassInLoadedModules(className, nameSpace);
        if (klass == nullptr)
            continue;
        // A class without the method does not end the search: the next namespace may have a class
        // of that name that has it.
        if (MonoMethod* method = mono_class_get_method_from_name(klass, methodName, -1))
            return method;
    }
    return nullptr;
}

MonoMethod* MonoManager::GetEngineMethod(const char* className, const char* methodName) const
{
    MonoMethod* method = FindEngineMethod(className, methodName);
    if (method == nullptr)
        ReportError(FormatString("Mono Class %s and method %s couldn't be found! This might lead to random crashes later on!", className, methodName));
    // Null is still returned after the report, so callers must test the result.
    return method;
}

MonoClass* MonoManager::GetEngineClass(const char* name, bool optional) const
{
    // Searches the engine image alone, unlike FindEngineMethod, which goes through all loaded
    // modules.
    MonoImage* engine = GetEngineImage();
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, kEngineNamespace, name) : nullptr;
    if (klass == nullptr && !optional)
        ReportError(FormatString("Mono Class %s couldn't be found! This might lead to random crashes later on!", name));
    return klass;
}

MonoClass* MonoManager::GetScriptClassByNames(const std::string& moduleName, const char* nameSpace, const char* className) const
{
    MonoImage* image = nullptr;
    bool listed = false;
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i] == moduleName)
        {
            listed = true;
            image = GetLoadedModule((int)i);
            break;
        }
    }
    // Being listed is kept apart from having an image: a listed module that failed to load gives
    // null here and is not looked for among the runtime's other assemblies.
    if (!listed)
    {
        MonoAssemblyName* name = mono_assembly_name_new(moduleName.c_str());
        if (name != nullptr)
        {
            if (MonoAssembly* assembly = mono_assembly_loaded(name))
                image = mono_assembly_get_image(assembly);
            // The first call releases only what the name structure holds; the structure itself
            // needs the second.
            mono_assembly_name_free(name);
            mono_free(name);
        }
    }
    return image != nullptr ? mono_class_from_name(image, nameSpace, className) : nullptr;
}

MonoClass* MonoManager::FindClassInAnyModule(const char* nameSpace, const char* name) const
{
    AnyModuleSearch search = { nameSpace, name, nullptr };
    // Covers each assembly the runtime has loaded, including class libraries that have no slot in
    // m_LoadedModules.
    mono_assembly_foreach(SearchModuleForClass, &search);
    return search.found;
}

int MonoManager::GetModuleIndex(MonoImage* image) const
{
    for (size_t i = 0; i < m_LoadedModules.size(); ++i)
    {
        // The null test keeps a null image from matching an empty slot.
        if (image != nullptr && m_LoadedModules[i] == image)
            return (int)i;
    }
    return -1;
}

MonoObject* MonoManager::CallStaticScriptMethod(MonoMethod* method, void** arguments) const
{
    MonoObject* exception = nullptr;
    // With an exception slot the runtime hands a thrown exception back instead of letting it
    // unwind through native code. The method must be static and not null. A void method also gives
    // null, so null alone does not prove failure.
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0);
        return nullptr;
    }
    return result;
}

MonoObject* MonoManager::CallStaticScriptMethodByName(MonoClass* klass, const char* methodName, void** arguments) const
{
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        // A null class ends up here as well and is reported with an empty class name.
        ReportError(FormatString("Couldn't call method %s in class %s because it wasn't found.", methodName, klass != nullptr ? mono_class_get_name(klass) : ""));
        return nullptr;
    }
    return CallStaticScriptMethod(method, arguments);
}

MonoObject* MonoManager::CallEngineStaticByName(const char* className, const char* methodName, void** arguments) const
{
    MonoMethod* method = FindMethodInEngineNamespaces(className, methodName);
    if (method == nullptr)
    {
        ReportError(FormatString("Couldn't call method %s because the method %s couldn't be found.", methodName, methodName));
        return nullptr;
    }
    return CallStaticScriptMethod(method, arguments);
}

// Calls a method with at most one argument after checking what the runtime would not. The
// signature decides between static and instance; the argument then goes in directly if it fits, or
// through a managed reflection helper if it does not.
MonoObject* MonoManager::InvokeScriptMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument, int reportInstanceID) const
{
    if (method == nullptr)
    {
        ReportError("Failed to call function because it was null", reportInstanceID);
        return nullptr;
    }
    const char* methodName = mono_method_get_name(method);
    MonoMethodSignature* signature = mono_method_signature(method);
    bool isInstanceMethod = mono_signature_is_instance(signature);
    if (isInstanceMethod)
    {
        if (instance == nullptr)
        {
            ReportError(FormatString("Failed to call function %s because the instance was null", methodName), reportInstanceID);
            return nullptr;
        }
        // The object's actual class replaces the one passed in, so callers with an instance may
        // give a null class.
        klass = mono_object_get_class(instance);
    }
    else
    {
        if (klass == nullptr)
        {
            ReportError(FormatString("Failed to call function %s because the class was null", methodName), reportInstanceID);
            return nullptr;
        }
        // An instance passed along with a static method is ignored; such a method needs the class
        // argument instead.
        instance = nullptr;
    }

    // Exceptions are logged against the engine object itself where there is one, otherwise against
    // the ID the caller gave.
    int exceptionInstanceID = InstanceIDOfWrapper(instance, m_CommonScriptingClasses.engineObject, reportInstanceID);
    int parameterCount = (int)mono_signature_get_param_count(signature);
    void* passed = nullptr;
    void* arguments[1] = { nullptr };
    void** argumentList = nullptr;
    // A method without parameters is called even when an argument was given, and the argument is
    // dropped. One parameter with a null argument, or two or more parameters, is reported and not
    // called.
    if (parameterCount != 0)
    {
        if (parameterCount != 1 || argument == nullptr)
        {
            std::string message = FormatString("Failed to call function %s of class %s\n", methodName, mono_class_get_name(klass));
            if (argument != nullptr)
                message += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName, parameterCount);
            else
                message += FormatString("Calling function %s with no parameters but the function requires %d.", methodName, parameterCount);
            ReportError(message, reportInstanceID);
            return nullptr;
        }
        void* iterator = nullptr;
        // A null iterator starts at the first parameter, which is the only one here.
        MonoType* parameter = mono_signature_get_params(signature, &iterator);
        if (!ArgumentFitsParameter(argument, parameter, passed))
        {
            // Reflection converts what the native side does not.
            MonoMethod* fallback = isInstanceMethod ? m_CommonScriptingClasses.invokeMember : m_CommonScriptingClasses.invokeStatic;
            // The helper gets the object for an instance method, or the reflection Type of the
            // class for a static one, and finds the method again by name.
            void* target = isInstanceMethod ? (void*)instance : (void*)mono_type_get_object(mono_domain_get(), mono_class_get_type(klass));
            void* fallbackArguments[] = { target, CreateScriptingString(methodName), argument };
            MonoObject* exception = nullptr;
            // Without the helper the call is skipped and the result is null.
            MonoObject* result = fallback != nullptr ? mono_runtime_invoke(fallback, nullptr, fallbackArguments, &exception) : nullptr;
            if (exception != nullptr)
            {
                LogScriptingException(exception, exceptionInstanceID);
                return nullptr;
            }
            return result;
        }
        arguments[0] = passed;
        argumentList = arguments;
    }

    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, instance, argumentList, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, exceptionInstanceID);
        return nullptr;
    }
    return result;
}

MonoObject* MonoManager::CallScriptMethodByName(MonoObject* instance, const char* methodName, MonoObject* argument, int reportInstanceID) const
{
    if (instance == nullptr)
    {
        ReportError(FormatString("Failed to call function %s because the instance was null", methodName), reportInstanceID);
        return nullptr;
    }
    // Base classes are searched too. If nothing is found, the null method is passed on and
    // InvokeScriptMethodChecked reports it.
    MonoMethod* method = FindInstanceMethodInHierarchy(mono_object_get_class(instance), methodName);
    return InvokeScriptMethodChecked(nullptr, instance, method, argument, reportInstanceID);
}

std::string MonoManager::PostprocessStackTrace(const std::string& stackTrace) const
{
    MonoMethod* postprocess = m_CommonScriptingClasses.postprocessStacktrace;
    if (postprocess == nullptr)
        return stackTrace;
    MonoBoolean strip = 1;
    void* arguments[] = { CppStringToScripting(stackTrace), &strip };
    MonoObject* exception = nullptr;
    // Invoked directly rather than through CallStaticScriptMethod, so that an exception can be
    // told from a null result and the unprocessed trace returned instead.
    MonoObject* result = mono_runtime_invoke(postprocess, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return stackTrace;
    }
    return ConvertScriptingStringToUtf8(reinterpret_cast<MonoString*>(result));
}

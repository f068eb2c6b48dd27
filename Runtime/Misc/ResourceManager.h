#pragma once
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

// Multimaps are stored like maps: a count, then the pairs in key order.
template<class K, class V, class C, class A>
struct AssociativeElement<std::multimap<K, V, C, A>> { typedef std::pair<K, V> type; };
template<class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>> : AssociativeSerializeTraits<std::multimap<K, V, C, A>, &kMapTypeName>
{
};

// The project's loadable resources as "mainData" stores them. The player keeps
// them as loaded and looks nothing up in them.
class ResourceManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, kClassIDResourceManager)
    CORVID_DECLARE_TRANSFER()

    // One object and the objects it depends on.
    struct Dependency
    {
        PPtr<Object> m_Object;
        std::vector<PPtr<Object>> m_Dependencies;

        static const char* GetTypeString() { return "ResourceManager_Dependency"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    // One path may name several objects; equal paths keep their stored order.
    typedef std::multimap<std::string, PPtr<Object>> Container;

    ResourceManager(MemoryLabel label, CreationMode mode) : GlobalGameManager(label, mode) {}

    // The collector of unused assets must not keep every resource alive.
    bool SkipsCollectorTraversal() const override { return true; }

    Container m_Container;
    // Sorted by object after a binary read.
    std::vector<Dependency> m_DependentAssets;
};

// Gives the instance ID of an object of a data file without loading it (the
// persistent manager's PathAndFileIDToInstanceID).
typedef InstanceID PathAndFileIDToInstanceIDFunction(const std::string& path, int32_t localFileID);

// The engine's own assets (built-in shaders, the default font, primitive
// meshes, default materials, the GUI skin), found by file name and class in the
// built-in resources file. Filled once at graphics start-up.
class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;       // a string constant: lives for the whole run
        ClassID classID;
        int32_t localFileID;
        InstanceID instanceID;
    };

    static const char* const kResourcePath;

    // Registers the engine's table, then sorts it; the persistent manager assigns the IDs.
    void InitializeBuiltinResources();
    void InitializeBuiltinResources(PathAndFileIDToInstanceIDFunction* toInstanceID);
    void RegisterBuiltinResource(int32_t localFileID, const char* name, const char* className);
    void RegisterBuiltinShader(int32_t localFileID, const char* fileName, const char* shaderName);

    // Null when the table has no entry of exactly this class (silently), or when
    // the entry's object cannot be loaded or is of another class (with an error).
    Object* GetBuiltinResource(ClassID classID, const char* name) const;

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    bool IsRegistered() const { return m_Registered; }

private:
    std::string m_ResourcePath;
    std::vector<Resource> m_Resources;
    PathAndFileIDToInstanceIDFunction* m_ToInstanceID = nullptr;
    bool m_Registered = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();

// Typed lookups, by the class's ID.
template<class T>
T* GetBuiltinResource(const char* name)
{
    return static_cast<T*>(GetBuiltinResourceManager().GetBuiltinResource(T::kClassID, name));
}

// Manager slot 14.
ResourceManager& GetResourceManager();

#pragma once
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
// The serialization of path multimaps, which the resource manager shares.
#include "Runtime/Misc/ResourceManager.h"

// The contents of a bundle file: which objects it holds under which paths, its
// main asset, what to load ahead of each asset, and the script and engine
// classes it was built against. Kept alive by the unloading of unused assets,
// which does not follow its references either.
class AssetBundle : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(AssetBundle, NamedObject, kClassIDAssetBundle)
    CORVID_DECLARE_TRANSFER()

    struct AssetInfo
    {
        int32_t preloadIndex = 0;
        int32_t preloadSize = 0;
        PPtr<Object> asset;

        static const char* GetTypeString() { return "AssetInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(preloadIndex, "preloadIndex");
            transfer.Transfer(preloadSize, "preloadSize");
            transfer.Transfer(asset, "asset");
        }
    };

    struct ScriptInfo
    {
        std::string className;
        std::string nameSpace;
        std::string assemblyName;
        uint32_t hash = 0;

        static const char* GetTypeString() { return "AssetBundleScriptInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(className, "className");
            transfer.Transfer(nameSpace, "nameSpace");
            transfer.Transfer(assemblyName, "assemblyName");
            transfer.TransferWithTypeString(hash, "hash", "UInt32");
        }
    };

    // An engine class the bundle was built against, with its 32-bit value.
    struct ClassCompatibility
    {
        int32_t first = 0;
        uint32_t second = 0;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.TransferWithTypeString(second, "second", "UInt32");
        }
    };

    // Byte-wise path order; equal paths in stored order.
    typedef std::multimap<std::string, AssetInfo> AssetMap;

    AssetBundle(MemoryLabel label, CreationMode mode);

    bool SkipsCollectorTraversal() const override { return true; }

    std::vector<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;
    AssetInfo m_MainAsset;
    std::vector<ScriptInfo> m_ScriptCompatibility;
    std::vector<ClassCompatibility> m_ClassCompatibility;
};

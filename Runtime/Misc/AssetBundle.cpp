/*
 * Registers the bundle class, flags its objects against unloading and defines how their contents
 * are serialized.
 */
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
enum { kAssetBundleTypeTreeVersion = 2 };
}

CORVID_IMPLEMENT_CLASS(AssetBundle)
CORVID_IMPLEMENT_TRANSFER(AssetBundle)

AssetBundle::AssetBundle(MemoryLabel label, CreationMode mode) : NamedObject(label, mode)
{
    // Added to the flags already present, so those set by the base constructor survive.
    SetObjectFlags(GetObjectFlags() | kObjectFlagDontUnload);
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Decided at compile time: the version is recorded only while a type tree is generated.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kAssetBundleTypeTreeVersion);
    // The call order is the stored field order, so moving a line changes the data layout.
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ScriptCompatibility, "m_ScriptCompatibility");
    transfer.Transfer(m_ClassCompatibility, "m_ClassCompatibility");
}

/*
 * Serialises the project's resource container and keeps a table of the engine's built-in assets.
 * Registration walks two constant tables, turns the file ID of each row into an instance ID
 * through a supplied function, and sorts the result by name and class. A lookup binary-searches
 * that order and resolves the object only after a match. Registering a row merely appends it, so
 * lookups depend on the sort that ends initialisation. The table lives in one function-local
 * instance, which finds nothing before initialisation.
 */
#include "Runtime/Misc/ResourceManager.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(ResourceManager)
CORVID_IMPLEMENT_TRANSFER(ResourceManager)

template<class TransferFunction>
void ResourceManager::Dependency::Transfer(TransferFunction& transfer)
{
    // The fields are transferred in call order under these names, so changing either changes what
    // is read and written.
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    // Decided at compile time: the sort exists only in instantiations that read, so writing leaves
    // the order of the vector alone.
    if constexpr (TransferFunction::IsReading())
    {
        // The key is the instance ID, known only once the references have been read. The sort is
        // not stable, so entries with the same object may swap places.
        std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), [](const Dependency& a, const Dependency& b) {
            return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
        });
    }
}

// The slot must already be filled, since its pointer is dereferenced, and it must hold a
// ResourceManager, since the cast is not checked.
ResourceManager& GetResourceManager()
{
    return static_cast<ResourceManager&>(*GetManagerByIndex(kManagerResourceManager));
}

// Every table row is resolved against this path: path and local file ID together select the
// instance ID.
const char* const BuiltinResourceManager::kResourcePath = "Library/corvid default resources";

namespace
{
struct BuiltinShaderRow
{
    // Identifies the object inside the resources file. The rows need not be in ID order, because
    // the table is later sorted by name and class.
    int32_t localFileID;
    // The lookup key: "Normal-VertexLit.shader" finds the row with ID 6, while "VertexLit" finds
    // nothing.
    const char* fileName;
    const char* shaderName;
};

// The shader name is what the file holds; lookups go by file name alone.
const BuiltinShaderRow kBuiltinShaders[] = {
    {6, "Normal-VertexLit.shader", "VertexLit"},
    {1, "Normal-DiffuseFast.shader", "Legacy Shaders/Diffuse Fast"},
    {7, "Normal-Diffuse.shader", "Diffuse"},
    {2, "Normal-Bumped.shader", "Bumped Diffuse"},
    {3, "Normal-Glossy.shader", "Specular"},
    {4, "Normal-BumpSpec.shader", "Bumped Specular"},
    {5, "Normal-DiffuseDetail.shader", "Diffuse Detail"},
    {14, "Illumin-VertexLit.shader", "Self-Illumin/VertexLit"},
    {10, "Illumin-Diffuse.shader", "Self-Illumin/Diffuse"},
    {11, "Illumin-Bumped.shader", "Self-Illumin/Bumped Diffuse"},
    {12, "Illumin-Glossy.shader", "Self-Illumin/Specular"},
    {13, "Illumin-BumpSpec.shader", "Self-Illumin/Bumped Specular"},
    {24, "Reflect-VertexLit.shader", "Reflective/VertexLit"},
    {25, "Reflect-BumpNolight.shader", "Reflective/Bumped Unlit"},
    {20, "Reflect-Diffuse.shader", "Reflective/Diffuse"},
    {21, "Reflect-Bumped.shader", "Reflective/Bumped Diffuse"},
    {26, "Reflect-BumpVertexLit.shader", "Reflective/Bumped VertexLit"},
    {22, "Reflect-Glossy.shader", "Reflective/Specular"},
    {23, "Reflect-BumpSpec.shader", "Reflective/Bumped Specular"},
    {34, "Alpha-VertexLit.shader", "Transparent/VertexLit"},
    {30, "Alpha-Diffuse.shader", "Transparent/Diffuse"},
    {31, "Alpha-Bumped.shader", "Transparent/Bumped Diffuse"},
    {32, "Alpha-Glossy.shader", "Transparent/Specular"},
    {33, "Alpha-BumpSpec.shader", "Transparent/Bumped Specular"},
    {50, "AlphaTest-VertexLit.shader", "Transparent/Cutout/VertexLit"},
    {51, "AlphaTest-Diffuse.shader", "Transparent/Cutout/Diffuse"},
    {52, "AlphaTest-Bumped.shader", "Transparent/Cutout/Bumped Diffuse"},
    {53, "AlphaTest-Glossy.shader", "Transparent/Cutout/Specular"},
    {54, "AlphaTest-BumpSpec.shader", "Transparent/Cutout/Bumped Specular"},
    {8, "Normal-Parallax.shader", "Parallax Diffuse"},
    {9, "Normal-ParallaxSpec.shader", "Parallax Specular"},
    {15, "Illumin-Parallax.shader", "Self-Illumin/Parallax Diffuse"},
    {16, "Illumin-ParallaxSpec.shader", "Self-Illumin/Parallax Specular"},
    {27, "Reflect-Parallax.shader", "Reflective/Parallax Diffuse"},
    {28, "Reflect-ParallaxSpec.shader", "Reflective/Parallax Specular"},
    {35, "Alpha-Parallax.shader", "Transparent/Parallax Diffuse"},
    {36, "Alpha-ParallaxSpec.shader", "Transparent/Parallax Specular"},
    {60, "Shadow-ScreenBlur.shader", "Hidden/Shadow-ScreenBlur"},
    {61, "Camera-DepthTexture.shader", "Hidden/Camera-DepthTexture"},
    {62, "Camera-DepthNormalTexture.shader", "Hidden/Camera-DepthNormalTexture"},
    {63, "Internal-PrePassLighting.shader", "Hidden/Internal-PrePassLighting"},
    {64, "Internal-PrePassCollectShadows.shader", "Hidden/Internal-PrePassCollectShadows"},
    {65, "Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals"},
    {66, "Internal-BlitCopy.shader", "Hidden/BlitCopy"},
    {67, "Shadow-ScreenBlurRotated.shader", "Hidden/Shadow-ScreenBlurRotated"},
    {100, "Decal.shader", "Decal"},
    {101, "Flare.shader", "FX/Flare"},
    {102, "Internal-Flare.shader", "Hidden/Internal-Flare"},
    {103, "skybox cubed.shader", "RenderFX/Skybox Cubed"},
    {104, "skybox.shader", "RenderFX/Skybox"},
    {105, "Internal-Halo.shader", "Hidden/Internal-Halo"},
    {200, "Particle Add.shader", "Particles/Additive"},
    {201, "Particle AddMultiply.shader", "Particles/~Additive-Multiply"},
    {202, "Particle AddSmooth.shader", "Particles/Additive (Soft)"},
    {203, "Particle Alpha Blend.shader", "Particles/Alpha Blended"},
    {205, "Particle Multiply.shader", "Particles/Multiply"},
    {206, "Particle MultiplyDouble.shader", "Particles/Multiply (Double)"},
    {207, "Particle Premultiply Blend.shader", "Particles/Alpha Blended Premultiply"},
    {208, "Particle VertexLit Blended.shader", "Particles/VertexLit Blended"},
    {9000, "Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip"},
    {9001, "Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText"},
    {9002, "Internal-GUITexture.shader", "Hidden/Internal-GUITexture"},
    {9003, "Internal-GUITextureBlit.shader", "Hidden/Internal-GUITextureBlit"},
    {10101, "Font.shader", "GUI/Text Shader"},
};

struct BuiltinResourceRow
{
    int32_t localFileID;
    const char* fileName;
    // Class name as text, turned into a class ID at registration. File name and class together
    // should be unique, as a lookup returns just one of several equal rows.
    const char* className;
};

// The font file holds its material, font and texture under one name.
const BuiltinResourceRow kBuiltinResources[] = {
    {10001, "Soft.psd", "Texture2D"},
    {10100, "Arial.ttf", "Material"},
    {10102, "Arial.ttf", "Font"},
    {10103, "Arial.ttf", "Texture2D"},
    {10202, "Cube.fbx", "Mesh"},
    {10206, "New-Cylinder.fbx", "Mesh"},
    {10207, "New-Sphere.fbx", "Mesh"},
    {10208, "New-Capsule.fbx", "Mesh"},
    {10209, "New-Plane.fbx", "Mesh"},
    {10200, "Sphere.fbx", "Mesh"},
    {10203, "Cylinder.fbx", "Mesh"},
    {10204, "Plane.fbx", "Mesh"},
    {10205, "Capsule.fbx", "Mesh"},
    {10300, "Default-Particle.psd", "Texture2D"},
    {10301, "Default-Particle.mat", "Material"},
    {10302, "Default-Diffuse.mat", "Material"},
    {10401, "EscToExit_back.png", "Texture2D"},
    {10402, "EscToExit_text.png", "Texture2D"},
    {10411, "WarningSign.psd", "Texture2D"},
    {11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour"},
    {11001, "GameSkin/box.png", "Texture2D"},
    {11002, "GameSkin/button active.png", "Texture2D"},
    {11003, "GameSkin/button hover.png", "Texture2D"},
    {11004, "GameSkin/button on hover.png", "Texture2D"},
    {11005, "GameSkin/button on.png", "Texture2D"},
    {11006, "GameSkin/button.png", "Texture2D"},
    {11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D"},
    {11008, "GameSkin/horizontal scrollbar.png", "Texture2D"},
    {11009, "GameSkin/horizontalslider.png", "Texture2D"},
    {11010, "GameSkin/slider thumb active.png", "Texture2D"},
    {11011, "GameSkin/slider thumb.png", "Texture2D"},
    {11012, "GameSkin/slidert humb hover.png", "Texture2D"},
    {11013, "GameSkin/toggle active.png", "Texture2D"},
    {11014, "GameSkin/toggle hover.png", "Texture2D"},
    {11015, "GameSkin/toggle on hover.png", "Texture2D"},
    {11016, "GameSkin/toggle on.png", "Texture2D"},
    {11017, "GameSkin/toggle on active.png", "Texture2D"},
    {11018, "GameSkin/toggle.png", "Texture2D"},
    {11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D"},
    {11020, "GameSkin/vertical scrollbar.png", "Texture2D"},
    {11021, "GameSkin/verticalslider.png", "Texture2D"},
    {11022, "GameSkin/window on.png", "Texture2D"},
    {11023, "GameSkin/window.png", "Texture2D"},
    {11024, "GameSkin/textfield.png", "Texture2D"},
    {11025, "GameSkin/textfield on.png", "Texture2D"},
    {11026, "GameSkin/textfield hover.png", "Texture2D"},
    {11999, "UserAuthorizationDialog", "MonoScript"},
    {12000, "Terrain", "MonoScript"},
    {12001, "GUISkin", "MonoScript"},
};

// Byte-wise by name, then by class.
bool IsBefore(const BuiltinResourceManager::Resource& entry, const char* name, ClassID classID)
{
    // The comparison is case-sensitive and puts capitals first: "Soft.psd" comes before
    // "skybox.shader" because 'S' is 0x53 and 's' is 0x73.
    const int order = strcmp(entry.name, name);
    // The class decides only between equal names, such as the three "Arial.ttf" rows. An identical
    // name and class gives false, which the strict ordering of std::sort requires.
    return order < 0 || (order == 0 && entry.classID < classID);
}
}

namespace
{
// Wraps the persistent manager's member call in a plain function, so that its address fits the
// function pointer that initialisation takes.
InstanceID PersistentInstanceID(const std::string& path, int32_t localFileID)
{
    return GetPersistentManager().PathAndFileIDToInstanceID(path, localFileID);
}
}

void BuiltinResourceManager::InitializeBuiltinResources()
{
    InitializeBuiltinResources(&PersistentInstanceID);
}

// Appends both tables to whatever m_Resources already holds and sorts once at the end. Nothing is
// cleared first, so it is meant to run a single time.
void BuiltinResourceManager::InitializeBuiltinResources(PathAndFileIDToInstanceIDFunction* toInstanceID)
{
    // The function and the path must be set before the loops, because each registration uses both.
    m_ToInstanceID = toInstanceID;
    m_ResourcePath = kResourcePath;
    // Raised before the rows go in, so the flag alone does not tell that the table is sorted;
    // lookups have to wait until this method returns.
    m_Registered = true;
    for (const BuiltinShaderRow& row : kBuiltinShaders)
        RegisterBuiltinShader(row.localFileID, row.fileName, row.shaderName);
    for (const BuiltinResourceRow& row : kBuiltinResources)
        RegisterBuiltinResource(row.localFileID, row.fileName, row.className);
    // Uses the same IsBefore as the lookup. If the two orders differed, the binary search could
    // miss entries that are present.
    std::sort(m_Resources.begin(), m_Resources.end(), [](const Resource& a, const Resource& b) {
        return IsBefore(a, b.name, b.classID);
    });
}

// Keeps the name pointer without copying the text, so the string must outlive the table. The row
// goes to the end: one added after initialisation breaks the sorted order until the table is
// sorted again.
void BuiltinResourceManager::RegisterBuiltinResource(int32_t localFileID, const char* name, const char* className)
{
    Resource resource;
    resource.name = name;
    resource.classID = ClassNameToClassID(className);
    resource.localFileID = localFileID;
    // Needs a function set by initialisation. The ID is enough here; the object itself is resolved
    // when a lookup asks for it.
    resource.instanceID = m_ToInstanceID(m_ResourcePath, localFileID);
    m_Resources.push_back(resource);
}

// Fixes the class to "Shader", so the row is found by its file name together with the shader class
// ID.
void BuiltinResourceManager::RegisterBuiltinShader(int32_t localFileID, const char* fileName, const char* shaderName)
{
    RegisterBuiltinResource(localFileID, fileName, "Shader");
}

// The name must not be null, since it goes straight to strcmp. The match on name and class is
// exact: asking for "Cube.fbx" by a base class of Mesh finds no row.
Object* BuiltinResourceManager::GetBuiltinResource(ClassID classID, const char* name) const
{
    if (!m_Registered)
        return nullptr;
    // Finds the first entry not ordered before the wanted name and class. For "Arial.ttf" as a
    // Font it passes any rows of that name with a lower class ID and stops at the Font row.
    auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), name, [classID](const Resource& entry, const char* key) {
        return IsBefore(entry, key, classID);
    });
    // lower_bound yields only the place where the key would belong, so name and class are both
    // checked. The end test comes first because the end iterator must not be dereferenced.
    if (found == m_Resources.end() || strcmp(found->name, name) != 0 || found->classID != classID)
        return nullptr;

    Object* object = ResolveObjectReference(found->instanceID);
    // Checks the loaded object itself, not just the table row, because the typed
    // GetBuiltinResource casts the result to T without a test of its own.
    if (object != nullptr && IsClassDerivedFrom(*object, classID))
        return object;
    ReportLogMessageString(std::string("The resource ") + name + " could not be loaded from the resource file!", 0, "Runtime/Misc/ResourceManager", __LINE__, kLogModeError, 0);
    return nullptr;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Constructed on first call, which C++ makes thread-safe; later access to the table has no
    // lock.
    static BuiltinResourceManager s_BuiltinResources;
    return s_BuiltinResources;
}

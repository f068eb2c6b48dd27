#pragma once
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedTypeReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"

// The value of one package input: up to four scalars or a texture.
struct SubstanceValue
{
    float scalar[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    PPtr<Texture2D> texture;

    DECLARE_SERIALIZED_RECORD(SubstanceValue)
};

// One choice of an enumerated input.
struct SubstanceEnumItem
{
    int32_t value = 0;
    std::string text;

    DECLARE_SERIALIZED_RECORD(SubstanceEnumItem)
};

// A named input of the package with its current value, range and the outputs it changes.
struct SubstanceInput
{
    std::string name;
    std::string group;
    int32_t type = 0;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    float minimum = 0.0F;
    float maximum = 0.0F;
    float step = 0.0F;
    uint32_t flags = 0;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;

    DECLARE_SERIALIZED_RECORD(SubstanceInput)
};

inline constexpr const char* kSubstanceArchiveReferenceTypeName = "PPtr<SubstanceArchive>";
inline constexpr const char* kProceduralTextureReferenceTypeName = "PPtr<ProceduralTexture>";

// A material whose textures a procedural package generates from named inputs.
// This player generates nothing: it keeps the package reference, the output size,
// the generated textures and the inputs, and draws like any material. The class
// has no registry entry; it is made in code only.
class ProceduralMaterial : public Corvid::Material
{
    CORVID_DECLARE_OBJECT_CLASS(ProceduralMaterial, Corvid::Material, 185)
    CORVID_DECLARE_TRANSFER()

    typedef NamedTypeReference<&kSubstanceArchiveReferenceTypeName> PackageReference;
    typedef NamedTypeReference<&kProceduralTextureReferenceTypeName> TextureReference;

    ProceduralMaterial(MemoryLabel label, CreationMode mode) : Corvid::Material(label, mode) {}

    // The package is never evaluated, so there is nothing to prepare off the main thread.
    void WakeUpOnLoadingThread() override {}

    // A new procedural material with this one's package, size, textures and inputs;
    // the caller copies the material part.
    ProceduralMaterial* Clone() const;

    const PackageReference& GetSubstancePackage() const { return m_SubstancePackage; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const std::vector<TextureReference>& GetTextures() const { return m_Textures; }
    const std::vector<SubstanceInput>& GetInputs() const { return m_Inputs; }
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }

private:
    PackageReference m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    std::vector<TextureReference> m_Textures;
    std::vector<SubstanceInput> m_Inputs;
    int32_t m_AnimationUpdateRate = 42;
    uint32_t m_Flags = 0;
};

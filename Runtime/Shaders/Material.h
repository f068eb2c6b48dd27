#pragma once
#include "External/hueform/FastPropertyName.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Shaders/CorvidPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LinkedList.h"

class ChannelAssigns;
class Texture;
namespace Hueform { class PropertySheet; }

namespace Corvid
{
// A shader with the property values to draw it with. The saved view holds the
// values as authored and stored; the runtime sheet is rebuilt from the shader's
// defaults and the saved view whenever it is needed after a load, a wake-up or a
// shader change, so values set only at run time for names the saved view lacks
// (and all matrices) do not survive a rebuild.
class Material : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Material, NamedObject, kClassIDMaterial)
    CORVID_DECLARE_TRANSFER()

    // Bit 31 of the stored queue marks a queue chosen for this material, kept on rebuild.
    enum : uint32_t { kCustomRenderQueueBit = 0x80000000u };

    Material(MemoryLabel label, CreationMode mode);
    ~Material() override;

    static void InitializeClass();
    static void CleanupClass();

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    size_t EstimateMemoryUsage() const override;

    // The referenced shader, else the default shader (whose runtime form is the error shader).
    Shader* ShaderOrErrorShader() const;
    // Null when none is referenced or it cannot be loaded.
    Shader* GetShader() const { return m_Shader.Resolve(); }
    void SetShader(Shader* shader);

    void BuildProperties();
    // The runtime sheet, built when absent.
    Hueform::PropertySheet& GetProperties();
    bool HasBuiltProperties() const { return m_Properties != nullptr; }
    // Drops the runtime sheet; the next use rebuilds it. Shutdown calls it for every material.
    void ReleaseSharedState();
    static void ReleaseAllSharedStates();

    // The pass's channel binding; null for a grab pass.
    const ChannelAssigns* ApplyPassState(int passIndex, int subShaderIndex);
    const ChannelAssigns* ApplyPassStateWithShader(int passIndex, Shader* shader, int subShaderIndex);
    int PassCountOfActiveSubShader() const;
    int GetRenderQueue();
    // The stored word, bit 31 included.
    int32_t GetRawRenderQueue() const { return m_RenderQueue; }
    void SetRawRenderQueue(int32_t queue) { m_RenderQueue = queue; }
    // Pass states are not recorded, so there is nothing to release but the dirty mark.
    void InvalidatePassCache() { m_PropertiesDirty = false; }
    bool ArePropertiesDirty() const { return m_PropertiesDirty; }
    void MarkPropertiesDirty() { m_PropertiesDirty = true; }

    bool HasProperty(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    // Component 0-3 of a colour or vector.
    void SetColorComponent(FastPropertyName name, int component, float value);
    // In gamma space; (0, 0, 0, 0) when absent.
    ColorRGBAf GetColor(FastPropertyName name);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& matrix);
    void SetTexture(FastPropertyName name, Texture* texture);
    // The saved texture of that name; null when the saved view has none.
    Texture* GetTexture(FastPropertyName name);
    // 0, 1 scale x, y; 2, 3 offset x, y.
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void SetTextureRotation(FastPropertyName name, float degrees);

    const CorvidPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    CorvidPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    InstanceID GetOwnerRenderer() const { return m_OwnerRenderer; }
    bool IsInShaderUsers() const { return m_ShaderUserLink.IsInList(); }

    // A material of the shader whose saved view lists every declared property with its default.
    static Material* NewForShader(Shader* shader, int objectFlags);
    // The renderer's own copy of source (the built-in diffuse material when null);
    // source itself when it already is that renderer's copy.
    static Material* CreateInstanceForRenderer(Material* source, const Object* renderer);

protected:
    // Resets and wakes a material made in code, as the registry does for objects it creates.
    static Material* FinishCreationByCode(Material* made);

private:
    void ReleaseProperties();
    void LinkToShader(Shader& shader);
    // The shader a draw applies: the linked one without a lookup, else as ShaderOrErrorShader.
    Shader* ShaderForDrawing() const;
    Hueform::PropertySheet& EnsureProperties();
    // Ensures the sheet and marks it dirty before a setter writes it.
    Hueform::PropertySheet& PropertiesForWriting();
    bool IsColorProperty(FastPropertyName name);

    PPtr<Shader> m_Shader;
    // The shader whose user list holds the link; valid only while the link is in a
    // list, since a dying shader detaches its users. Spares draws the registry lookup.
    Shader* m_LinkedShader = nullptr;
    Hueform::PropertySheet* m_Properties = nullptr;
    bool m_PropertiesDirty = false;
    int32_t m_RenderQueue = 2000;
    InstanceID m_OwnerRenderer = kInstanceIDNone;
    CorvidPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderUserLink;
};

// A material without a shader, made on first call and kept for the run: renderers
// whose material slot is empty draw with it (the default shader).
Material* DefaultRenderMaterial();
}

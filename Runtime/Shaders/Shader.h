#pragma once
#include <string>
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/LinkedList.h"

class ChannelAssigns;
class IntShader;
class Pass;
namespace Corvid { class Material; }
namespace Hueform { class PropertySheet; }

// A shader asset: its source text in the data files, parsed at wake-up into the
// runtime shader. Text that does not parse, or that nothing on this device can
// draw, gives the shared error form, which draws everything magenta.
class Shader : public TextAsset
{
    CORVID_DECLARE_OBJECT_CLASS(Shader, TextAsset, kClassIDShader)
    CORVID_DECLARE_TRANSFER()

    Shader(MemoryLabel label, CreationMode mode);
    ~Shader() override;

    void WakeUp(int mode) override;
    // Leaves the parse to the main thread.
    void WakeUpOnLoadingThread() override;
    // The name the text declares, empty before the first parse.
    const char* GetName() const override { return m_ShaderName.c_str(); }

    // Stores and parses the text; true when it did not give the error form.
    void SetScriptText(const std::string& text) override;
    using TextAsset::SetScriptText;
    const std::string& GetDeclaredName() const override { return m_ShaderName; }

    // Replaces the runtime shader by the parse of the text.
    void Parse(const char* text, size_t length);
    // Post-parses the runtime shader and finds the two shadow passes.
    void FindShadowPasses();
    void ParseAndFindShadowPasses();

    bool IsSupported() const;
    bool IsParsePending() const { return m_ParsePending; }
    // The parsed form, the error form, or null while the parse is pending.
    IntShader* GetRuntimeShader() const { return m_RuntimeShader; }
    Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }

    // A new sheet with the declared properties and their defaults, owned by the caller.
    Hueform::PropertySheet* MakeProperties() const;
    // The pass's channel binding, null for a grab pass.
    const ChannelAssigns* ApplyPass(int subShaderIndex, int passIndex, const Hueform::PropertySheet& properties) const;
    // The first subshader whose tag has that value, -1 when none.
    int FindSubShaderWithTag(int tagID, int valueID) const;
    // The tag's value in the first subshader that has it, -1 when none has it.
    int GetTagValue(int tagID) const;
    // Passes of the subshader; 0 when there is no such subshader.
    int GetPassCount(int subShaderIndex) const;
    void AddMaterialUser(ListNode<Corvid::Material>& userLink) { m_MaterialUsers.PushBack(userLink); }
    const List<Corvid::Material>& GetMaterialUsers() const { return m_MaterialUsers; }

    // The shader whose runtime shader is the error form; made on first call.
    static Shader* GetDefaultShader();
    // Null until the first shader is made and after DestroyErrorShader.
    static IntShader* GetErrorShader();
    // Every shader parses its text again; their materials first drop their pass caches.
    static void ReloadAllShaders();
    // At shutdown: the default shader and the error form go, then the shader runtime.
    static void DestroyErrorShader();

    // The materials module installs how a material drops its recorded pass states.
    typedef void InvalidatePassCacheFunction(Corvid::Material* material);
    static void SetInvalidatePassCacheFunction(InvalidatePassCacheFunction* function);

private:
    static void CreateErrorShader();
    void DeleteRuntimeShader();
    void MarkParsePending();

    IntShader* m_RuntimeShader;
    Pass* m_ShadowCasterPass;
    Pass* m_ShadowCollectorPass;
    List<Corvid::Material> m_MaterialUsers;
    std::string m_ShaderName;
    bool m_ParsePending;
};

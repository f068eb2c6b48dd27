/*
 * Turns the device state of one draw into what its shader program needs: built-in vectors, the
 * program itself, the state matrices and queued per-draw properties. BeforeDrawCall drives the
 * sequence. With no active program it reduces the state to a key and fetches the matching
 * fixed-function program; otherwise it applies the active one. The parameter set of that program
 * then tells SendStateMatrices and ApplyQueuedProperties which uniform locations to fill. GL sends
 * uniforms to the current program, so the program has to be applied before either of them runs.
 */
#include "Runtime/GfxDevice/opengles20/DrawPreparationGLES20.h"
#include <cmath>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kSourceFile[] = "Runtime/GfxDevice/opengles20/GfxDeviceGLES20";

enum
{
    kColorMaterialEmission = 1,
    kColorMaterialAmbientAndDiffuse = 2,
    kTexGenNone = 0,
    kTexGenSphereMap = 1,
    kTexGenObjectLinear = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5
};

// Positions of the state matrices in the built-in table.
enum
{
    kStateMVP = 0,
    kStateModelView = 1,
    kStateObject2World = 2,
    kStateProjection = 3,
    kStateWorld2Object = 4,
    kStateTransposeModelView = 5,
    kStateInvTransModelView = 6,
    // Unit n uses slot 7 + n. The normal matrix at 15 leaves room for eight units; more would run
    // into its slot.
    kStateTexture0 = 7,
    kStateNormalMatrix = 15
};

// Indices of the built-in vectors the draw fills, looked up once.
struct DrawVectors
{
    int emission, ambient, diffuse, specular, shininess;
    int fogColor, fogParams, alphaTestReference, ffColor, textureEnvColor0, scale;

    DrawVectors()
    {
        auto find = [](const char* name) {
            int index = 0;
            FindBuiltinVectorParam(name, &index);
            return index;
        };
        emission = find("_glesFrontMaterial.emission");
        ambient = find("_glesFrontMaterial.ambient");
        diffuse = find("_glesFrontMaterial.diffuse");
        specular = find("_glesFrontMaterial.specular");
        shininess = find("_glesFrontMaterial.shininess");
        fogColor = find("_glesFogColor");
        fogParams = find("_glesFogParams");
        alphaTestReference = find("_glesAlphaTestReference");
        ffColor = find("_glesFFColor");
        // Unit n's colour is written at this index plus n, so the table has to keep these colours
        // next to each other in order.
        textureEnvColor0 = find("_glesTextureEnvColor0");
        scale = find("corvid_Scale");
    }
};

const DrawVectors& GetDrawVectors()
{
    static const DrawVectors vectors;
    return vectors;
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// Elements are stored column by column, so column 1 starts at element 4. For a world matrix the
// result is the scale along that axis.
float ColumnLength(const Matrix4x4f& m, int column)
{
    const float* c = m.m_Data + column * 4;
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

void ClearTranslation(Matrix4x4f& m)
{
    m.m_Data[12] = m.m_Data[13] = m.m_Data[14] = 0.0F;
}

void UploadMatrix(const BuiltinMatrixParamBinding& binding, const Matrix4x4f& m)
{
    // ES 2.0 accepts only GL_FALSE for the transpose argument, which suits the column-by-column
    // storage.
    gGL.UniformMatrix4fv(binding.location, 1, GL_FALSE, m.m_Data);
}

// The texture matrix a unit's texgen mode needs; false for an unknown mode.
bool ComputeTextureMatrix(const TextureUnitStateGLES20& unit, const Matrix4x4f& world, const Matrix4x4f& worldView, Matrix4x4f& out)
{
    const Matrix4x4f& unitMatrix = unit.identityMatrix ? Matrix4x4f::identity : unit.textureMatrix;
    switch (unit.texGen)
    {
        case kTexGenNone:
        case kTexGenObjectLinear:
            out = unitMatrix;
            return true;
        case kTexGenEyeLinear:
            MultiplyMatrices4x4(unit.textureMatrix.m_Data, worldView.m_Data, out.m_Data);
            return true;
        case kTexGenSphereMap:
        {
            // Only column 0 is measured, so the scale is taken to be uniform. With length 2, k is
            // 0.25: an eye normal x of 2 becomes 0.5 and, with the offset of 0.5, texture
            // coordinate 1, while -2 becomes 0. A zero length gives k 0 instead of a division by
            // zero.
            const float length = ColumnLength(worldView, 0);
            const float k = length > 0.0F ? 0.5F / length : 0.0F;
            Matrix4x4f sphere = Matrix4x4f::identity;
            sphere.Get(0, 0) = k;
            sphere.Get(1, 1) = k;
            sphere.Get(2, 2) = 0.0F;
            sphere.Get(0, 3) = 0.5F;
            sphere.Get(1, 3) = 0.5F;
            Matrix4x4f view = worldView;
            ClearTranslation(view);
            Matrix4x4f scaled;
            // The order matters: world-view rotation first, then the mapping into 0 to 1, then the
            // unit's own matrix.
            MultiplyMatrices4x4(sphere.m_Data, view.m_Data, scaled.m_Data);
            MultiplyMatrices4x4(unit.textureMatrix.m_Data, scaled.m_Data, out.m_Data);
            return true;
        }
        case kTexGenCubeReflect:
        case kTexGenCubeNormal:
        {
            // Divides the object's scale out so that unit normals keep length 1, which reflect in
            // the generated vertex shader needs. A world scale of 2 gives a factor of 0.5. The
            // scale is measured on the world matrix, so this holds while the view adds no scale of
            // its own.
            const float length = ColumnLength(world, 0);
            const float inverse = length > 0.0F ? 1.0F / length : 0.0F;
            out = worldView;
            for (int i = 0; i < 12; ++i)
                out.m_Data[i] *= inverse;
            ClearTranslation(out);
            return true;
        }
        default:
            return false;
    }
}
} // namespace

// Reduces the state to the fields that shape the shader text; colours and matrices stay out
// because they travel as uniforms. The lighting fields keep their defaults while lighting is off,
// so light and colour material settings then cause no further keys.
FixedFunctionStateGLES20 BuildFixedFunctionKeyGLES20(const DeviceStateGLES20& state, int fogMode)
{
    FixedFunctionStateGLES20 key;
    if (state.lighting == 1)
    {
        key.lightingEnabled = true;
        key.specularEnabled = state.separateSpecular == 1;
        const int lightCount = std::max(0, std::min<int>(state.vertexLightCount, kMaxSupportedVertexLightsGLES));
        // Starts true, so lighting without any lights counts as directional and keeps a light
        // count of 0.
        bool directionalOnly = true;
        for (int i = 0; i < lightCount; ++i)
            directionalOnly &= state.lightType[i] == kLightDirectional;
        key.onlyDirectionalLights = directionalOnly;
        // Directional lights keep their exact count. With another type present the count rises to
        // a multiple of four, so 1 to 4 lights give 4 and nearby counts share a key.
        key.lightCount = int8_t(directionalOnly ? lightCount : (lightCount + 3) / 4 * 4);
        if (state.colorMaterial == kColorMaterialEmission)
            key.useVertexColorAsEmission = true;
        else if (state.colorMaterial == kColorMaterialAmbientAndDiffuse)
            key.useVertexColorAsAmbientAndDiffuse = true;
        else if (state.colorMaterial != 0)
            CORVID_ERROR_AT(kSourceFile, __LINE__, "Unsupported color material mode");
    }
    key.useUniformInsteadOfVertexColor = !state.vertexColorPresent;
    key.texUnitCount = state.textureCount;
    for (int i = 0; i < state.textureCount && i < kMaxSupportedTextureUnitsGLES; ++i)
    {
        const TextureUnitStateGLES20& unit = state.textures[i];
        key.texUnitCube[i] = unit.texDim == kTexDimCUBE;
        key.texUnitColorCombiner[i] = unit.colorCombiner;
        key.texUnitAlphaCombiner[i] = unit.alphaCombiner;
        key.texUnitGen[i] = unit.texGen;
    }
    key.fogMode = int8_t(fogMode > 0 ? fogMode : 0);
    const int alphaTest = state.alphaTest;
    // Unset, disabled and always-passing tests all become 0, so they share one key without a
    // discard.
    key.alphaTest = int8_t(alphaTest == -1 || alphaTest == kFuncDisabled || alphaTest == kFuncAlways ? 0 : alphaTest);
    return key;
}

// Prepares program and uniforms for the draw call that follows. The presence of vertex colours has
// to be set in the state beforehand, because it is part of the fixed-function key.
void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    const DrawVectors& vectors = GetDrawVectors();
    BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
    Matrix4x4f worldView;
    GetWorldViewMatrix(worldView);

    if (m_State.lighting == 1)
    {
        builtins.SetVectorParam(vectors.emission, ToVector(m_State.matEmissive));
        builtins.SetVectorParam(vectors.ambient, ToVector(m_State.matAmbient));
        builtins.SetVectorParam(vectors.diffuse, ToVector(m_State.matDiffuse));
        builtins.SetVectorParam(vectors.specular, ToVector(m_State.matSpecular));
        const float shininess = m_State.matShininess;
        builtins.SetVectorParam(vectors.shininess, Vector4f(shininess, shininess, shininess, shininess));
    }
    if (m_Fog.mode >= kFogLinear)
    {
        builtins.SetVectorParam(vectors.fogColor, ToVector(m_Fog.color));
        Vector4f fogParams;
        ComputeFogParams(m_Fog, &fogParams.x);
        builtins.SetVectorParam(vectors.fogParams, fogParams);
    }
    const float reference = m_State.alphaValue;
    builtins.SetVectorParam(vectors.alphaTestReference, Vector4f(reference, reference, reference, reference));

    ProgramParameterSet* params;
    if (m_ActiveProgram == nullptr)
    {
        // The vectors go in before the program is applied, so whatever that step reads from the
        // table belongs to this draw.
        builtins.SetVectorParam(vectors.ffColor, ToVector(m_State.color));
        for (int unit = 0; unit < m_State.textureCount; ++unit)
            builtins.SetVectorParam(vectors.textureEnvColor0 + unit, ToVector(m_State.textures[unit].color));
        FixedFunctionProgramGLES20& program = GetFixedFunctionProgram(BuildFixedFunctionKeyGLES20(m_State, m_Fog.mode));
        program.ApplyUniforms(m_ActiveProperties ? *m_ActiveProperties : *Hueform::GetGlobalProperties());
        params = &program.GetParams();
    }
    else
    {
        // The returned fog mode selects the parameter set, so the locations used below match what
        // was applied.
        const int fogMode = m_ActiveProgram->ApplyGpuProgram(m_ActiveProperties ? *m_ActiveProperties : *Hueform::GetGlobalProperties(), m_Fog);
        params = &m_ActiveProgram->GetParams(fogMode);
    }
    BuiltinMatrixParamBindings& bindings = params->GetBuiltinMatrixParams();
    SetBuiltinMatrixParamBindings(&bindings);
    SendStateMatrices(bindings, worldView);

    // Sent last, so a queued value replaces one already set for the same uniform. The
    // fixed-function path sends none of them.
    if (m_ActiveProgram != nullptr)
        ApplyQueuedProperties(*params);
    // Cleared on both paths, so a block affects one draw only.
    m_QueuedProperties.Clear();
}

// Uploads the state matrices the program has a location for. GL would ignore an upload to location
// -1, so the tests save the matrix work.
void GfxDeviceGLES20::SendStateMatrices(const BuiltinMatrixParamBindings& bindings, const Matrix4x4f& worldView)
{
    const BuiltinMatrixParamBinding* entries = bindings.entries;
    const float scaleW = GetBuiltinParamValues().GetVectorParam(GetDrawVectors().scale).w;
    const bool scaleNormals = m_State.normalization == 2;
    Matrix4x4f temp;
    if (entries[kStateMVP].location != -1)
    {
        MultiplyMatrices4x4(m_Projection.m_Data, worldView.m_Data, temp.m_Data);
        UploadMatrix(entries[kStateMVP], temp);
    }
    if (entries[kStateModelView].location != -1)
        UploadMatrix(entries[kStateModelView], worldView);
    if (entries[kStateProjection].location != -1)
        UploadMatrix(entries[kStateProjection], m_Projection);
    if (entries[kStateTransposeModelView].location != -1)
    {
        temp = worldView;
        Matrix4x4Transpose(temp);
        UploadMatrix(entries[kStateTransposeModelView], temp);
    }
    if (entries[kStateInvTransModelView].location != -1)
    {
        InvertMatrix4x4Affine(worldView, temp);
        Matrix4x4Transpose(temp);
        UploadMatrix(entries[kStateInvTransModelView], temp);
    }
    if (entries[kStateObject2World].location != -1)
        UploadMatrix(entries[kStateObject2World], m_World);
    if (entries[kStateWorld2Object].location != -1)
    {
        Matrix4x4f world = m_World;
        if (scaleNormals)
        {
            // Scales the three axis columns but leaves their w elements and the translation alone.
            // With scaleW 0.5, an x axis of (2, 0, 0) becomes (1, 0, 0) before the inversion.
            for (int i = 0; i < 12; ++i)
                world.m_Data[i] = i % 4 == 3 ? world.m_Data[i] : world.m_Data[i] * scaleW;
        }
        InvertMatrix4x4Affine(world, temp);
        UploadMatrix(entries[kStateWorld2Object], temp);
    }
    if (entries[kStateNormalMatrix].location != -1)
    {
        const float s = scaleNormals ? scaleW : 1.0F;
        const float* m = worldView.m_Data;
        // The upper 3x3 of world-view, packed by skipping the w elements and the translation.
        // Using it for normals in place of the inverse transpose holds for rotation with uniform
        // scale; s changes only their length.
        const float normal[9] = {m[0] * s, m[1] * s, m[2] * s, m[4] * s, m[5] * s, m[6] * s, m[8] * s, m[9] * s, m[10] * s};
        gGL.UniformMatrix3fv(entries[kStateNormalMatrix].location, 1, GL_FALSE, normal);
    }
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        const BuiltinMatrixParamBinding& binding = entries[kStateTexture0 + unit];
        if (binding.location == -1)
            continue;
        // A program may use more texture matrices than there are units set; identity passes those
        // coordinates through unchanged.
        if (unit >= m_State.textureCount)
        {
            UploadMatrix(binding, Matrix4x4f::identity);
            continue;
        }
        // An unknown mode is reported and leaves the uniform at its earlier value.
        if (ComputeTextureMatrix(m_State.textures[unit], m_World, worldView, temp))
            UploadMatrix(binding, temp);
        else
            ReportLogMessageString(FormatString("Unknown TexGen mode %d", m_State.textures[unit].texGen), 0, kSourceFile, __LINE__, kLogModeError, 0);
    }
}

void GfxDeviceGLES20::ApplyQueuedProperties(ProgramParameterSet& params)
{
    // The kind decides how many floats are read at the offset: up to 4 for a vector, 16 for a
    // matrix. Properties the program does not have are skipped.
    for (const RendererPropertyBlock::Record& record : m_QueuedProperties.records)
    {
        const float* value = m_QueuedProperties.values.data() + record.offset;
        if (record.kind == RendererPropertyBlock::kVector)
        {
            const ProgramParameterSet::ValueParameter* param = params.FindVectorParam(record.propertyIndex);
            if (!param)
                continue;
            // GL rejects a float vector upload whose size differs from the declared uniform, so
            // the call follows the uniform's width and not the record.
            switch (param->columns)
            {
                case 1: gGL.Uniform1fv(param->location, 1, value); break;
                case 2: gGL.Uniform2fv(param->location, 1, value); break;
                case 3: gGL.Uniform3fv(param->location, 1, value); break;
                default: gGL.Uniform4fv(param->location, 1, value); break;
            }
        }
        else if (record.kind == RendererPropertyBlock::kMatrix)
        {
            const ProgramParameterSet::ValueParameter* param = params.FindMatrixParam(record.propertyIndex);
            if (param)
                gGL.UniformMatrix4fv(param->location, 1, GL_FALSE, value);
        }
    }
}

void GfxDeviceGLES20::SetMaterialProperties(const RendererPropertyBlock& block)
{
    // Replaces the whole queue, so of two calls before a draw only the last one counts.
    m_QueuedProperties = block;
}

/*
 * Turns the engine's render states, textures, targets, lights and draws into OpenGL ES 2.0 calls.
 * m_State mirrors what GL was last told, and many setters skip calls that would change nothing, so
 * code that changes GL directly must update or invalidate the mirror. Fixed-function settings have
 * no GL call here: they are stored, or written to the built-in shader parameters. SetShaders and
 * SetTextureCombiners decide whether the next draws use a GLSL program or the fixed-function
 * emulation. The capabilities must be filled in before a device is made, and after a context loss
 * RecreateAfterContextLoss rebuilds what the device holds.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TextureStage.h"
#include "Platform/PlatformGLContext.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GpuProgramKinds.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StateObjectsGLES.h"
#include "Runtime/GfxDevice/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles20/GLES20Caps.h"
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/GLES2VBO.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/TextureFormatGLES20.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GfxDevice/opengles20/GfxDeviceGLES20";

// These tables are indexed by the engine's enum values, so their order must follow the enums. An
// entry left out at the end would compile and silently become 0, which is GL_ZERO here.
const GLenum kBlendFactorGL[kBlendModeCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                               GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// The last two operations come from an extension, which is why SetBlendState sends blend equations
// only when the capability for them is set.
const GLenum kBlendOpGL[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT};
const GLenum kCompareFuncGL[kFuncCount] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOpGL[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// Dimensions other than 2D and cube give 0, which the callers take as a sign to make no GL call
// for the target.
GLenum TextureTargetForDimension(int dimension)
{
    if (dimension == kTexDim2D)
        return GL_TEXTURE_2D;
    if (dimension == kTexDimCUBE)
        return GL_TEXTURE_CUBE_MAP;
    return 0;
}

void CopyMatrix(const float* from, Matrix4x4f& to)
{
    std::copy(from, from + 16, to.m_Data);
}

float Clamp01(float value)
{
    return std::min(std::max(value, 0.0F), 1.0F);
}
}

GfxDeviceGLES20::GfxDeviceGLES20()
{
    ConsolePrintf("Creating OpenGLES2.0 graphics device\n");
    // The function pointers must be loaded first: InvalidateState below already calls GL,
    // including the vertex array extension where it is present.
    LoadGLExtensionFunctions();
    ResetBaseState();
    InvalidateState();
    m_Renderer = kGfxRendererOpenGLES20;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
}

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    // Nothing keyed on this device's GL names may outlive it: the next device, maybe on
    // another context, would draw with names that are gone or stand for other objects.
    delete m_DynamicVBO;
    ClearFixedFunctionProgramCaches();
    if (m_State.renderTextureFramebuffer != 0)
    {
        const GLuint framebuffer = m_State.renderTextureFramebuffer;
        gGL.DeleteFramebuffers(1, &framebuffer);
    }
}

// Makes the device forget what it believes GL's state to be, so that later setters send their
// calls. It also puts a few things into a known state itself: the front face, the vertex arrays,
// the matrices and the fixed-function parameters.
void GfxDeviceGLES20::InvalidateState()
{
    m_Fog.mode = kFogUnknown;
    m_Fog.color = ColorRGBAf(-1.0F, -1.0F, -1.0F, -1.0F);
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0F;

    // The render-texture framebuffer stays: targets bound to it remain bound, and
    // forgetting it would leave one framebuffer behind per invalidation.
    const uint32_t renderTextureFramebuffer = m_State.renderTextureFramebuffer;
    m_State.Invalidate();
    m_ViewportScissor.Invalidate();
    m_State.renderTextureFramebuffer = renderTextureFramebuffer;
    // Clockwise is what ApplyFrontFace sends while the two backface flags are equal.
    gGL.FrontFace(GL_CW);
    DisableVertexAttribArrays();
    ResetTransformState();
    ResetBuiltinFixedFunctionVectors();

    // Forgetting the applied objects as well makes every set after a level
    // replacement send its GL calls again.
    m_CurrBlendState = nullptr;
    m_CurrDepthState = nullptr;
    m_CurrStencilState = nullptr;
    m_StencilRef = -1;
    m_CurrRasterState = nullptr;
}

// The matrices and the cached product are all identity, and the dirty bits make whatever is
// derived from them be worked out again.
void GfxDeviceGLES20::ResetTransformState()
{
    m_World = m_View = m_Projection = m_DeviceProjection = m_WorldView = Matrix4x4f::identity;
    m_MatrixDirty = kWorldDirty | kViewDirty | kProjectionDirty;
}

void GfxDeviceGLES20::ResetBuiltinFixedFunctionVectors()
{
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    const Vector4f one(1.0F, 1.0F, 1.0F, 1.0F);
    const Vector4f zero(0.0F, 0.0F, 0.0F, 0.0F);
    // The loop relies on the material parameters having consecutive indices from emission to
    // shininess, just as the texture colours below follow each other by unit.
    for (int index = kShaderVecFFMatEmission; index <= kShaderVecFFMatShininess; ++index)
        values.SetVectorParam(index, one);
    values.SetVectorParam(kShaderVecFFFogColor, zero);
    values.SetVectorParam(kShaderVecFFFogParams, zero);
    values.SetVectorParam(kShaderVecFFAlphaTestRef, zero);
    values.SetVectorParam(kShaderVecFFColor, one);
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
        values.SetVectorParam(kShaderVecFFTextureEnvColor0 + unit, zero);
}

// Clears the chosen buffers of the current target. GL applies the colour and depth write masks to
// clears too, so writing is switched on first, and the state objects that set those masks are
// forgotten.
void GfxDeviceGLES20::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    GLbitfield bits = 0;
    if ((flags & kGfxClearColor) != 0)
    {
        if (m_State.colorWriteMask != kColorWriteAll)
        {
            gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_State.colorWriteMask = kColorWriteAll;
            // Without this, setting the same blend state again would return early and the full
            // mask from the clear would stay. The depth state below is forgotten for the same
            // reason.
            m_CurrBlendState = nullptr;
        }
        gGL.ClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kGfxClearDepth) != 0)
    {
        gGL.DepthMask(GL_TRUE);
        m_State.depthWrite = GL_TRUE;
        m_CurrDepthState = nullptr;
        gGL.ClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & kGfxClearStencil) != 0)
    {
        gGL.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gGL.Clear(bits);
}

// A blend state keeps only its description, and SetBlendState translates it to GL values on use.
// Depth and stencil states are translated once, when they are created.
DeviceBlendState* GfxDeviceGLES20::CreateBlendState(const BlendStateDesc& desc)
{
    return m_State.blendStates.FindOrCreate(desc, [](const BlendStateDesc& source) {
        std::unique_ptr<DeviceBlendState> state(new DeviceBlendState());
        state->sourceState = source;
        return state;
    });
}

DeviceDepthState* GfxDeviceGLES20::CreateDepthState(const DepthStateDesc& desc)
{
    return m_State.depthStates.FindOrCreate(desc, [](const DepthStateDesc& source) { return MakeDepthStateGLES(source, kCompareFuncGL); });
}

DeviceStencilState* GfxDeviceGLES20::CreateStencilState(const StencilStateDesc& desc)
{
    return m_State.stencilStates.FindOrCreate(desc, [](const StencilStateDesc& source) { return MakeStencilStateGLES(source, kCompareFuncGL, kStencilOpGL); });
}

DeviceRasterState* GfxDeviceGLES20::CreateRasterState(const RasterStateDesc& desc)
{
    return m_State.rasterStates.FindOrCreate(desc, [](const RasterStateDesc& source) {
        std::unique_ptr<DeviceRasterState> state(new DeviceRasterState());
        state->sourceState = source;
        return state;
    });
}

// Applies only what differs from the mirror. The early return needs both the object and the alpha
// reference to be the same, as one blend state can be used with several references. A null state
// sends nothing but makes the next real one go through the comparisons.
void GfxDeviceGLES20::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_CurrBlendState && alphaRef == m_CurrAlphaRef)
        return;
    m_CurrBlendState = state;
    m_CurrAlphaRef = alphaRef;
    if (state == nullptr)
        return;
    const BlendStateDesc& desc = state->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum srcBlend = Translate(kBlendFactorGL, desc.srcBlend);
    const GLenum dstBlend = Translate(kBlendFactorGL, desc.dstBlend);
    const GLenum srcBlendAlpha = Translate(kBlendFactorGL, desc.srcBlendAlpha);
    const GLenum dstBlendAlpha = Translate(kBlendFactorGL, desc.dstBlendAlpha);
    const GLenum blendOp = Translate(kBlendOpGL, desc.blendOp);
    const GLenum blendOpAlpha = Translate(kBlendOpGL, desc.blendOpAlpha);
    // Factors one and zero for both colour and alpha just write the source, so blending can be
    // off.
    const bool blendingOn = !(srcBlend == GL_ONE && dstBlend == GL_ZERO && srcBlendAlpha == GL_ONE && dstBlendAlpha == GL_ZERO);

    int mask = int(desc.renderTargetWriteMask & kColorWriteAll);
    // Where the capability asks for it, a partial mask is widened to all channels while blending
    // into a target that needs a multisample resolve. For example, a mask of red, green and blue
    // then writes alpha too. A mask of 0 stays 0.
    if (caps.gles20.needsFullColorMaskWithBlending && mask != 0 && mask != kColorWriteAll && blendingOn
        && OnscreenNeedsMSAAResolve(m_State.renderTextureFramebuffer))
        mask = kColorWriteAll;
    if (mask != m_State.colorWriteMask)
    {
        gGL.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        m_State.colorWriteMask = mask;
    }

    // Factors and equations are sent only while blending is on. When it is off, the mirror keeps
    // the last ones sent, which are still what GL holds.
    if (blendingOn)
    {
        if (int(srcBlend) != m_State.srcBlend || int(dstBlend) != m_State.destBlend || int(srcBlendAlpha) != m_State.srcBlendAlpha
            || int(dstBlendAlpha) != m_State.destBlendAlpha)
        {
            gGL.BlendFuncSeparate(srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha);
            m_State.srcBlend = int(srcBlend);
            m_State.destBlend = int(dstBlend);
            m_State.srcBlendAlpha = int(srcBlendAlpha);
            m_State.destBlendAlpha = int(dstBlendAlpha);
        }
        if (caps.hasBlendMinMax && (int(blendOp) != m_State.blendOp || int(blendOpAlpha) != m_State.blendOpAlpha))
        {
            gGL.BlendEquationSeparate(blendOp, blendOpAlpha);
            m_State.blendOp = int(blendOp);
            m_State.blendOpAlpha = int(blendOpAlpha);
        }
        if (m_State.blending != 1)
        {
            gGL.Enable(GL_BLEND);
            m_State.blending = 1;
        }
    }
    else if (m_State.blending != 0)
    {
        gGL.Disable(GL_BLEND);
        m_State.blending = 0;
    }

    // ES 2.0 has no alpha test, so the function and reference are only stored. With the capability
    // set, a "greater" test with reference 0.005 is dropped, while one with 0.02 is kept.
    int alphaTest = desc.alphaTest;
    if (caps.gles20.disableNearZeroAlphaTest && alphaTest == kFuncGreater && alphaRef <= 0.01F)
        alphaTest = kFuncDisabled;
    m_State.alphaTest = alphaTest;
    m_State.alphaValue = alphaRef;
}

void GfxDeviceGLES20::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrDepthState)
        return;
    m_CurrDepthState = state;
    if (state == nullptr)
        return;
    // The cast relies on the state coming from CreateDepthState, which makes the GLES type with
    // the function already translated.
    const DeviceDepthStateGLES& depth = static_cast<const DeviceDepthStateGLES&>(*state);
    if (int(depth.depthFunc) != m_State.depthFunc)
    {
        if (depth.depthFunc == GL_NEVER)
            gGL.Disable(GL_DEPTH_TEST);
        else
        {
            gGL.DepthFunc(depth.depthFunc);
            gGL.Enable(GL_DEPTH_TEST);
        }
        m_State.depthFunc = int(depth.depthFunc);
    }
    // The write mask is compared with the mirror separately from the function, so two states that
    // differ only in writing cost a single DepthMask call.
    const int depthWrite = depth.sourceState.depthWrite ? GL_TRUE : GL_FALSE;
    if (depthWrite != m_State.depthWrite)
    {
        gGL.DepthMask(GLboolean(depthWrite));
        m_State.depthWrite = depthWrite;
    }
}

// The stencil values have no mirror of their own: unless both object and reference are unchanged,
// the whole state is sent. After a null state the next real one is therefore sent in full, even if
// its reference is the same.
void GfxDeviceGLES20::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_CurrStencilState && stencilRef == m_StencilRef)
        return;
    m_CurrStencilState = state;
    if (state == nullptr)
        return;
    const DeviceStencilStateGLES& stencil = static_cast<const DeviceStencilStateGLES&>(*state);
    const StencilStateDesc& desc = stencil.sourceState;
    if (desc.stencilEnable)
        gGL.Enable(GL_STENCIL_TEST);
    else
        gGL.Disable(GL_STENCIL_TEST);
    if (GetGraphicsCaps().hasTwoSidedStencil)
    {
        gGL.StencilFuncSeparate(GL_FRONT, stencil.stencilFuncFront, stencilRef, desc.readMask);
        // The three operations go in GL's order: stencil test fails, depth test fails, both pass.
        gGL.StencilOpSeparate(GL_FRONT, stencil.stencilOpsFront[0], stencil.stencilOpsFront[1], stencil.stencilOpsFront[2]);
        gGL.StencilFuncSeparate(GL_BACK, stencil.stencilFuncBack, stencilRef, desc.readMask);
        gGL.StencilOpSeparate(GL_BACK, stencil.stencilOpsBack[0], stencil.stencilOpsBack[1], stencil.stencilOpsBack[2]);
    }
    else
    {
        // Without two-sided stencil, the front settings serve both faces.
        gGL.StencilFunc(stencil.stencilFuncFront, stencilRef, desc.readMask);
        gGL.StencilOp(stencil.stencilOpsFront[0], stencil.stencilOpsFront[1], stencil.stencilOpsFront[2]);
    }
    gGL.StencilMask(desc.writeMask);
    m_StencilRef = stencilRef;
}

// Has no early return for an unchanged object; culling and depth bias are each compared with the
// mirror instead.
void GfxDeviceGLES20::SetRasterState(const DeviceRasterState* state)
{
    m_CurrRasterState = state;
    if (state == nullptr)
        return;
    const RasterStateDesc& desc = state->sourceState;
    if (desc.cullMode != m_State.culling)
    {
        switch (desc.cullMode)
        {
            case kCullFront:
                gGL.CullFace(GL_FRONT);
                gGL.Enable(GL_CULL_FACE);
                break;
            case kCullBack:
                gGL.CullFace(GL_BACK);
                gGL.Enable(GL_CULL_FACE);
                break;
            default:
                gGL.Disable(GL_CULL_FACE);
                break;
        }
        m_State.culling = desc.cullMode;
    }
    if (desc.slopeScaledDepthBias != m_State.offsetFactor || desc.depthBias != m_State.offsetUnits)
    {
        gGL.PolygonOffset(desc.slopeScaledDepthBias, desc.depthBias);
        // The offset is enabled when either value is not zero. Going back to 0 and 0 also disables
        // it, so later states without bias draw unshifted.
        if (desc.slopeScaledDepthBias != 0.0F || desc.depthBias != 0.0F)
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        m_State.offsetFactor = desc.slopeScaledDepthBias;
        m_State.offsetUnits = desc.depthBias;
    }
}

void GfxDeviceGLES20::ApplyFrontFace()
{
    // The two flags cancel each other out: with none or both set, clockwise faces are the front,
    // and with just one set the counter-clockwise ones are.
    gGL.FrontFace(m_State.appBackfaceMode == m_State.userBackfaceMode ? GL_CW : GL_CCW);
}

void GfxDeviceGLES20::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackfaceMode == enable)
        return;
    m_State.userBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES20::SetNormalizationBackface(int mode, bool backface)
{
    m_State.normalization = mode;
    if (m_State.appBackfaceMode == backface)
        return;
    m_State.appBackfaceMode = backface;
    ApplyFrontFace();
}

void GfxDeviceGLES20::SetWorldMatrix(const float matrix[16])
{
    CopyMatrix(matrix, m_World);
    m_MatrixDirty |= kWorldDirty;
}

// Also resets the world matrix to identity, so the view must be set before the world matrix of an
// object; the other order loses the world matrix.
void GfxDeviceGLES20::SetViewMatrix(const float matrix[16])
{
    CopyMatrix(matrix, m_View);
    m_MatrixDirty |= kViewDirty;
    SetWorldMatrix(Matrix4x4f::identity.m_Data);
}

void GfxDeviceGLES20::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    m_MatrixDirty |= kProjectionDirty;
}

void GfxDeviceGLES20::GetWorldViewMatrix(Matrix4x4f& out) const
{
    // The product is worked out only when asked for, and is kept until the world or view matrix
    // changes. The projection bit is left set, as this product does not depend on it.
    if ((m_MatrixDirty & (kWorldDirty | kViewDirty)) != 0)
    {
        MultiplyMatrices4x4(m_View.m_Data, m_World.m_Data, m_WorldView.m_Data);
        m_MatrixDirty &= ~uint32_t(kWorldDirty | kViewDirty);
    }
    out = m_WorldView;
}

void GfxDeviceGLES20::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    m_State.lighting = on ? 1 : 0;
    m_State.separateSpecular = separateSpecular ? 1 : 0;
    m_State.colorMaterial = colorMaterial;
}

void GfxDeviceGLES20::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    m_State.matAmbient = ColorRGBAf(ambient[0], ambient[1], ambient[2], 1.0F);
    m_State.matDiffuse = ColorRGBAf(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    m_State.matSpecular = ColorRGBAf(specular[0], specular[1], specular[2], 1.0F);
    m_State.matEmissive = ColorRGBAf(emissive[0], emissive[1], emissive[2], 1.0F);
    // Shininess comes in from 0 to 1 and is stored from 0 to 128: 0.5 becomes 64, and 2 is clamped
    // and becomes 128.
    m_State.matShininess = Clamp01(shininess) * 128.0F;
}

void GfxDeviceGLES20::SetColor(const float color[4])
{
    m_State.color = ColorRGBAf(color[0], color[1], color[2], color[3]);
    // The colour is also made the current immediate-mode colour, so vertices added after this call
    // take it.
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES20::ImmediateColor(float r, float g, float b, float a)
{
    m_Immediate.SetColor(r, g, b, a);
}

// Texture binds and parameters act on GL's active unit, so each change of unit has to go through
// here to keep the mirror right.
void GfxDeviceGLES20::ActivateTextureUnit(int unit)
{
    if (unit == m_State.activeTextureUnit)
        return;
    gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    m_State.activeTextureUnit = unit;
}

// Gathers the units' needs into one bit per unit, so that the queries for any unit need a single
// test. Unit 2 has bit 4. It must be called whenever needsPosition or needsNormal of a unit
// changes.
void GfxDeviceGLES20::UpdateTexGenMasks(int unit)
{
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES20& state = m_State.textures[unit];
    m_State.positionTexGen = state.needsPosition ? (m_State.positionTexGen | bit) : (m_State.positionTexGen & ~bit);
    m_State.normalTexGen = state.needsNormal ? (m_State.normalTexGen | bit) : (m_State.normalTexGen & ~bit);
}

TextureCombinersHandle* GfxDeviceGLES20::CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular)
{
    // Position, normal and colour come first, then one texture coordinate per stage.
    if (count + 3 >= GetGraphicsCaps().gles20.maxVertexAttribs)
        return nullptr;
    // The base class does the real work. A null result from the check above is harmless to pass
    // on, as SetTextureCombiners ignores a null handle.
    return GfxDevice::CreateTextureCombiners(count, stages, props, hasVertexColorOrLighting, usesAddSpecular);
}

// Sets up the texture units for a fixed-function pass, one per stage, up to the smaller of the
// hardware's and the device's limit. Stages past that limit are left out.
void GfxDeviceGLES20::SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props)
{
    if (combiners == nullptr || props == nullptr)
        return;
    const int maxUnits = std::min<int>(GetGraphicsCaps().maxTexUnits, kMaxSupportedTextureUnitsGLES);
    const int count = std::min(combiners->count, maxUnits);
    for (int unit = 0; unit < count; ++unit)
    {
        const TextureStage& stage = combiners->stages[unit];
        FastPropertyName name;
        name.index = stage.textureProperty;
        // If the properties give no texture environment, the unit keeps the texture it had, and
        // only its colour and combiners change below.
        if (TexEnv* env = props->GetTexEnvForBinding(name, stage.matrixProperty))
        {
            TextureUnitState unitState;
            PrepareTextureUnitState(*env, stage.textureProperty, props, unitState);
            ApplyTextureUnitState(unit, unitState);
        }
        TextureUnitStateGLES20& state = m_State.textures[unit];
        const Vector4f color = stage.constantColor.Resolve(*props);
        state.color = ColorRGBAf(color.x, color.y, color.z, color.w);
        state.colorCombiner = stage.colorCombiner;
        state.alphaCombiner = stage.alphaCombiner;
    }
    // Units past the last stage must no longer ask for position or normal. With 2 stages the mask
    // is 3, which keeps units 0 and 1.
    const uint32_t activeBits = (1u << count) - 1u;
    m_State.positionTexGen &= activeBits;
    m_State.normalTexGen &= activeBits;
    // SetTexture only ever raises the count, so it is brought down to the number of stages here,
    // after the loop.
    m_State.textureCount = count;
    // The next draws are the fixed-function emulation's.
    m_ActiveProgram = nullptr;
    ActivateTextureUnit(0);
}

void GfxDeviceGLES20::SetTexture(int unit, int textureID, int dimension)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    // The unit is made active before the early return, because callers such as SetTextureParams go
    // on to change the texture bound to it.
    ActivateTextureUnit(unit);
    TextureUnitStateGLES20& state = m_State.textures[unit];
    // The remembered name counts only for units in use. A unit past the count is bound again even
    // if its name matches.
    if (unit < m_State.textureCount && state.texID == textureID)
        return;
    if (const GLenum target = TextureTargetForDimension(dimension))
        gGL.BindTexture(target, GLuint(textureID));
    m_State.textureCount = std::max(m_State.textureCount, unit + 1);
    state.texID = textureID;
    state.texDim = dimension;
    // A unit without a texture-generation mode gets the disabled one, while a mode set earlier by
    // SetTextureTransform stays.
    if (state.texGen == -1)
        state.texGen = kTexGenDisabled;
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES20::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap)
{
    // GL sets parameters on the bound texture, so it is bound to unit 0 first and stays there
    // afterwards.
    SetTexture(0, textureID, dimension);
    const GLenum target = TextureTargetForDimension(dimension);
    if (target == 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter)
        gGL.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    const GLenum wrapGL = Translate(kWrapModeGLES, wrap);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapGL));
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapGL));
    // Without mipmaps the minifying filter must be a plain one. A mipmapping filter would make
    // such a texture incomplete, and ES 2.0 samples incomplete textures as black.
    GLenum magFilter;
    GLenum minFilter;
    if (filter == kTexFilterTrilinear && !hasMipMap)
        magFilter = minFilter = GL_LINEAR;
    else
    {
        magFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
        minFilter = hasMipMap ? Translate(kMipFilterGLES, filter) : magFilter;
    }
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
}

void GfxDeviceGLES20::SetTextureBias(int unit, float bias)
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    // ES 2.0 has no per-unit bias to send; the programs would read it.
    if (m_State.textures[unit].bias != bias)
        m_State.textures[unit].bias = bias;
}

void GfxDeviceGLES20::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kMaxSupportedTextureUnitsGLES)
        return;
    TextureUnitStateGLES20& state = m_State.textures[unit];
    // Object and eye-linear coordinates are computed from the position; the sphere and cube modes
    // need the normal. The draw code asks for these so that the mesh supplies the attributes.
    state.needsPosition = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.needsNormal = texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal;
    state.texGen = texGen;
    if (identity || matrix == nullptr)
        state.textureMatrix = Matrix4x4f::identity;
    else
        CopyMatrix(matrix, state.textureMatrix);
    state.identityMatrix = identity;
    UpdateTexGenMasks(unit);
}

// Generated coordinates belong to the fixed-function emulation, so nothing is required while a
// shader is active or for units beyond those in use.
bool GfxDeviceGLES20::IsPositionRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= m_State.textureCount || IsShaderActive())
        return false;
    return m_State.textures[unit].needsPosition;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= m_State.textureCount || IsShaderActive())
        return false;
    return m_State.textures[unit].needsNormal;
}

bool GfxDeviceGLES20::IsPositionRequiredForAnyTexGen() const
{
    return m_State.positionTexGen != 0 && !IsShaderActive();
}

bool GfxDeviceGLES20::IsNormalRequiredForAnyTexGen() const
{
    return m_State.normalTexGen != 0 && !IsShaderActive();
}

void GfxDeviceGLES20::DeleteTexture(int textureID)
{
    const GLuint name = GLuint(textureID);
    gGL.DeleteTextures(1, &name);
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        if (m_State.textures[unit].texID != textureID)
            continue;
        // GL may hand out the deleted name again. A unit that still remembered it would take the
        // new texture for the bound one and skip the bind.
        m_State.textures[unit].Invalidate();
        UpdateTexGenMasks(unit);
    }
}

// The upload is done by code shared between the GLES devices, given this device's format table.
// The data size, upload flags, usage mode and colour space have no effect here.
void GfxDeviceGLES20::UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace)
{
    UploadTexture2DGLES(*this, GetGLES2TextureFormats(), textureID, dimension, data, width, height, format, mipCount, skipMipLevels);
}

void GfxDeviceGLES20::UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace)
{
    UploadTextureSubData2DGLES(*this, GetGLES2TextureFormats(), textureID, data, mipLevel, x, y, width, height, format);
}

void GfxDeviceGLES20::UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    UploadTextureCubeGLES(*this, GetGLES2TextureFormats(), textureID, data, faceDataSize, size, format, mipCount);
}

// One framebuffer object, made on first use, serves all render textures. Without render-to-texture
// support the result is 0, the name of the default framebuffer.
GLuint GfxDeviceGLES20::GetRenderTextureFramebuffer()
{
    if (m_State.renderTextureFramebuffer == 0 && GetGraphicsCaps().hasRenderToTexture)
    {
        GLuint framebuffer = 0;
        gGL.GenFramebuffers(1, &framebuffer);
        m_State.renderTextureFramebuffer = framebuffer;
    }
    return m_State.renderTextureFramebuffer;
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags)
{
    GetRenderTextureFramebuffer();
    return m_RenderTargets.CreateColorSurface(*this, textureID, width, height, flags, format);
}

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags)
{
    GetRenderTextureFramebuffer();
    return m_RenderTargets.CreateDepthSurface(*this, textureID, width, height, depthFormat);
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    m_RenderTargets.DestroySurface(*this, surface, GetRenderTextureFramebuffer());
    // The mirror is dropped after the destruction, so the following setters send their calls
    // instead of relying on values from before it.
    InvalidateState();
}

// Uses only the first colour surface, and a count of 0 or a null array means none. The render
// target object does the switch.
void GfxDeviceGLES20::SetRenderTarget(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int cubeFace)
{
    GLES2RenderSurface* color = colorCount > 0 && colorSurfaces != nullptr ? static_cast<GLES2RenderSurface*>(colorSurfaces[0]) : nullptr;
    if (m_RenderTargets.SetTarget(*this, color, static_cast<GLES2RenderSurface*>(depthSurface), cubeFace, GetRenderTextureFramebuffer()))
        m_CurrBlendState = nullptr;
}

void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    m_RenderTargets.Grab(*this, static_cast<GLES2RenderSurface*>(color), static_cast<GLES2RenderSurface*>(depth), x, y, width, height,
        GetRenderTextureFramebuffer());
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    return ReadbackImageGLES(GetGLES2TextureFormats(), image, left, bottom, width, height, destX, destY);
}

int GfxDeviceGLES20::GetDefaultRTFormat() const
{
    const int format = m_RenderTargets.GetCurrentRenderTextureFormat();
    // The current target's format is used only if it is in range and supported; otherwise the
    // answer is format 0.
    return format >= 0 && format < kRTFormatCount && GetGraphicsCaps().supportsRenderTextureFormat[format] ? format : 0;
}

void GfxDeviceGLES20::UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags)
{
    ReportLogMessage("3D textures are not supported by OpenGLES!", 0, kSourceFile, __LINE__, kLogModeError, 0);
}

// Writes one vertex light to the shader parameters. The positions are transformed with the view
// matrix of this moment, so the view must be set before the lights. Light numbers out of range are
// ignored.
void GfxDeviceGLES20::SetLight(int light, const DeviceLightRecord& data)
{
    if (light < 0 || light >= kMaxSupportedVertexLightsGLES)
        return;
    m_State.lightType[light] = data.type;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    // Lights are given in world space; the programs light in view space.
    Vector4f position;
    if (data.type == kLightDirectional)
    {
        // A direction is transformed without the view's translation, then turned round to point
        // towards the light. Its w is 0, while lights with a position get 1.
        const Vector3f direction = m_View.MultiplyVector3(Vector3f(data.position.x, data.position.y, data.position.z));
        position = Vector4f(-direction.x, -direction.y, -direction.z, 0.0F);
    }
    else
    {
        const Vector3f point = m_View.MultiplyPoint3(Vector3f(data.position.x, data.position.y, data.position.z));
        position = Vector4f(point.x, point.y, point.z, 1.0F);
    }
    values.SetVectorParam(kShaderVecLightPosition0 + light, position);

    Vector4f spotDirection(0.0F, 0.0F, 1.0F, 0.0F);
    // These values serve lights without a spot angle: no cosine lies below -1, so the cone leaves
    // no direction out.
    Vector4f attenuation(-1.0F, 1.0F, data.quadAtten, 0.0F);
    if (data.spotAngle > 0.0F)
    {
        const Vector3f direction = m_View.MultiplyVector3(Vector3f(data.spotDirection.x, data.spotDirection.y, data.spotDirection.z));
        spotDirection = Vector4f(-direction.x, -direction.y, -direction.z, 0.0F);
        const float radians = data.spotAngle / 360.0F * 2.0F * 3.1415927F;
        const float cosHalf = std::cos(radians * 0.5F);
        const float cosQuarter = std::cos(radians * 0.25F);
        const float difference = cosQuarter - cosHalf;
        // With c the cosine of the angle to the axis, (c - x) * y runs from 0 at half the spot
        // angle to 1 at a quarter of it. A 60 degree spot has cosines of about 0.866 and 0.966,
        // which gives x = 0.866 and y of about 10. Very small angles can make the cosines equal,
        // and y is then 1 instead of a division by zero.
        attenuation = Vector4f(cosHalf, difference != 0.0F ? 1.0F / difference : 1.0F, data.quadAtten, 0.0F);
    }
    values.SetVectorParam(kShaderVecLightSpotDirection0 + light, spotDirection);
    values.SetVectorParam(kShaderVecLightAtten0 + light, attenuation);
    values.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(data.color.r, data.color.g, data.color.b, data.color.a));
}

// The argument is the number of lights kept: 2 keeps lights 0 and 1 and resets the ones after
// them. It is clamped to between 0 and the supported maximum.
void GfxDeviceGLES20::DisableLights(int startLight)
{
    const int count = std::max(0, std::min(startLight, GetGraphicsCaps().maxLights));
    m_State.vertexLightCount = count;
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    for (int light = std::min(count, int(kMaxSupportedVertexLightsGLES)); light < kMaxSupportedVertexLightsGLES; ++light)
    {
        // A black colour makes the light add nothing, and the position becomes a direction of
        // length 1 rather than a zero vector, which could not be normalized.
        values.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
        values.SetVectorParam(kShaderVecLightPosition0 + light, Vector4f(0.0F, 0.0F, 1.0F, 0.0F));
    }
}

void GfxDeviceGLES20::SetAmbient(const float ambient[4])
{
    m_State.ambient = ColorRGBAf(ambient[0], ambient[1], ambient[2], ambient[3]);
    GetBuiltinParamValues().SetVectorParam(kShaderVecLightModelAmbient, Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
}

void GfxDeviceGLES20::EnableFog(const FogParams& fog)
{
    m_Fog = fog;
}

void GfxDeviceGLES20::DisableFog()
{
    if (m_Fog.mode != kFogDisabled)
    {
        m_Fog.mode = kFogDisabled;
        m_Fog.density = 0.0F;
    }
}

void GfxDeviceGLES20::PresentFrame()
{
    PresentSurface();
}

void GfxDeviceGLES20::FinishRendering()
{
    gGL.Finish();
}

bool GfxDeviceGLES20::ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    // The caller's memory must hold 4 bytes per pixel, so 1024 bytes for a 16 by 16 area. GL
    // delivers the bottom row first.
    gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

// Rebuilds the device's GL objects on a new context. The order matters: first the old names and
// the mirror are forgotten, then buffers are made again, and the engine's textures, shaders and
// render textures are reloaded last.
void GfxDeviceGLES20::RecreateAfterContextLoss()
{
    // Every name the device holds died with the old context and may already stand for
    // another object of the new one: nothing old is deleted, everything is made again.
    // The state copy is of the old context too, and would skip the binds the uploads need.
    m_State.renderTextureFramebuffer = 0;
    InvalidateState();
    m_RenderTargets.ForgetAfterContextLoss();
    ForgetFixedFunctionProgramCaches();
    m_State.CreateQuadIndexBuffer();
    LinkedListElement& list = GetVBOList();
    // CreateVBO puts each mesh buffer into this list, which is how they can all be reached here.
    for (LinkedListElement* element = list.GetNext(); element != &list; element = element->GetNext())
        static_cast<VBO*>(element)->Recreate();
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->Recreate();
    ReloadGraphicsResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    // Making and reloading the objects has bound buffers and textures, so rendering starts again
    // from a freshly invalidated state.
    InvalidateState();
}

GpuProgram* GfxDeviceGLES20::CreateGpuProgram(CompiledPassProgram* owner, const std::string& source, ShaderErrors& errors)
{
    return ::CreateGpuProgram(owner, source, errors);
}

void GfxDeviceGLES20::SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram*, const Hueform::PropertySheet* props)
{
    // One GLSL program holds both stages; other kinds leave the emulation in charge.
    GpuProgram* program = vertexProgram ? vertexProgram->program : nullptr;
    m_ActiveProgram = program && program->GetKind() == kGpuProgramKindGLSLES20 ? static_cast<GlslGpuProgramGLES20*>(program) : nullptr;
    // The property sheet is kept by pointer and not copied, so it must outlive the draws made with
    // it.
    m_ActiveProperties = props;
}

void GfxDeviceGLES20::DestroySubProgram(CompiledPassProgram* program)
{
    // The next draw must not use a program that is gone.
    if (program && m_ActiveProgram && program->program == m_ActiveProgram)
        m_ActiveProgram = nullptr;
    // The base class call comes last, because the comparison above still reads the program that it
    // may destroy.
    GfxDevice::DestroySubProgram(program);
}

void GfxDeviceGLES20::UseGLProgram(GLuint program)
{
    if (int32_t(program) == m_State.activeGLProgram)
        return;
    gGL.UseProgram(program);
    m_State.activeGLProgram = int32_t(program);
}

// Returns to the default vertex array state with the arrays off. Attribute 0 is the position, 1
// the colour, 2 the normal, and texture coordinates start at 3.
void GfxDeviceGLES20::DisableVertexAttribArrays()
{
    if (GetGraphicsCaps().gles20.hasVertexArrayObject && gGLExt.BindVertexArrayOES != nullptr)
        gGLExt.BindVertexArrayOES(0);
    m_EnabledVertexAttribs = 0;
    const int maxAttribs = GetGraphicsCaps().gles20.maxVertexAttribs;
    gGL.DisableVertexAttribArray(0);
    gGL.DisableVertexAttribArray(1);
    gGL.DisableVertexAttribArray(2);
    // Both limits apply: with 8 attributes and 8 texture units, only attributes 3 to 7 are
    // touched, as higher numbers would raise a GL error.
    for (int unit = 0; unit < GetGraphicsCaps().maxTexUnits && 3 + unit < maxAttribs; ++unit)
        gGL.DisableVertexAttribArray(GLuint(3 + unit));
}

VBO* GfxDeviceGLES20::CreateVBO()
{
    GLES2VBO* vbo = new GLES2VBO(*this);
    // The list lets RecreateAfterContextLoss find the buffer again after its GL names are lost.
    InsertListNode(GetVBOList(), *vbo);
    return vbo;
}

void GfxDeviceGLES20::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

DynamicVBO* GfxDeviceGLES20::GetDynamicVBO()
{
    return &GetDynamicGLES2VBO();
}

// Made on first use and then shared by immediate-mode drawing and by meshes drawn with custom
// indices. The device owns it and deletes it in its destructor.
DynamicGLES2VBO& GfxDeviceGLES20::GetDynamicGLES2VBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new DynamicGLES2VBO(*this);
    return *m_DynamicVBO;
}

void GfxDeviceGLES20::ImmediateBegin(int primitive)
{
    m_Immediate.Begin(GfxPrimitiveType(primitive));
}

void GfxDeviceGLES20::ImmediateNormal(float x, float y, float z)
{
    m_Immediate.SetNormal(x, y, z);
}

void GfxDeviceGLES20::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Immediate.SetTexCoord(unit, x, y, z))
        ReportLogMessage("Invalid unit for texcoord", 0, kSourceFile, __LINE__, kLogModeError, 0);
}

void GfxDeviceGLES20::ImmediateTexCoordAll(float x, float y, float z)
{
    m_Immediate.SetTexCoordUnits(GetGraphicsCaps().maxTexCoords, x, y, z);
}

// Adds one vertex with the current normal, colour and texture coordinates. When the store is full,
// the vertices so far are drawn and the same primitive is begun again, which the caller doesn't
// notice.
void GfxDeviceGLES20::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate.NeedsFlush())
    {
        const GfxPrimitiveType primitive = m_Immediate.GetPrimitive();
        // A strip goes on from its last two vertices, so no triangle is lost at the
        // cut; the cut falls on an even count, which keeps the winding.
        ImmediateVertexGLES20 tail[2];
        if (primitive == kPrimitiveTriangleStripDeprecated)
            m_Immediate.CopyStripTail(tail);
        ImmediateEnd();
        ImmediateBegin(primitive);
        if (primitive == kPrimitiveTriangleStripDeprecated)
        {
            m_Immediate.AddVertexRecord(tail[0]);
            m_Immediate.AddVertexRecord(tail[1]);
        }
    }
    m_Immediate.AddVertex(x, y, z);
}

// Draws the collected vertices in one call: they are copied to the dynamic buffer, the attributes
// are pointed at them, and the arrays are switched off again. With no vertices it does nothing.
void GfxDeviceGLES20::ImmediateEnd()
{
    const dynamic_array<ImmediateVertexGLES20>& vertices = m_Immediate.GetVertices();
    if (vertices.empty())
        return;
    // This also unbinds any vertex array object, so the pointers set below go to the default state
    // and arrays left enabled by earlier draws are not read.
    DisableVertexAttribArrays();
    const int count = int(vertices.size());
    const int32_t bytes = count * int32_t(sizeof(ImmediateVertexGLES20));
    DynamicGLES2VBO& dynamic = GetDynamicGLES2VBO();
    void* destination = dynamic.BeginDynamicWrite(GL_ARRAY_BUFFER, bytes);
    if (destination == nullptr)
    {
        // The vertices are dropped when there is no memory for them; otherwise they would be drawn
        // along with the next primitive.
        m_Immediate.Clear();
        return;
    }
    memcpy(destination, vertices.data(), size_t(bytes));
    const GLuint buffer = dynamic.EndDynamicWrite(bytes);
    const GfxPrimitiveType primitive = m_Immediate.GetPrimitive();
    // Without a GL buffer the vertices stay in the dynamic buffer's client memory.
    const uintptr_t base = buffer != 0 ? 0 : reinterpret_cast<uintptr_t>(destination);
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffer);
    // ES 2.0 has no quads, so they are drawn as triangles through a shared index buffer. The other
    // primitives draw without indices.
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, primitive == kPrimitiveQuads ? m_State.quadIndexBuffer : 0);

    const GLsizei stride = GLsizei(sizeof(ImmediateVertexGLES20));
    const auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    gGL.EnableVertexAttribArray(0);
    gGL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImmediateVertexGLES20, position)));
    gGL.EnableVertexAttribArray(2);
    gGL.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ImmediateVertexGLES20, normal)));
    gGL.EnableVertexAttribArray(1);
    // The colour is stored as four bytes and normalized, so 255 reaches the shader as 1.0.
    gGL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(ImmediateVertexGLES20, color)));
    const int maxAttribs = GetGraphicsCaps().gles20.maxVertexAttribs;
    // Three limits apply: the texture units, the coordinates stored per vertex, and the attribute
    // numbers GL has left after the first three.
    for (int unit = 0; unit < GetGraphicsCaps().maxTexUnits && unit < kImmediateTexCoordUnits && 3 + unit < maxAttribs; ++unit)
    {
        gGL.EnableVertexAttribArray(GLuint(3 + unit));
        gGL.VertexAttribPointer(GLuint(3 + unit), 3, GL_FLOAT, GL_FALSE, stride,
            at(offsetof(ImmediateVertexGLES20, texCoords) + sizeof(Vector3f) * size_t(unit)));
    }
    SetVertexColorPresent(true);
    // Comes after the vertex colour flag is set and right before the draw, the same order that
    // mesh draws keep.
    BeforeDrawCall(true);

    int primitives = 0;
    switch (primitive)
    {
        case kPrimitiveTriangles:
            gGL.DrawArrays(GL_TRIANGLES, 0, count);
            primitives = count / 3;
            break;
        case kPrimitiveTriangleStripDeprecated:
            gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, count);
            primitives = std::max(count - 2, 0);
            break;
        case kPrimitiveQuads:
            // Each quad's 4 vertices take 6 indices: 8 vertices give 12 indices and 4 triangles.
            gGL.DrawElements(GL_TRIANGLES, count / 2 * 3, GL_UNSIGNED_SHORT, nullptr);
            primitives = count / 2;
            break;
        case kPrimitiveLines:
            gGL.DrawArrays(GL_LINES, 0, count);
            primitives = count / 2;
            break;
    }
    // Immediate draws are not timed, so the draw time is given as 0. For lines the primitive count
    // is the number of lines.
    AddDrawCallStats(GetFrameStats(), primitives, count, 0, primitives);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The attributes still point into the dynamic buffer or client memory, which the next write
    // may replace, so no later draw may find them enabled.
    DisableVertexAttribArrays();
    m_Immediate.Clear();
}

GfxDevice* CreateGLES20Device()
{
    // The capabilities come first, because the constructor already reads them, for instance the
    // attribute limit when it switches the arrays off. The caller owns the returned device.
    InitGLES20Caps(GetGraphicsCaps());
    return new GfxDeviceGLES20();
}

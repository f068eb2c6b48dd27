/*
 * Drives the fixed-function ES 1.1 pipeline for the engine and sends GL calls mostly where a
 * cached value differs from the wanted one. State setters compare with m_State and the last
 * applied objects; code that changes GL behind them has to drop those caches, as Clear,
 * SetRenderTarget and InvalidateState do. Texture transforms are just stored when set and reach GL
 * in BeforeDrawCall, because generated coordinates depend on the world and view matrices at the
 * draw. Immediate-mode vertices are collected in CPU memory and drawn in ImmediateEnd. Between
 * calls the matrix mode stays on the model-view, which the world and view setters rely on.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TexEnv.h"
#include "External/hueform/TextureStage.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StateObjectsGLES.h"
#include "Runtime/GfxDevice/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include "Runtime/GfxDevice/opengles/CombinerWordsGLES.h"
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLES11Caps.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/GfxDevice/opengles/TextureFormatGLES.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/PlayerShell.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GfxDevice/opengles/GfxDeviceGLES";
// Marks a blend factor that ES 1.1 does not take on that side; SetBlendState tests for it and
// turns blending off.
const GLenum kUnsupported = 0xFFFFFFFFu;

// Compare function 0 means the test is off; its entry is never sent.
const GLenum kCompareFuncGL[kFuncCount] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Indexed by blend mode. The source colour factors, entries 3 and 6, have no meaning as a source
// in ES 1.1.
const GLenum kSourceBlendGL[kBlendModeCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, kUnsupported, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, kUnsupported,
                                                GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kDestBlendGL[kBlendModeCount] = {GL_ZERO, GL_ONE, kUnsupported, GL_SRC_COLOR, kUnsupported, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR,
                                              GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, kUnsupported, GL_ONE_MINUS_SRC_ALPHA};
// ES 1.1 has no wrapping increment and decrement.
const GLenum kStencilOpGL[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
// EnableFog sends modes outside linear to exp2 to DisableFog, so entry 0 is a filler.
const GLenum kFogModeGL[4] = {0, GL_LINEAR, GL_EXP, GL_EXP2};

// An exact comparison, meant for spotting a changed value and not for tolerance. Filling a cached
// colour with -1 makes an ordinary colour differ, which is how the callers force a resend.
bool Differs4(const float a[4], const float b[4])
{
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}

void Copy4(const float* from, float to[4])
{
    std::copy(from, from + 4, to);
}

void CopyMatrix(const float* from, Matrix4x4f& to)
{
    std::copy(from, from + 16, to.m_Data);
}

// The driver's count is cut to the size of the cached unit array, so a loop up to this value stays
// inside m_State.textures. It reads the caps, which therefore have to be filled before the device
// is built.
int TextureUnitCount()
{
    return std::min<int>(GetGraphicsCaps().maxTexUnits, kMaxTextureUnitsGLES);
}

void ReportError(const char* message, int line)
{
    ReportLogMessage(message, 0, kSourceFile, line, kLogModeError, 0);
}
}

GfxDeviceGLES::GfxDeviceGLES()
{
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    // Entry points come first because InvalidateState below already issues GL calls.
    LoadGLExtensionFunctions();
    ResetBaseState();
    InvalidateState();
    m_Renderer = kGfxRendererOpenGLES;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    delete m_DynamicVBO;
}

// Brings GL and the caches back to one known starting point: cached values are forgotten, then the
// basic state is sent without comparing. It also resets the matrices and deletes the dynamic
// buffer, so callers must set up their whole state again afterwards.
void GfxDeviceGLES::InvalidateState()
{
    m_Fog.mode = kFogUnknown;
    m_Fog.color = ColorRGBAf(-1.0F, -1.0F, -1.0F, -1.0F);
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0F;
    m_State.Invalidate();
    m_ViewportScissor.Invalidate();

    for (int unit = 0; unit < TextureUnitCount(); ++unit)
    {
        ActivateTextureUnit(unit);
        gGL.Disable(GL_TEXTURE_2D);
    }
    ActivateTextureUnit(0);
    for (int light = 0; light < kMaxLightsGLES; ++light)
        gGL.Disable(GL_LIGHT0 + GLenum(light));
    gGL.Disable(GL_LIGHTING);
    gGL.Hint(GL_FOG_HINT, GL_NICEST);
    gGL.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0F);
    ApplyFrontFace();

    // GetDynamicVBO makes a new buffer on the next request. A pointer obtained from it earlier is
    // invalid after this line.
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    m_CurrentCombiners = nullptr;
    m_CurrentCombinerProps = nullptr;
    // Forgetting the applied objects as well makes every set afterwards send its GL calls.
    m_CurrBlendState = nullptr;
    m_CurrAlphaRef = -1.0F;
    m_CurrDepthState = nullptr;
    m_CurrStencilState = nullptr;
    m_StencilRef = -1;
    m_CurrRasterState = nullptr;

    // The cached matrices and GL's are reset together, since GetWorldViewMatrix answers from the
    // cache. The model-view mode is selected last and is the one left active.
    m_World = m_View = m_Projection = Matrix4x4f::identity;
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    ResetClientArrays();

    gGL.Fogf(GL_FOG_DENSITY, 0.0F);
    gGL.Disable(GL_FOG);
    // GL's fog is known to be off now, so the cache says disabled instead of unknown, and
    // DisableFog has nothing to send until fog is enabled again.
    m_Fog.mode = kFogDisabled;
    m_Fog.density = 0.0F;
}

// The next SetTextureCombiners then goes through all its stages even if it gets the same combiners
// and properties.
void GfxDeviceGLES::InvalidateTextureCombinerCache()
{
    m_CurrentCombiners = nullptr;
    m_CurrentCombinerProps = nullptr;
}

// GL applies the colour and depth write masks to clears too, so the masks are opened first. The
// applied blend and depth objects are then forgotten, which makes the next set restore their own
// masks.
void GfxDeviceGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    // A depth-only target has no colour to clear, and dropping the flag also leaves its closed
    // colour mask alone.
    if (IsActiveTargetDepthOnly())
        flags &= ~uint32_t(kGfxClearColor);
    GLbitfield bits = 0;
    if ((flags & kGfxClearColor) != 0)
    {
        if (m_State.colorWriteMask != kColorWriteAll)
        {
            gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_State.colorWriteMask = kColorWriteAll;
            // Without this, setting the same blend state again would return early and leave all
            // channels writable.
            m_CurrBlendState = nullptr;
        }
        gGL.ClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kGfxClearDepth) != 0)
    {
        gGL.DepthMask(GL_TRUE);
        m_State.depthWrite = 1;
        // Likewise, a state with depth writes off would be skipped as already applied while the
        // mask stays open.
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

// Equal descriptions share one object, which is why SetBlendState can compare pointers instead of
// contents. The function passed in runs for a description not seen before.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& desc)
{
    return m_State.blendStates.FindOrCreate(desc, [](const BlendStateDesc& source) {
        std::unique_ptr<DeviceBlendStateGLES> state(new DeviceBlendStateGLES());
        state->sourceState = source;
        state->alphaFunc = Translate(kCompareFuncGL, source.alphaTest);
        return state;
    });
}

// The compare function is translated once here, so SetDepthState can send the stored GL value
// directly.
DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& desc)
{
    return m_State.depthStates.FindOrCreate(desc, [](const DepthStateDesc& source) { return MakeDepthStateGLES(source, kCompareFuncGL); });
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& desc)
{
    return m_State.stencilStates.FindOrCreate(desc, [](const StencilStateDesc& source) { return MakeStencilStateGLES(source, kCompareFuncGL, kStencilOpGL); });
}

// Nothing is translated in advance: SetRasterState works from the description itself.
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& desc)
{
    return m_State.rasterStates.FindOrCreate(desc, [](const RasterStateDesc& source) {
        std::unique_ptr<DeviceRasterState> state(new DeviceRasterState());
        state->sourceState = source;
        return state;
    });
}

void GfxDeviceGLES::SetBlending(bool enabled)
{
    if (m_State.blending == (enabled ? 1 : 0))
        return;
    if (enabled)
        gGL.Enable(GL_BLEND);
    else
        gGL.Disable(GL_BLEND);
    m_State.blending = enabled ? 1 : 0;
}

// Applies write mask, blend function and alpha test, each compared with what GL last got. The
// alpha reference comes separately from the state object, so the early return needs both to match.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_CurrBlendState && alphaRef == m_CurrAlphaRef)
        return;
    m_CurrBlendState = state;
    m_CurrAlphaRef = alphaRef;
    // A null state is remembered but leaves GL as it is; the next real state then passes the check
    // above.
    if (state == nullptr)
        return;
    const BlendStateDesc& desc = state->sourceState;

    // The mask depends on the render target as well as on the state, so a target change has to
    // clear m_CurrBlendState for this to be worked out again.
    const int mask = IsActiveTargetDepthOnly() ? 0 : int(desc.renderTargetWriteMask & kColorWriteAll);
    if (mask != m_State.colorWriteMask)
    {
        gGL.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        m_State.colorWriteMask = mask;
    }

    const GLenum srcBlend = Translate(kSourceBlendGL, desc.srcBlend);
    const GLenum dstBlend = Translate(kDestBlendGL, desc.dstBlend);
    const GLenum srcBlendAlpha = Translate(kSourceBlendGL, desc.srcBlendAlpha);
    const GLenum dstBlendAlpha = Translate(kDestBlendGL, desc.dstBlendAlpha);
    // The destination is tested first, so a state with two unsupported factors reports one error.
    // In both cases blending goes off and the geometry draws opaque.
    if (dstBlend == kUnsupported)
    {
        ReportError("Blend mode not supported by OpenGLES! Check destination factor", __LINE__);
        SetBlending(false);
    }
    else if (srcBlend == kUnsupported)
    {
        ReportError("Blend mode not supported by OpenGLES! Check source factor", __LINE__);
        SetBlending(false);
    }
    else if (desc.srcBlend == kBlendOne && desc.dstBlend == kBlendZero && desc.srcBlendAlpha == kBlendOne && desc.dstBlendAlpha == kBlendZero)
        SetBlending(false);
    else
    {
        // One blend function for colour and alpha: the alpha factors only take part in the comparison.
        if (int(srcBlend) != m_State.srcBlend || int(dstBlend) != m_State.destBlend || int(srcBlendAlpha) != m_State.srcBlendAlpha
            || int(dstBlendAlpha) != m_State.destBlendAlpha)
        {
            gGL.BlendFunc(srcBlend, dstBlend);
            m_State.srcBlend = int(srcBlend);
            m_State.destBlend = int(dstBlend);
            m_State.srcBlendAlpha = int(srcBlendAlpha);
            m_State.destBlendAlpha = int(dstBlendAlpha);
        }
        SetBlending(true);
    }

    // On PowerVR a greater-than test with a reference up to 0.01 is replaced by no test: 0.004
    // switches it off, while 0.5 keeps it.
    int alphaTest = desc.alphaTest;
    if (GetGraphicsCaps().gles11.isPowerVR && alphaTest == kFuncGreater && alphaRef <= 0.01F)
        alphaTest = kFuncDisabled;
    if (alphaTest != m_State.alphaFunc || alphaRef != m_State.alphaValue)
    {
        if (alphaTest == kFuncDisabled)
            gGL.Disable(GL_ALPHA_TEST);
        else
        {
            gGL.AlphaFunc(Translate(kCompareFuncGL, alphaTest), alphaRef);
            // Enabling is needed only when the test was off or unknown. Going from disabled to
            // greater at 0.5 sends the function and the enable; a change to 0.3 afterwards sends
            // the function alone.
            if (m_State.alphaFunc <= kFuncDisabled)
                gGL.Enable(GL_ALPHA_TEST);
        }
        m_State.alphaFunc = alphaTest;
        m_State.alphaValue = alphaRef;
    }
}

// Test and write mask are tracked separately, so two states that differ in one of them send just
// that part.
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrDepthState)
        return;
    m_CurrDepthState = state;
    if (state == nullptr)
        return;
    // The cast holds for objects made by CreateDepthState; a state from another kind of device
    // must not be passed in.
    const DeviceDepthStateGLES& depth = static_cast<const DeviceDepthStateGLES&>(*state);
    const int func = depth.sourceState.depthFunc;
    if (func != m_State.depthFunc)
    {
        if (func == kFuncDisabled)
            gGL.Disable(GL_DEPTH_TEST);
        else
        {
            gGL.DepthFunc(depth.depthFunc);
            // A previous value at or below kFuncDisabled means the test was off or unknown, so it
            // has to be switched on here.
            if (m_State.depthFunc <= kFuncDisabled)
                gGL.Enable(GL_DEPTH_TEST);
        }
        m_State.depthFunc = func;
    }
    const int write = depth.sourceState.depthWrite ? 1 : 0;
    if (write != m_State.depthWrite)
    {
        gGL.DepthMask(write != 0 ? GL_TRUE : GL_FALSE);
        m_State.depthWrite = write;
    }
}

// GL takes the reference together with the function and read mask, so a new reference alone sends
// the state again. ES 1.1 has no separate back-face stencil, and the front values serve both
// faces.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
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
    gGL.StencilFunc(stencil.stencilFuncFront, stencilRef, desc.readMask);
    gGL.StencilOp(stencil.stencilOpsFront[0], stencil.stencilOpsFront[1], stencil.stencilOpsFront[2]);
    gGL.StencilMask(desc.writeMask);
    m_StencilRef = stencilRef;
}

// There is no early return for the same object: culling and depth offset are compared value by
// value, so repeating a state costs comparisons and no GL calls.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_CurrRasterState = state;
    if (state == nullptr)
        return;
    const RasterStateDesc& desc = state->sourceState;
    if (desc.cullMode != m_State.culling)
    {
        if (desc.cullMode == kCullFront || desc.cullMode == kCullBack)
        {
            gGL.CullFace(desc.cullMode == kCullFront ? GL_FRONT : GL_BACK);
            // Switching between front and back culling changes the face alone; the enable is sent
            // when culling was off or unknown before.
            if (m_State.culling != kCullFront && m_State.culling != kCullBack)
                gGL.Enable(GL_CULL_FACE);
        }
        else
            gGL.Disable(GL_CULL_FACE);
        m_State.culling = desc.cullMode;
    }
    const float factor = desc.slopeScaledDepthBias;
    // The cast drops any fraction, so the units compared and sent are whole numbers.
    const float units = float(int(desc.depthBias));
    if (factor != m_State.offsetFactor || units != m_State.offsetUnits)
    {
        gGL.PolygonOffset(factor, units);
        // Either part is enough to need the offset; it is switched off when both are zero.
        if (factor != 0.0F || units != 0.0F)
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        m_State.offsetFactor = factor;
        m_State.offsetUnits = units;
    }
}

// The two flags cancel each other: equal values, both set or both clear, give clockwise fronts,
// and one set alone gives counter-clockwise. Whoever changes either flag has to call this.
void GfxDeviceGLES::ApplyFrontFace()
{
    // The rule the ES 2.0 device follows: the engine's meshes wind clockwise.
    gGL.FrontFace(m_State.appBackfaceMode == m_State.userBackfaceMode ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (m_State.userBackfaceMode == enable)
        return;
    m_State.userBackfaceMode = enable;
    ApplyFrontFace();
}

// Mode 0 turns both GL corrections off, 2 uses rescaling and other modes use full normalizing, so
// at most one of the two is on.
void GfxDeviceGLES::SetNormalizationBackface(int mode, bool backface)
{
    if (mode != m_State.normalization)
    {
        // 2: a uniform scale, which rescaling undoes; any other scale needs normalizing.
        const bool rescale = mode == 2;
        const bool normalize = mode != 0 && !rescale;
        if (normalize)
            gGL.Enable(GL_NORMALIZE);
        else
            gGL.Disable(GL_NORMALIZE);
        if (rescale)
            gGL.Enable(GL_RESCALE_NORMAL);
        else
            gGL.Disable(GL_RESCALE_NORMAL);
        m_State.normalization = mode;
    }
    if (m_State.appBackfaceMode != backface)
    {
        m_State.appBackfaceMode = backface;
        ApplyFrontFace();
    }
}

// Loads into whichever matrix mode is current, so it needs the model-view mode the other methods
// leave behind. GL transforms by the world first and then by the view.
void GfxDeviceGLES::LoadModelView()
{
    Matrix4x4f worldView;
    MultiplyMatrices4x4(m_View.m_Data, m_World.m_Data, worldView.m_Data);
    gGL.LoadMatrixf(worldView.m_Data);
}

void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    CopyMatrix(matrix, m_World);
    LoadModelView();
}

// The world matrix is reset as well, so the view has to be set before the world: a world matrix
// set earlier is lost.
void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    CopyMatrix(matrix, m_View);
    m_World = Matrix4x4f::identity;
    gGL.LoadMatrixf(m_View.m_Data);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadMatrixf(matrix.m_Data);
    // Switching back matters because the world and view setters load their matrices without
    // selecting a mode.
    gGL.MatrixMode(GL_MODELVIEW);
}

void GfxDeviceGLES::GetWorldViewMatrix(Matrix4x4f& out) const
{
    // What GL's model-view holds, without a round trip to the driver.
    MultiplyMatrices4x4(m_View.m_Data, m_World.m_Data, out.m_Data);
}

// ES 1.1 tracks the vertex colour into ambient and diffuse together, which is mode 2. Other
// non-zero modes report an error and still switch that tracking on.
void GfxDeviceGLES::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    const int lighting = on ? 1 : 0;
    if (lighting != m_State.lighting)
    {
        if (on)
            gGL.Enable(GL_LIGHTING);
        else
            gGL.Disable(GL_LIGHTING);
        m_State.lighting = lighting;
    }
    if (colorMaterial == m_State.colorMaterial)
        return;
    if (colorMaterial != 0 && colorMaterial != 2)
        ReportError("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!", __LINE__);
    if (colorMaterial != 0)
        gGL.Enable(GL_COLOR_MATERIAL);
    else
    {
        // GL keeps the last tracked colour in the material, so both cached colours are made to
        // differ and the next SetMaterial sends them again.
        gGL.Disable(GL_COLOR_MATERIAL);
        // The tracked colour overwrote them.
        std::fill(m_State.matAmbient, m_State.matAmbient + 4, -1.0F);
        std::fill(m_State.matDiffuse, m_State.matDiffuse + 4, -1.0F);
    }
    m_State.colorMaterial = colorMaterial;
}

// Ambient, specular and emissive share one loop, while diffuse is handled alone because its alpha
// is passed on. ES 1.1 accepts materials for both faces together and not for one, hence
// GL_FRONT_AND_BACK.
void GfxDeviceGLES::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    // Alpha 1 is what GL gets for all but the diffuse colour, so it is what is compared.
    const struct
    {
        const float* given;
        float* cached;
        GLenum name;
    } colors[3] = {{ambient, m_State.matAmbient, GL_AMBIENT}, {specular, m_State.matSpecular, GL_SPECULAR}, {emissive, m_State.matEmissive, GL_EMISSION}};
    for (const auto& color : colors)
    {
        const float value[4] = {color.given[0], color.given[1], color.given[2], 1.0F};
        if (!Differs4(value, color.cached))
            continue;
        Copy4(value, color.cached);
        gGL.Materialfv(GL_FRONT_AND_BACK, color.name, value);
    }
    if (Differs4(diffuse, m_State.matDiffuse))
    {
        Copy4(diffuse, m_State.matDiffuse);
        gGL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    }
    if (shininess != m_State.matShininess)
    {
        m_State.matShininess = shininess;
        // Shininess runs from 0 to 1 here and from 0 to 128 in GL: 0.5 becomes 64, and 2 is held
        // at 128.
        gGL.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(std::max(shininess, 0.0F), 1.0F) * 128.0F);
    }
    // While GL tracks the vertex colour into a material colour, the cached one is not what GL holds.
    if (m_State.colorMaterial == 1)
        std::fill(m_State.matEmissive, m_State.matEmissive + 4, -1.0F);
    else if (m_State.colorMaterial == 2)
    {
        // While tracking lasts, these two therefore differ on each call and are sent each time.
        std::fill(m_State.matAmbient, m_State.matAmbient + 4, -1.0F);
        std::fill(m_State.matDiffuse, m_State.matDiffuse + 4, -1.0F);
    }
}

void GfxDeviceGLES::SetColor(const float color[4])
{
    if (!Differs4(color, m_State.color))
        return;
    gGL.Color4f(color[0], color[1], color[2], color[3]);
    Copy4(color, m_State.color);
    // Immediate-mode draws enable a colour array, which makes GL ignore its current colour, so the
    // immediate vertices are given the same colour here.
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

// Binding, texture environment and texture matrix calls act on the active unit, so they must be
// preceded by this. Selecting a unit elsewhere without updating the cache would make a later
// switch be skipped.
void GfxDeviceGLES::ActivateTextureUnit(int unit)
{
    if (unit == m_State.activeTextureUnit)
        return;
    gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    m_State.activeTextureUnit = unit;
}

// Bit n stands for unit n, so unit 2 owns the value 4. A unit counts only while it is enabled,
// which is why this has to run after a change to either its enabled flag or its coordinate
// generation.
void GfxDeviceGLES::UpdateTexGenMasks(int unit)
{
    const uint32_t bit = 1u << unit;
    const TextureUnitCacheGLES& state = m_State.textures[unit];
    m_State.positionTexGenMask = state.enabled && state.positionTexGen ? (m_State.positionTexGenMask | bit) : (m_State.positionTexGenMask & ~bit);
    m_State.sphereMapTexGenMask = state.enabled && state.sphereMapTexGen ? (m_State.sphereMapTexGenMask | bit) : (m_State.sphereMapTexGenMask & ~bit);
}

// The cached texture name is kept. SetTexture also tests the enabled flag, so asking for the same
// texture later still enables the unit and binds it.
void GfxDeviceGLES::DisableTextureUnit(int unit)
{
    TextureUnitCacheGLES& state = m_State.textures[unit];
    if (!state.enabled)
        return;
    ActivateTextureUnit(unit);
    gGL.Disable(GL_TEXTURE_2D);
    state.enabled = false;
    UpdateTexGenMasks(unit);
}

// Binds made by SetTextureCombiners itself belong to the combiners being applied, and
// m_ApplyingCombiners keeps them from wiping the cache entry just written.
void GfxDeviceGLES::ForgetCombinersAfterBind(int unit)
{
    // Combiners skipped as unchanged would draw with this texture instead of their own.
    if (!m_ApplyingCombiners)
        InvalidateTextureCombinerCache();
}

// Refuses combiners this hardware cannot run by returning null: too many stages, an unsupported
// colour word, or a texture dimension the device lacks. Without a property sheet the dimensions
// cannot be looked up, so only the count and words are checked.
TextureCombinersHandle* GfxDeviceGLES::CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular)
{
    if (count < 0 || count > GetGraphicsCaps().maxTexUnits || (count > 0 && stages == nullptr))
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (!IsCombinerWordSupportedGLES(stages[i].colorCombiner))
            return nullptr;
        if (props == nullptr)
            continue;
        FastPropertyName name;
        name.index = stages[i].textureProperty;
        int dimension = -1;
        int texGen = -1;
        props->GetTexGenInfo(name, dimension, texGen);
        if (!TexEnv::IsDimensionSupported(dimension))
            return nullptr;
    }
    return GfxDevice::CreateTextureCombiners(count, stages, props, hasVertexColorOrLighting, usesAddSpecular);
}

// Walks the units in order, giving each stage its texture, transform, bias, constant colour and
// combiner words, then disables the units past the last stage.
void GfxDeviceGLES::SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props)
{
    if (combiners == nullptr)
        return;
    // Skipping needs the render loop's state caching and both pointers unchanged. Outside it the
    // same pair is applied again in full.
    if (!(IsRenderLoopStateCaching() && combiners == m_CurrentCombiners && props == m_CurrentCombinerProps))
    {
        m_CurrentCombiners = combiners;
        m_CurrentCombinerProps = props;
        m_ApplyingCombiners = true;
        const int units = TextureUnitCount();
        for (int unit = 0; unit < units; ++unit)
        {
            if (unit >= combiners->count)
            {
                // A unit left on from an earlier pass would still add its texture to this one.
                for (int rest = unit; rest < units; ++rest)
                    DisableTextureUnit(rest);
                break;
            }
            const TextureStage& stage = combiners->stages[unit];
            FastPropertyName name;
            name.index = stage.textureProperty;
            // When no texture environment is found, the unit keeps its present texture and
            // transform, but its combiner words are still applied.
            if (TexEnv* env = props != nullptr ? props->GetTexEnvForBinding(name, stage.matrixProperty) : nullptr)
            {
                TextureUnitState unitState;
                PrepareTextureUnitState(*env, stage.textureProperty, props, unitState);
                SetTexture(unit, unitState.textureID, unitState.GetDimension());
                SetTextureTransform(unit, unitState.GetDimension(), unitState.GetTexGen(), unitState.identityMatrix, unitState.matrix.m_Data);
                SetTextureBias(unit, unitState.bias);
            }
            // Needed even after SetTexture, because a stage without a texture environment has not
            // selected its unit yet and the calls below act on the active one.
            ActivateTextureUnit(unit);
            if (stage.hasConstantColor && props != nullptr)
            {
                const Vector4f color = stage.constantColor.Resolve(*props);
                const float value[4] = {color.x, color.y, color.z, color.w};
                gGL.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, value);
            }
            ApplyCombinerWordsGLES(m_State.textures[unit], stage.colorCombiner, stage.alphaCombiner);
        }
        m_ApplyingCombiners = false;
    }
    // Unit 0 is left active on the skipped path too, so callers find the same unit either way.
    ActivateTextureUnit(0);
}

void GfxDeviceGLES::SetTexture(int unit, int textureID, int dimension)
{
    if (unit < 0 || unit >= TextureUnitCount())
        return;
    // The unit is selected before the early return, so it is active after the call even if the
    // texture was already bound.
    ActivateTextureUnit(unit);
    TextureUnitCacheGLES& state = m_State.textures[unit];
    if (state.enabled && state.textureID == textureID)
        return;
    if (!state.enabled)
        gGL.Enable(GL_TEXTURE_2D);
    gGL.BindTexture(GL_TEXTURE_2D, GLuint(textureID));
    state.enabled = true;
    state.textureID = textureID;
    // Comes after the enabled flag is set, because the masks count enabled units alone.
    UpdateTexGenMasks(unit);
    ForgetCombinersAfterBind(unit);
}

// Parameters belong to the bound texture, so the texture is bound to unit 0 first. That replaces
// what unit 0 held and, through SetTexture, makes the next combiners apply again.
void GfxDeviceGLES::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap)
{
    SetTexture(0, textureID, dimension);
    ActivateTextureUnit(0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter)
        gGL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    const GLenum wrapGL = Translate(kWrapModeGLES, wrap);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrapGL));
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrapGL));
    // Magnification has no mip variants. A texture without mips uses the same plain filter for
    // minification too, since GL treats a mip filter on a texture with missing levels as
    // incomplete and does not sample it.
    const GLenum magFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(hasMipMap ? Translate(kMipFilterGLES, filter) : magFilter));
}

// The bias is texture unit state and stays when another texture is bound. It is cached even
// without the extension, so an unsupported bias merely goes unsent.
void GfxDeviceGLES::SetTextureBias(int unit, float bias)
{
    if (unit < 0 || unit >= TextureUnitCount())
        return;
    TextureUnitCacheGLES& state = m_State.textures[unit];
    if (state.bias == bias)
        return;
    if (GetGraphicsCaps().hasMipLevelBias)
    {
        ActivateTextureUnit(unit);
        gGL.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    }
    state.bias = bias;
}

// Sends nothing to GL. The matrix and generation mode wait in the unit's cache until
// BeforeDrawCall, when the final world and view matrices are known.
void GfxDeviceGLES::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= TextureUnitCount())
        return;
    TextureUnitCacheGLES& state = m_State.textures[unit];
    state.texGen = texGen;
    state.positionTexGen = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.sphereMapTexGen = texGen == kTexGenSphereMap;
    if (identity || matrix == nullptr)
        state.matrix = Matrix4x4f::identity;
    else
        CopyMatrix(matrix, state.matrix);
    // A null matrix counts as identity, which lets BeforeDrawCall skip the load if the unit
    // already holds one.
    state.identityMatrix = identity || matrix == nullptr;
    UpdateTexGenMasks(unit);
}

// A pass without programs hands in two nulls and passes silently; any program is reported and
// ignored, leaving the fixed-function state in force.
void GfxDeviceGLES::SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram* fragmentProgram, const Hueform::PropertySheet* props)
{
    if (vertexProgram != nullptr || fragmentProgram != nullptr)
        ReportError("Shaders are not supported by OpenGLES!", __LINE__);
}

// A disabled unit answers no, since its coordinates are not used. ImmediateEnd asks this to decide
// whether positions replace the texture coordinates.
bool GfxDeviceGLES::IsPositionRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= kMaxTextureUnitsGLES)
        return false;
    const TextureUnitCacheGLES& state = m_State.textures[unit];
    return state.enabled && state.positionTexGen;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= kMaxTextureUnitsGLES)
        return false;
    const TextureUnitCacheGLES& state = m_State.textures[unit];
    return state.enabled && state.sphereMapTexGen;
}

// Loads the texture matrices of the enabled units and has to run right before the draw, after the
// last change to the world, view or texture transforms. Coordinate generation is built from these
// matrices, with positions or normals supplied as the texture coordinates.
void GfxDeviceGLES::BeforeDrawCall(bool immediateMode)
{
    // The mode is switched on the first matrix that really needs loading, so a draw whose units
    // all stay on identity makes no matrix calls.
    bool textureMode = false;
    const auto loadTexture = [&](const float* matrix) {
        if (!textureMode)
        {
            gGL.MatrixMode(GL_TEXTURE);
            textureMode = true;
        }
        if (matrix == nullptr)
            gGL.LoadIdentity();
        else
            gGL.LoadMatrixf(matrix);
    };
    const int units = TextureUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        TextureUnitCacheGLES& state = m_State.textures[unit];
        if (!state.enabled)
            continue;
        const int texGen = state.texGen;
        if (texGen <= kTexGenDisabled || texGen == kTexGenObject)
        {
            // Only an identity already in GL is skipped. Any other matrix is loaded for each draw,
            // because its values are not compared.
            if (state.identityMatrix && state.loadedAsIdentity)
                continue;
            ActivateTextureUnit(unit);
            loadTexture(state.identityMatrix ? nullptr : state.matrix.m_Data);
            state.loadedAsIdentity = state.identityMatrix;
            continue;
        }
        // The matrix loaded below depends on the camera and object, so a later return to identity
        // has to be sent.
        state.loadedAsIdentity = false;
        ActivateTextureUnit(unit);
        Matrix4x4f worldView;
        MultiplyMatrices4x4(m_View.m_Data, m_World.m_Data, worldView.m_Data);
        Matrix4x4f product;
        if (texGen == kTexGenSphereMap)
        {
            // 0.5 + 0.5 x the eye-space normal: the normals come in as coordinates.
            worldView.m_Data[12] = worldView.m_Data[13] = worldView.m_Data[14] = 0.0F;
            const float* column = worldView.m_Data;
            // The first column's length stands for the scale of the whole matrix, which fits
            // uniform scales. At scale 2 the length is 2 and the factor 0.25: the normal (1, 0, 0)
            // becomes 2, then 0.5, and with the 0.5 offset ends at 1; (-1, 0, 0) ends at 0.
            const float length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
            // A collapsed matrix has length 0, and the fallback avoids dividing by it.
            const float scale = length > 0.0F ? 0.5F / length : 0.5F;
            Matrix4x4f bias = Matrix4x4f::identity;
            bias.m_Data[0] = scale;
            bias.m_Data[5] = scale;
            bias.m_Data[10] = 0.0F;
            bias.m_Data[12] = 0.5F;
            bias.m_Data[13] = 0.5F;
            Matrix4x4f biased;
            MultiplyMatrices4x4(bias.m_Data, worldView.m_Data, biased.m_Data);
            // The unit's own matrix is applied last, to coordinates already moved into the 0 to 1
            // range.
            MultiplyMatrices4x4(state.matrix.m_Data, biased.m_Data, product.m_Data);
            loadTexture(product.m_Data);
        }
        else if (texGen == kTexGenEyeLinear)
        {
            // GL does not put texture coordinates through the model-view, so the object-space
            // positions are taken to eye space inside the texture matrix.
            MultiplyMatrices4x4(state.matrix.m_Data, worldView.m_Data, product.m_Data);
            loadTexture(product.m_Data);
        }
        else
        {
            // An identity matrix replaces whatever an earlier draw left in the unit.
            loadTexture(nullptr);
            ReportError("TexGen cube modes are not supported by OpenGLES!", __LINE__);
        }
    }
    if (textureMode)
        gGL.MatrixMode(GL_MODELVIEW);
}

// Lights below startLight are left alone, and a negative start counts as 0. Lights already off are
// skipped by their cached flag.
void GfxDeviceGLES::DisableLights(int startLight)
{
    const int count = std::min<int>(GetGraphicsCaps().maxLights, kMaxLightsGLES);
    for (int light = std::max(startLight, 0); light < count; ++light)
    {
        LightCacheGLES& cache = m_State.lights[light];
        if (cache.enabled == 0)
            continue;
        const float black[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        gGL.Lightfv(GL_LIGHT0 + GLenum(light), GL_DIFFUSE, black);
        gGL.Disable(GL_LIGHT0 + GLenum(light));
        cache.enabled = 0;
        Copy4(black, cache.color);
    }
}

void GfxDeviceGLES::SetLight(int light, const DeviceLightRecord& data)
{
    if (light < 0 || light >= kMaxLightsGLES)
        return;
    LightCacheGLES& cache = m_State.lights[light];
    const GLenum name = GL_LIGHT0 + GLenum(light);
    if (cache.enabled != 1)
    {
        gGL.Enable(name);
        cache.enabled = 1;
    }
    // GL takes the position through the current model-view and points at the light.
    const Vector4f& p = data.position;
    // A w of 0 means a directional light, whose vector is turned round: (0, -1, 0, 0), light
    // shining down, becomes (0, 1, 0, 0). Positions with another w pass unchanged.
    const float position[4] = {p.w != 0.0F ? p.x : -p.x, p.w != 0.0F ? p.y : -p.y, p.w != 0.0F ? p.z : -p.z, p.w};
    const float direction[4] = {data.spotDirection.x, data.spotDirection.y, data.spotDirection.z, 0.0F};
    Matrix4x4f modelView;
    GetWorldViewMatrix(modelView);
    // GL stores the position after transforming it by the model-view of that moment, so an equal
    // position under a different matrix still has to be sent again.
    const bool moved = !cache.placed || std::memcmp(modelView.m_Data, cache.modelView.m_Data, sizeof(modelView.m_Data)) != 0;
    if (moved || Differs4(position, cache.position))
    {
        gGL.Lightfv(name, GL_POSITION, position);
        Copy4(position, cache.position);
    }
    // An angle of -1 marks a light that is not a spot, which has no use for a direction.
    if (data.spotAngle != -1.0F && (moved || Differs4(direction, cache.spotDirection)))
    {
        gGL.Lightfv(name, GL_SPOT_DIRECTION, direction);
        Copy4(direction, cache.spotDirection);
    }
    cache.modelView = modelView;
    cache.placed = true;
    const float color[4] = {data.color.r, data.color.g, data.color.b, data.color.a};
    if (Differs4(color, cache.color))
    {
        gGL.Lightfv(name, GL_DIFFUSE, color);
        gGL.Lightfv(name, GL_SPECULAR, color);
        Copy4(color, cache.color);
    }
    // Ambient light comes from the light model in SetAmbient, so a light's own share is black and
    // needs sending once.
    if (!cache.ambientSent)
    {
        const float black[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        gGL.Lightfv(name, GL_AMBIENT, black);
        cache.ambientSent = true;
    }
    // With a constant of 1, the light falls off as 1 / (1 + q x distance squared): q of 0.25 at
    // distance 2 gives one half.
    if (data.quadAtten != cache.quadAtten)
    {
        gGL.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0F);
        gGL.Lightf(name, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        cache.quadAtten = data.quadAtten;
    }
    if (data.spotAngle != cache.spotAngle)
    {
        // 180 is GL's special cut-off for a light that shines in all directions.
        if (data.spotAngle == -1.0F)
            gGL.Lightf(name, GL_SPOT_CUTOFF, 180.0F);
        else
        {
            // GL takes cut-offs up to 90 degrees and exponents from 0 to 128.
            gGL.Lightf(name, GL_SPOT_CUTOFF, std::min(std::max(data.spotAngle * 0.5F, 0.0F), 90.0F));
            // The angle is the full cone. 60 degrees gives a cut-off of 30 and an exponent of 12;
            // 200 degrees would give 100 and -2, held at 90 and 0.
            gGL.Lightf(name, GL_SPOT_EXPONENT, std::min(std::max(18.0F - 0.1F * data.spotAngle, 0.0F), 128.0F));
        }
        cache.spotAngle = data.spotAngle;
    }
}

void GfxDeviceGLES::SetAmbient(const float ambient[4])
{
    if (!Differs4(ambient, m_State.ambient))
        return;
    gGL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    Copy4(ambient, m_State.ambient);
}

// Each parameter is compared and sent separately, so a fade that changes one distance costs one
// call. A mode outside linear to exp2 turns fog off.
void GfxDeviceGLES::EnableFog(const FogParams& fog)
{
    if (fog.mode < kFogLinear || fog.mode > kFogExp2)
    {
        DisableFog();
        return;
    }
    if (fog.mode != m_Fog.mode)
    {
        // The fixed-point call takes an enum value as it is, so the mode is cast and not scaled.
        // After DisableFog the cached mode differs from each real one, which is why the enable can
        // sit in this branch.
        gGL.Fogx(GL_FOG_MODE, GLfixed(kFogModeGL[fog.mode]));
        gGL.Enable(GL_FOG);
        m_Fog.mode = fog.mode;
    }
    if (fog.start != m_Fog.start)
    {
        gGL.Fogf(GL_FOG_START, fog.start);
        m_Fog.start = fog.start;
    }
    if (fog.end != m_Fog.end)
    {
        gGL.Fogf(GL_FOG_END, fog.end);
        m_Fog.end = fog.end;
    }
    if (fog.density != m_Fog.density)
    {
        gGL.Fogf(GL_FOG_DENSITY, fog.density);
        m_Fog.density = fog.density;
    }
    const float color[4] = {fog.color.r, fog.color.g, fog.color.b, fog.color.a};
    const float cached[4] = {m_Fog.color.r, m_Fog.color.g, m_Fog.color.b, m_Fog.color.a};
    if (Differs4(color, cached))
    {
        gGL.Fogfv(GL_FOG_COLOR, color);
        m_Fog.color = fog.color;
    }
}

void GfxDeviceGLES::DisableFog()
{
    if (m_Fog.mode == kFogDisabled)
        return;
    gGL.Fogf(GL_FOG_DENSITY, 0.0F);
    gGL.Disable(GL_FOG);
    m_Fog.mode = kFogDisabled;
    // Recorded along with the GL call above, so the next EnableFog with a non-zero density sends
    // it again.
    m_Fog.density = 0.0F;
}

VBO* GfxDeviceGLES::CreateVBO()
{
    GLESVBO* vbo = new GLESVBO(*this);
    // The list is what RecreateAfterContextLoss walks; a buffer left out of it would not get its
    // GL buffer back.
    InsertListNode(GetVBOList(), *vbo);
    return vbo;
}

void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    delete vbo;
}

// Created on first use and again after InvalidateState has deleted it, so callers should ask for
// it each time and not keep the pointer.
DynamicVBO* GfxDeviceGLES::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new DynamicGLESVBO(*this);
    return m_DynamicVBO;
}

void GfxDeviceGLES::UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace)
{
    // The upload reads the whole chain: a shorter buffer would be read past its end.
    int64_t needed = 0;
    // Sides halve and stop at 1, so an 8 x 2 texture is summed as 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
    // The 64-bit sum leaves room for chains larger than an int can count.
    for (int level = 0, w = width, h = height; level < mipCount; ++level, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
        needed += CalculateImageSize(w, h, format);
    if (data != nullptr && needed > int64_t(dataSize))
    {
        ReportError(FormatString("Texture data of %d bytes is smaller than its %d x %d mip chain (%lld bytes); not uploaded", dataSize, width, height,
            static_cast<long long>(needed)).c_str(), __LINE__);
        return;
    }
    UploadTexture2DGLES(*this, GetGLES11TextureFormats(), textureID, dimension, data, width, height, format, mipCount, skipMipLevels);
}

void GfxDeviceGLES::UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format, int colorSpace)
{
    // A single rectangle of one level is checked, unlike the whole chain above. Null data passes
    // this test.
    if (data != nullptr && int64_t(CalculateImageSize(width, height, format)) > int64_t(dataSize))
    {
        ReportError(FormatString("Texture data of %d bytes is smaller than its %d x %d rectangle; not uploaded", dataSize, width, height).c_str(), __LINE__);
        return;
    }
    UploadTextureSubData2DGLES(*this, GetGLES11TextureFormats(), textureID, data, mipLevel, x, y, width, height, format);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    return ReadbackImageGLES(GetGLES11TextureFormats(), image, left, bottom, width, height, destX, destY);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderColorSurface(int textureID, int width, int height, int format, uint32_t flags)
{
    return m_RenderTargets.CreateColorSurface(*this, textureID, width, height, format, flags);
}

RenderSurfaceHandle GfxDeviceGLES::CreateRenderDepthSurface(int textureID, int width, int height, int depthFormat, uint32_t flags)
{
    return m_RenderTargets.CreateDepthSurface(*this, textureID, width, height, depthFormat);
}

// Because this ends in InvalidateState, matrices, applied states and the dynamic buffer are lost
// too, so it should not fall between setting up a draw and issuing it.
void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    m_RenderTargets.DestroySurface(*this, surface);
    // Deleting the surface's texture resets the units that had it bound.
    InvalidateState();
}

// Uses the first colour surface alone, whatever the count; no colour surface at all passes null
// on.
void GfxDeviceGLES::SetRenderTarget(int colorCount, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int face)
{
    RenderSurfaceGLES* color = colorCount > 0 && colorSurfaces != nullptr ? static_cast<RenderSurfaceGLES*>(colorSurfaces[0]) : nullptr;
    // The colour mask of the applied blend state depends on whether the target holds colour.
    if (m_RenderTargets.SetTarget(*this, color, static_cast<RenderSurfaceGLES*>(depthSurface), face))
        m_CurrBlendState = nullptr;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    m_RenderTargets.Grab(*this, static_cast<RenderSurfaceGLES*>(color), static_cast<RenderSurfaceGLES*>(depth), x, y, width, height);
}

// Keeps the current target's format when it is in range and the context can render to it, and
// otherwise falls back on 0, which the caps mark as supported.
int GfxDeviceGLES::GetDefaultRTFormat() const
{
    const int format = m_RenderTargets.GetCurrentFormat();
    return format >= 0 && format < kRTFormatCount && GetGraphicsCaps().supportsRenderTextureFormat[format] ? format : 0;
}

void GfxDeviceGLES::UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    ReportError("Cube textures are not supported by OpenGLES!", __LINE__);
}

void GfxDeviceGLES::UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags)
{
    ReportError("3D textures are not supported by OpenGLES!", __LINE__);
}

// GL may hand the same name out again. A unit still caching it would take the new texture as
// already bound and skip the bind, so each matching entry is reset.
void GfxDeviceGLES::DeleteTexture(int textureID)
{
    const GLuint name = GLuint(textureID);
    gGL.DeleteTextures(1, &name);
    for (int unit = 0; unit < kMaxTextureUnitsGLES; ++unit)
    {
        if (m_State.textures[unit].textureID != textureID)
            continue;
        m_State.textures[unit].Reset();
        UpdateTexGenMasks(unit);
    }
}

void GfxDeviceGLES::PresentFrame()
{
    PresentSurface();
}

void GfxDeviceGLES::FinishRendering()
{
    gGL.Finish();
}

void GfxDeviceGLES::ImmediateBegin(int primitive)
{
    m_Immediate.Begin(primitive);
}

void GfxDeviceGLES::ImmediateNormal(float x, float y, float z)
{
    m_Immediate.SetNormal(x, y, z);
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    m_Immediate.SetColor(r, g, b, a);
}

// Immediate vertices store two coordinates per unit, so z is not used.
void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float z)
{
    m_Immediate.SetTexCoordAll(x, y);
}

void GfxDeviceGLES::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Immediate.SetTexCoord(unit, x, y))
        ReportError("Invalid unit for texcoord", __LINE__);
}

// The batch is checked before the vertex is added, so a full one is drawn first and the new vertex
// opens the next.
void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    if (m_Immediate.NeedsFlush())
    {
        const int kind = m_Immediate.GetKind();
        // A strip goes on from its last two vertices, so no triangle is lost at the
        // cut; the cut falls on an even count, which keeps the winding.
        ImmediateVertexRecord tail[2];
        const bool strip = kind == kPrimitiveTriangleStripDeprecated;
        if (strip)
        {
            // Copied before ImmediateEnd, which clears the vertex array they are read from.
            const dynamic_array<ImmediateVertexRecord>& vertices = m_Immediate.GetVertices();
            tail[0] = vertices[vertices.size() - 2];
            tail[1] = vertices[vertices.size() - 1];
        }
        ImmediateEnd();
        ImmediateBegin(kind);
        if (strip)
        {
            // Added as whole records, so they keep the normal, colour and texture coordinates they
            // were given and not the current ones.
            m_Immediate.AddVertexRecord(tail[0]);
            m_Immediate.AddVertexRecord(tail[1]);
        }
    }
    m_Immediate.AddVertex(x, y, z);
}

// Draws the collected vertices from CPU memory and empties the batch. An empty batch or an unknown
// kind is just cleared, so a stray call draws nothing.
void GfxDeviceGLES::ImmediateEnd()
{
    const dynamic_array<ImmediateVertexRecord>& vertices = m_Immediate.GetVertices();
    const int kind = m_Immediate.GetKind();
    if (vertices.empty() || kind < kPrimitiveTriangles || kind > kPrimitiveLines)
    {
        m_Immediate.Clear();
        return;
    }
    const int count = int(vertices.size());
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices.data());
    const GLsizei stride = GLsizei(sizeof(ImmediateVertexRecord));
    // With a buffer bound, the addresses below would be read as offsets into it.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    // With a mesh's vertex array object bound, the pointers below would be recorded in it and
    // spoil its later draws.
    if (GetGraphicsCaps().gles11.hasVertexArrayObject && gGLExt.BindVertexArrayOES != nullptr)
        gGLExt.BindVertexArrayOES(0);
    gGL.EnableClientState(GL_VERTEX_ARRAY);
    gGL.VertexPointer(3, GL_FLOAT, stride, base + offsetof(ImmediateVertexRecord, position));
    gGL.EnableClientState(GL_NORMAL_ARRAY);
    gGL.NormalPointer(GL_FLOAT, stride, base + offsetof(ImmediateVertexRecord, normal));
    gGL.EnableClientState(GL_COLOR_ARRAY);
    gGL.ColorPointer(4, GL_UNSIGNED_BYTE, stride, base + offsetof(ImmediateVertexRecord, color));
    // Each usable unit gets an array, even one without a texture; the client unit is selected
    // first because the enable and pointer calls apply to it.
    for (int unit = 0; unit < TextureUnitCount(); ++unit)
    {
        SelectClientTextureUnit(unit);
        gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Generated coordinates read the positions or normals through the texture matrix.
        if (IsPositionRequiredForTexGen(unit))
            gGL.TexCoordPointer(3, GL_FLOAT, stride, base + offsetof(ImmediateVertexRecord, position));
        else if (IsNormalRequiredForTexGen(unit))
            gGL.TexCoordPointer(3, GL_FLOAT, stride, base + offsetof(ImmediateVertexRecord, normal));
        else
            gGL.TexCoordPointer(2, GL_FLOAT, stride, base + offsetof(ImmediateVertexRecord, texCoords) + sizeof(float) * 2 * size_t(unit));
    }
    BeforeDrawCall(true);

    int primitives = 0;
    switch (kind)
    {
        case kPrimitiveTriangles:
            gGL.DrawArrays(GL_TRIANGLES, 0, count);
            primitives = count / 3;
            break;
        case kPrimitiveTriangleStripDeprecated:
            gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, count);
            // Held at 0, since one vertex would otherwise count as -1 triangles.
            primitives = std::max(count - 2, 0);
            break;
        case kPrimitiveQuads:
            // Whole quads only: a part quad's indices would reach past the vertices.
            gGL.DrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_SHORT, m_Immediate.GetQuadIndices());
            // Each quad is drawn as two triangles: 8 vertices make 2 quads, 12 indices and 4
            // triangles.
            primitives = count / 2;
            break;
        case kPrimitiveLines:
            gGL.DrawArrays(GL_LINES, 0, count);
            primitives = count / 2;
            break;
    }
    AddDrawCallStats(GetFrameStats(), primitives, count, 0, primitives);
    // The arrays point into the batch's own memory, so they are reset before it is cleared and no
    // later draw reads from there.
    ResetClientArrays();
    m_Immediate.Clear();
}

// The caller's buffer must hold width x height x 4 bytes, 1024 for 16 x 16. Rows of 4-byte pixels
// already meet GL's default row alignment, so no padding is added.
bool GfxDeviceGLES::ReadbackPixels(int x, int y, int width, int height, uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return false;
    gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

// Mesh buffers come back from their CPU copies, then textures, shaders and render textures are
// reloaded. InvalidateState runs last so that whatever the reload bound or set is not left in the
// caches.
void GfxDeviceGLES::RecreateAfterContextLoss()
{
    LinkedListElement& list = GetVBOList();
    for (LinkedListElement* element = list.GetNext(); element != &list; element = element->GetNext())
        static_cast<VBO*>(element)->Recreate();
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->Recreate();
    ReloadGraphicsResources(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    InvalidateState();
}

GfxDevice* CreateGLES11Device()
{
    // The caps have to be filled first, because the constructor loops over the texture units they
    // report. A current ES 1.1 context is needed for both steps.
    InitGLES11Caps(GetGraphicsCaps());
    return new GfxDeviceGLES();
}

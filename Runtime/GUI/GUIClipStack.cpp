/*
 * Keeps a stack of nested clip rectangles for one GUI event pass and expresses mouse and drawing
 * in the local coordinates of the top one. Begin records the absolute mouse position and pushes a
 * root, Push and Pop must balance in between, and End removes the root. Each change of the top or
 * of the matrix runs through ApplyTopClip, which rewrites the event's mouse fields and, for
 * repaints, the device's projection. Clipping is done by a mask texture rather than by the
 * viewport: SetClipTextureRect maps the visible rectangle onto the opaque inside of the texture
 * made by InitializeClipTexture.
 */
#include "Runtime/GUI/GUIClipStack.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "External/hueform/TexEnv.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GUI/GUIClipStack";
// The root rectangle runs from -10000 to 30000 on both axes, and its scroll offset of 10000
// cancels its origin.
const float kRootExtent = 10000.0F;
// The clip texture is 16 texels wide: its opaque inside runs from 1/16 to 15/16.
const float kClipTextureInside = 0.875F;
const float kClipTextureBorder = 0.0625F;
const int kClipTextureSize = 16;
const int kPointFilter = 0;
const int kClampWrap = 1;

// Owned here: made on first use by GetGUIClipStack and freed by DeleteGUIClipStack.
GUIClipStack* s_ClipStack = nullptr;
Rectf s_CurrentClipRect;

void ReportError(const std::string& message, int line)
{
    ReportLogMessageString(message, 0, kSourceFile, line, kLogModeError, 0);
}

Vector2f Transformed(const Matrix4x4f& matrix, const Vector2f& point)
{
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(point.x, point.y, 0.0F));
    return Vector2f(p.x, p.y);
}

// Half-open, so two rectangles that share an edge never both contain a point, and one of zero
// width or height contains none.
bool Contains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

int BuiltinMatrixIndex(const char* name)
{
    // Stays -1 unless the lookup writes an index; SetClipTextureRect tests for that before it uses
    // the result.
    int index = -1;
    FindBuiltinMatrixParam(name, &index);
    return index;
}
}

GUIClipStack::GUIClipStack()
    : m_Matrix(Matrix4x4f::identity), m_InverseMatrix(Matrix4x4f::identity), m_AbsoluteMousePosition(0.0F, 0.0F),
      m_PreviousAbsoluteMousePosition(0.0F, 0.0F), m_Enabled(false)
{
}

void GUIClipStack::Begin(NativeGUIEvent& event, int type)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // Kept as a position rather than a difference, so that ApplyTopClip can take both ends of the
    // move through the same clip and matrix.
    m_PreviousAbsoluteMousePosition = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    // Drops whatever an unbalanced earlier pass left behind; a matrix set before Begin does not
    // survive either.
    m_Entries.clear();
    m_Matrix = Matrix4x4f::identity;
    m_InverseMatrix = Matrix4x4f::identity;
    // Local coordinates of the root equal GUI space.
    m_Entries.push_back({Rectf(-kRootExtent, -kRootExtent, 4.0F * kRootExtent, 4.0F * kRootExtent), Vector2f(kRootExtent, kRootExtent), Vector2f(0.0F, 0.0F)});
    ApplyTopClip(event, type);
}

// The rectangle is given in the local coordinates of the current top, and is stored in the space
// all entries share, cut to its parent. Example: in a parent spanning 100 to 300 with no scroll, x
// -20 and width 50 give 80 to 130. The cut moves the left edge to 100 and the scroll offset to
// -20, leaving a width of 30, and local 0 still lies at 80.
void GUIClipStack::Push(NativeGUIEvent& event, int type, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Entries.empty())
    {
        ReportError("GUIClip pushing empty stack not allowed.", __LINE__);
        return;
    }
    const Entry& top = m_Entries.back();
    float x0 = screenRect.x + top.rect.x + top.scrollOffset.x;
    float y0 = screenRect.y + top.rect.y + top.scrollOffset.y;
    const float x1 = x0 + screenRect.width;
    const float y1 = y0 + screenRect.height;
    // A cut left or top edge moves the scroll offset, so content stays where it was.
    if (x0 < top.rect.x)
    {
        scrollOffset.x += x0 - top.rect.x;
        x0 = top.rect.x;
    }
    if (y0 < top.rect.y)
    {
        scrollOffset.y += y0 - top.rect.y;
        y0 = top.rect.y;
    }
    // The outer max keeps a rectangle that lies wholly outside its parent at size zero instead of
    // negative: with a parent ending at 300, a child from 350 to 400 gets right = 350 and width 0.
    const float right = std::max(std::min(x1, top.rect.x + top.rect.width), x0);
    const float bottom = std::max(std::min(y1, top.rect.y + top.rect.height), y0);
    Entry entry;
    entry.rect = Rectf(x0, y0, right - x0, bottom - y0);
    entry.scrollOffset = scrollOffset;
    // The sum of edge and scroll offset is the same before and after the cut, so clipping does not
    // shift the render offset. Without a reset the child inherits its parent's.
    entry.renderOffset = resetOffset ? Vector2f(x0 + scrollOffset.x + renderOffset.x, y0 + scrollOffset.y + renderOffset.y) : top.renderOffset;
    // The reference to the top may dangle once the vector grows, so the new entry is complete
    // before this call.
    m_Entries.push_back(entry);
    ApplyTopClip(event, type);
}

void GUIClipStack::Pop(NativeGUIEvent& event, int type)
{
    // The root can't be popped here; only End takes it off.
    if (m_Entries.size() <= 1)
    {
        ReportError("Invalid GUIClip stack popping", __LINE__);
        return;
    }
    m_Entries.pop_back();
    // Gives the event and the device back the parent's coordinates, so code after the pop sees the
    // same mouse position as before the push.
    ApplyTopClip(event, type);
}

void GUIClipStack::End(int type)
{
    if (m_Entries.size() == 1)
        m_Entries.pop_back();
    else if (type == NativeGUIEvent::kIgnore || type == NativeGUIEvent::kUsed)
    {
        // Script code may have left the pass early after using the event.
        if (!m_Entries.empty())
            m_Entries.pop_back();
    }
    else if (m_Entries.empty())
        ReportError("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced (type:" + std::to_string(type) + ")", __LINE__);
    else
        ReportError("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced (type:" + std::to_string(type) + ")", __LINE__);
}

void GUIClipStack::SetMatrix(NativeGUIEvent& event, int type, const Matrix4x4f& matrix)
{
    // Inverted into a temporary, so a singular matrix leaves the old pair in place and the two
    // members always match.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
    {
        ReportError("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?", __LINE__);
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Entries.empty())
        ApplyTopClip(event, type);
}

Vector2f GUIClipStack::Clip(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0F, 0.0F);
    const Entry& top = m_Entries.back();
    const Vector2f p = Transformed(m_InverseMatrix, point);
    return Vector2f(p.x - top.rect.x - top.scrollOffset.x, p.y - top.rect.y - top.scrollOffset.y);
}

Vector2f GUIClipStack::UnclipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0F, 0.0F);
    const Entry& top = m_Entries.back();
    const Vector2f p = Transformed(m_Matrix, point);
    return Vector2f(p.x + top.rect.x + top.scrollOffset.x, p.y + top.rect.y + top.scrollOffset.y);
}

// Only the top's offsets are added: the result is in the space of the stored rectangles, with the
// matrix not applied.
Rectf GUIClipStack::UnclipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf();
    const Entry& top = m_Entries.back();
    return Rectf(rect.x + top.rect.x + top.scrollOffset.x, rect.y + top.rect.y + top.scrollOffset.y, rect.width, rect.height);
}

void GUIClipStack::ApplyTopClip(NativeGUIEvent& event, int type)
{
    if (m_Entries.empty())
        return;
    const Entry& top = m_Entries.back();
    // Computed from the absolute position each time, not from the event's current value, so nested
    // pushes don't add up their offsets.
    event.mousePosition = Clip(m_AbsoluteMousePosition);
    m_Enabled = Contains(top.rect, Transformed(m_InverseMatrix, m_AbsoluteMousePosition));
    // A wheel event keeps its delta as delivered. For the others the clip offsets cancel out and
    // only the matrix matters: under a scale of 2, a move of 10 becomes 5.
    if (type != NativeGUIEvent::kScrollWheel)
    {
        const Vector2f previous = Clip(m_PreviousAbsoluteMousePosition);
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
    }
    // The visible part in local coordinates: a scroll offset of -20 and a width of 30 give 20 to
    // 50.
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.rect.width, top.rect.height);
    if (type == NativeGUIEvent::kRepaint)
        ProgramDevice(top);
}

// A point v in the top's local coordinates lands on screen pixel matrix x (v + origin +
// scroll offset), and the clip texture masks everything outside the visible rectangle.
void GUIClipStack::ProgramDevice(const Entry& top)
{
    GfxDevice* device = GetGfxDevicePtr();
    ScreenManager* screen = GetScreenManagerPtr();
    // The screen size is a divisor below, so a screen without an area programs nothing.
    if (device == nullptr || screen == nullptr || screen->GetWidth() <= 0 || screen->GetHeight() <= 0)
        return;
    const float screenWidth = float(screen->GetWidth());
    const float screenHeight = float(screen->GetHeight());
    const float w = std::max(top.rect.width, 0.0F);
    const float h = std::max(top.rect.height, 0.0F);
    // Rounded to whole pixels. The render offset changes only where things are drawn; Clip ignores
    // it, so mouse coordinates stay the same.
    const float ix = std::floor(top.rect.x - top.renderOffset.x + 0.5F);
    const float iy = std::floor(top.rect.y - top.renderOffset.y + 0.5F);
    // This factor cancels against the width of the orthographic range below. With a clip 200 wide
    // on a screen of 800 it is 0.25: x 100 becomes 25, which is 1/8 of the range, the same as 100
    // of 800 pixels.
    const float sx = std::floor(w + 0.5F) / screenWidth;
    const float sy = std::floor(h + 0.5F) / screenHeight;

    const Vector3f q = m_Matrix.MultiplyPoint3(Vector3f(ix, iy, 0.0F));
    Matrix4x4f local;
    Matrix4x4SetTranslate(local, Vector3f(q.x * sx, q.y * sy, 0.0F));
    Matrix4x4Scale(local, Vector3f(sx, sy, 1.0F));

    device->SetViewport(0, 0, screen->GetWidth(), screen->GetHeight());
    SetClipTextureRect(m_VisibleRect);

    const Vector3f o = m_Matrix.MultiplyPoint3(Vector3f(-top.scrollOffset.x, -top.scrollOffset.y, 0.0F));
    const float ox = o.x * sx;
    const float oy = o.y * sy;
    const float width = std::floor(top.rect.width + 0.5F);
    const float height = std::floor(top.rect.height + 0.5F);
    Matrix4x4f ortho;
    // Bottom and top are passed swapped, so y grows downwards.
    Matrix4x4SetOrtho(ortho, ox, ox + width, oy + height, oy, -1.0F, 100.0F);
    Matrix4x4f localAndMatrix;
    MultiplyMatrices4x4(local.m_Data, m_Matrix.m_Data, localAndMatrix.m_Data);
    Matrix4x4f projection;
    MultiplyMatrices4x4(ortho.m_Data, localAndMatrix.m_Data, projection.m_Data);
    ApplyHalfTexelOffset(*device, true, projection);
    device->SetProjectionMatrix(projection);
    // With an identity view, eye space matches the local coordinates in which the clip texture is
    // looked up.
    device->SetViewMatrix(Matrix4x4f::identity.m_Data);
}

GUIClipStack& GetGUIClipStack()
{
    if (s_ClipStack == nullptr)
        s_ClipStack = new GUIClipStack();
    return *s_ClipStack;
}

// References obtained earlier become invalid; a later GetGUIClipStack makes a new, empty stack.
void DeleteGUIClipStack()
{
    delete s_ClipStack;
    s_ClipStack = nullptr;
}

// Maps the rectangle's edges to 1/16 and 15/16 of the texture. Example: x 20 and width 35 give
// scale 0.025 and translation -0.4375, so 20 maps to 0.0625 and 55 to 0.9375.
void SetClipTextureRect(const Rectf& rect)
{
    // Stored before the device is looked at, so GetCurrentClipRect answers even without one.
    s_CurrentClipRect = rect;
    // An empty rectangle maps every point onto the transparent border: scale and
    // translation 0 on that axis (1/0 and NaN would leave masking to NaN sampling).
    const float scaleX = rect.width > 0.0F ? kClipTextureInside / rect.width : 0.0F;
    const float scaleY = rect.height > 0.0F ? kClipTextureInside / rect.height : 0.0F;
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = scaleX;
    matrix.Get(1, 1) = scaleY;
    // With the 1 in the last column this makes the third coordinate 1 whatever the depth of the
    // point.
    matrix.Get(2, 2) = 0.0F;
    matrix.Get(0, 3) = rect.width > 0.0F ? kClipTextureBorder - rect.x * scaleX : 0.0F;
    matrix.Get(1, 3) = rect.height > 0.0F ? kClipTextureBorder - rect.y * scaleY : 0.0F;
    matrix.Get(2, 3) = 1.0F;
    // Looked up once, on the first call; a result of -1 is kept too, and the matrix is then never
    // uploaded.
    static const int s_MatrixIndex = BuiltinMatrixIndex("_GUIClipTextureMatrix");
    if (GfxDevice* device = GetGfxDevicePtr(); device != nullptr && s_MatrixIndex >= 0)
        device->GetBuiltinParamValues().SetMatrixParam(s_MatrixIndex, matrix);
}

const Rectf& GetCurrentClipRect()
{
    return s_CurrentClipRect;
}

void InitializeClipTexture()
{
    static bool s_Made = false;
    if (s_Made)
        return;
    // Set before the texture is made, so a failed attempt is not repeated.
    s_Made = true;
    Texture2D* texture = CreateBuiltinTexture2D(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, [](uint8_t* texel, int x, int y, int width, int height) {
        *texel = x == 0 || y == 0 || x == width - 1 || y == height - 1 ? 0 : 255;
    }, false);
    if (texture == nullptr)
        return;
    // Point filtering keeps the mask's edge hard, where blending would fade content near it.
    // Clamping repeats the transparent border outwards, so points far outside the rectangle stay
    // masked instead of wrapping back into the opaque inside.
    texture->GetSettings().m_FilterMode = kPointFilter;
    texture->GetSettings().m_WrapMode = kClampWrap;
    texture->ApplySettings();
    Hueform::PropertySheet* global = Hueform::GetGlobalProperties();
    if (global == nullptr)
        return;
    const FastPropertyName name("_GUIClipTexture");
    global->SetTexture(name, texture);
    // Looked up at the drawn positions in the top clip's local coordinates, whatever texture
    // coordinates the vertices carry: eye-linear, as text meshes are placed by the view matrix.
    TexEnv* env = global->GetTexEnvForBinding(name, FastPropertyName("_GUIClipTextureMatrix").index);
    if (env != nullptr)
        env->SetTexGen(kTexGenEyeLinear);
}

#pragma once
#include <vector>
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

// The nested clip rectangles of one GUI pass with the GUI matrix. Each change of the top
// rewrites the event's mouse position and delta into the top's local coordinates and, on a
// repaint, points the device's projection and the clip texture's matrix at the top.
class GUIClipStack
{
public:
    struct Entry
    {
        // In GUI space, already cut to the parent.
        Rectf rect;
        // Added to local coordinates to reach GUI space.
        Vector2f scrollOffset;
        // Subtracted from the origin when drawing.
        Vector2f renderOffset;
    };

    GUIClipStack();

    void Begin(NativeGUIEvent& event, int type);
    void End(int type);
    void EndThroughException() { m_Entries.clear(); }
    void Push(NativeGUIEvent& event, int type, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop(NativeGUIEvent& event, int type);
    void SetMatrix(NativeGUIEvent& event, int type, const Matrix4x4f& matrix);

    // GUI-screen point to the top's local coordinates, and back; (0, 0) with an empty stack.
    Vector2f Clip(const Vector2f& point) const;
    Vector2f UnclipPoint(const Vector2f& point) const;
    Rectf UnclipRect(const Rectf& rect) const;

    bool GetEnabled() const { return m_Enabled; }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    void ApplyTopClip(NativeGUIEvent& event, int type);
    void ProgramDevice(const Entry& top);

    std::vector<Entry> m_Entries;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_PreviousAbsoluteMousePosition;
    Rectf m_VisibleRect;
    bool m_Enabled;
};

GUIClipStack& GetGUIClipStack();
void DeleteGUIClipStack();

// The rectangle the GUI materials clip to, as the matrix that maps it onto the clip
// texture's opaque inside; also used by the style drawing to clip content.
void SetClipTextureRect(const Rectf& rect);
const Rectf& GetCurrentClipRect();
// Made once: the 16 x 16 alpha mask, opaque inside a one-texel transparent border, bound as
// the global "_GUIClipTexture" read through "_GUIClipTextureMatrix".
void InitializeClipTexture();

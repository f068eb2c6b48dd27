#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GUI/UTF16String.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

class ChannelAssigns;
class Font;
class Mesh;

// One string laid out for the GUI in one font, size, style, alignment, wrap width and tab
// size: a mesh of glyph quads, its extents and the pixel position of every caret position.
// Immediate-mode GUI code measures and draws the same strings several times a frame, so
// generators are cached process-wide and dropped after six frames without use. Lines run
// downward from the origin; left-aligned lines start at x = 0, right-aligned ones end
// there and centred ones straddle it. Main thread only.
class TextMeshGenerator2
{
public:
    // 16-bit indices: at most this many code units are laid out.
    static constexpr int kMaxCharacters = 16382;

    // The cached generator for these settings, made when missing; null only without any
    // font (none given and no built-in one).
    static TextMeshGenerator2* Get(const UTF16String& text, Font* font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle);
    // Once a frame: drops the generators unused for six frames.
    static void GarbageCollect();
    // Drops every generator.
    static void Flush();
    static size_t GetCacheSize();

    ~TextMeshGenerator2();
    TextMeshGenerator2(const TextMeshGenerator2&) = delete;
    TextMeshGenerator2& operator=(const TextMeshGenerator2&) = delete;

    // Where the mesh's origin goes in rect, for the alignment.
    Vector2f TextOrigin(const Rectf& rect) const;
    // The caret at index (clamped to the laid-out characters) placed in rect.
    Vector2f CursorPositionAt(const Rectf& rect, int index) const;
    // The caret index nearest to point.
    int CursorIndexAt(const Rectf& rect, const Vector2f& point) const;
    // Draws the mesh with the current pass and marks the generator used this frame.
    void DrawMesh(const ChannelAssigns& channels);

    const Rectf& GetExtents() const { return m_Extents; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    Mesh* GetMesh() const { return m_Mesh; }
    InstanceID GetFontInstanceID() const { return m_Font; }
    int GetFontSize() const { return m_FontSize; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    TextMeshGenerator2(const UTF16String& text, Font& font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle);
    bool Matches(InstanceID font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle, const UTF16String& text) const;
    void Generate(Font& font);

    float m_WrapWidth;
    int m_Alignment;
    float m_TabSize;
    InstanceID m_Font;
    int m_FontSize;
    int m_FontStyle;
    Rectf m_Extents;
    UTF16String m_Text;
    Mesh* m_Mesh;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame;
    // Of the settings it was made for; keys the cache's index.
    size_t m_Hash = 0;
};

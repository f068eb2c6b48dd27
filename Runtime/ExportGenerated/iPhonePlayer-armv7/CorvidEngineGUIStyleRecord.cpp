/*
 * Gives each script-side GUI style a native record and lets scripts draw and measure with it. Init
 * stores the record's pointer in the managed object's first field, and Internal_ApplyToCache
 * copies the managed fields into the record through offsets looked up once by name. The draw,
 * measure and cursor calls take the record's pointer and never look back at the managed fields, so
 * a change made in script shows only after the next copy. Cleanup hands the record to the main
 * thread for deletion. The register functions at the end bind all of this, the two GUI materials
 * and the cursor flash speed to their script names.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGUIStyleRecord.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/NativeGUIStyle.h"
#include "Runtime/GUI/UTF16String.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

// The script-side style's way to its native record: filling it, drawing and measuring
// with it; the GUI materials and the text-field settings.
namespace
{
    // Fixed for this player: scripts can read it through GUISettings, and no setter is bound here.
    const float kPlatformCursorFlashSpeed = 2.0F;

    // Views a managed field in place as a T. The offset is in bytes from the start of the object,
    // header included, as mono_field_get_offset reports it. Nothing checks the type, so T must
    // have the size and meaning of the managed field.
    template<class T>
    T& FieldAt(MonoObject* object, uint32_t offset)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
    }

    // The name must match the managed field exactly; one that is not found yields 0.
    uint32_t OffsetOf(MonoClass* klass, const char* name)
    {
        MonoClassField* field = mono_class_get_field_from_name(klass, name);
        return field != nullptr ? mono_field_get_offset(field) : 0;
    }

    // Where the managed style, its looks and its edge records keep their fields.
    struct StyleLayout
    {
        // Each of the eight looks and four edges is a reference to a separate managed object, so
        // these are offsets of references within the style.
        uint32_t looks[8];
        uint32_t edges[4];
        uint32_t font, imagePosition, alignment, wordWrap, clipping, contentOffset, clipOffset, fixedWidth, fixedHeight, fontSize, fontStyle;
        // Offsets inside a look object; one pair serves all eight looks because they share a
        // class.
        uint32_t background, textColor;
        // Offsets inside an edge object, shared by the four edge records in the same way.
        uint32_t left, right, top, bottom;
    };

    // Resolves the offsets from the class of the first style that arrives and reuses them for
    // every later one. A script class derived from the style works too, since Mono's lookup by
    // name also searches parent classes and inherited fields keep their offsets.
    const StyleLayout& LayoutOf(MonoObject* style)
    {
        static StyleLayout s_Layout = {};
        static bool s_Resolved = false;
        if (s_Resolved)
            return s_Layout;
        MonoClass* klass = mono_object_get_class(style);
        // The order is a contract with Internal_ApplyToCache, which pairs entry i here with entry
        // i of its own list of native looks. Index 4, for instance, is m_OnNormal here and
        // onNormal there; moving one alone would swap appearances silently.
        const char* const looks[8] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        for (int i = 0; i < 8; ++i)
            s_Layout.looks[i] = OffsetOf(klass, looks[i]);
        // The script side orders the edges border, padding, margin, overflow.
        const char* const edges[4] = {"m_Border", "m_Padding", "m_Margin", "m_Overflow"};
        for (int i = 0; i < 4; ++i)
            s_Layout.edges[i] = OffsetOf(klass, edges[i]);
        s_Layout.font = OffsetOf(klass, "m_Font");
        s_Layout.imagePosition = OffsetOf(klass, "m_ImagePosition");
        s_Layout.alignment = OffsetOf(klass, "m_Alignment");
        s_Layout.wordWrap = OffsetOf(klass, "m_WordWrap");
        s_Layout.clipping = OffsetOf(klass, "m_Clipping");
        s_Layout.contentOffset = OffsetOf(klass, "m_ContentOffset");
        s_Layout.clipOffset = OffsetOf(klass, "m_ClipOffset");
        s_Layout.fixedWidth = OffsetOf(klass, "m_FixedWidth");
        s_Layout.fixedHeight = OffsetOf(klass, "m_FixedHeight");
        s_Layout.fontSize = OffsetOf(klass, "m_FontSize");
        s_Layout.fontStyle = OffsetOf(klass, "m_FontStyle");
        // The look's class comes from the declared type of m_Normal, not from an object, so the
        // offsets can be found even when that field is null.
        MonoClass* look = mono_class_from_mono_type(mono_field_get_type(mono_class_get_field_from_name(klass, "m_Normal")));
        s_Layout.background = OffsetOf(look, "m_Background");
        s_Layout.textColor = OffsetOf(look, "m_TextColor");
        // Same route for the edges, with m_Border standing for all four.
        MonoClass* edge = mono_class_from_mono_type(mono_field_get_type(mono_class_get_field_from_name(klass, "m_Border")));
        s_Layout.left = OffsetOf(edge, "m_Left");
        s_Layout.right = OffsetOf(edge, "m_Right");
        s_Layout.top = OffsetOf(edge, "m_Top");
        s_Layout.bottom = OffsetOf(edge, "m_Bottom");
        // Set last, so the early return above only ever hands out a completely filled layout.
        s_Resolved = true;
        return s_Layout;
    }

    // Reads the ID straight from the wrapper without resolving it, so the native object need not
    // be loaded at this point. A null reference becomes kInstanceIDNone.
    InstanceID InstanceIDOf(MonoObject* wrapper)
    {
        return wrapper != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->instanceID : kInstanceIDNone;
    }

    // Borrowed for the call; a null string is empty.
    UTF16String BorrowText(MonoString* text)
    {
        if (text == nullptr)
            return UTF16String();
        // Points into the managed string's own characters, without a copy, so the result must not
        // be kept after the call. The length counts UTF-16 units: one letter followed by one
        // character outside the basic plane gives 3.
        return UTF16String(reinterpret_cast<const uint16_t*>(mono_string_chars(text)), mono_string_length(text));
    }

    // The class ID passed here is what makes the static cast valid; the two must be changed
    // together.
    Texture* TextureOf(MonoObject* image)
    {
        return static_cast<Texture*>(ScriptingWrapperToObject(image, kClassIDTexture));
    }

    // Filled in by the script side and read in place, so field order and sizes must match the
    // managed struct. With armv7's 4-byte pointers, image is at byte 0, style at 4 and position at
    // 8.
    struct DrawArguments
    {
        MonoObject* image;
        NativeGUIStyle* style;
        Rectf position;
    };

    // Also laid out by the script side, but here style comes before image, the reverse of
    // DrawArguments.
    struct SelectionArguments
    {
        NativeGUIStyle* style;
        MonoObject* image;
        Rectf position;
        int32_t firstSelected;
        int32_t lastSelected;
        ColorRGBAf cursorColor;
        ColorRGBAf selectionColor;
    };

    // Has the void* signature that the main-thread queue calls; the cast back to the real type is
    // needed for the record's destructor to run.
    void DeleteStyle(void* record)
    {
        delete static_cast<NativeGUIStyle*>(record);
    }

    // The managed object holds the only pointer to the new record and owns it until Cleanup.
    void GUIStyle_Init(MonoObject* self) { FirstFieldOf<NativeGUIStyle*>(self) = new NativeGUIStyle(); }

    // Finaliser thread: the record is freed on the main thread, away from any draw using it.
    void GUIStyle_Cleanup(MonoObject* self)
    {
        if (NativeGUIStyle* style = FirstFieldOf<NativeGUIStyle*>(self))
            QueueForMainThread(&DeleteStyle, style);
    }

    // Copies one way, from managed to native. A look or edge that is null in the managed style is
    // skipped, so the record keeps whatever it held for it before.
    void GUIStyle_Internal_ApplyToCache(MonoObject* self)
    {
        NativeGUIStyle* style = FirstFieldOf<NativeGUIStyle*>(self);
        if (style == nullptr)
            return;
        const StyleLayout& layout = LayoutOf(self);
        // Same order as the look names in LayoutOf.
        GUIStateAppearance* looks[8] = {&style->normal, &style->hover, &style->active, &style->focused,
            &style->onNormal, &style->onHover, &style->onActive, &style->onFocused};
        for (int i = 0; i < 8; ++i)
        {
            MonoObject* look = FieldAt<MonoObject*>(self, layout.looks[i]);
            if (look == nullptr)
                continue;
            // Only the instance ID goes into the record, so it holds no managed reference that the
            // garbage collector would need to know about.
            looks[i]->background = PPtr<Texture>::FromInstanceID(InstanceIDOf(FieldAt<MonoObject*>(look, layout.background)));
            looks[i]->textColor = FieldAt<ColorRGBAf>(look, layout.textColor);
        }
        // Same order as the edge names in LayoutOf.
        GUIEdgeOffsets* edges[4] = {&style->border, &style->padding, &style->margin, &style->overflow};
        for (int i = 0; i < 4; ++i)
        {
            MonoObject* edge = FieldAt<MonoObject*>(self, layout.edges[i]);
            if (edge == nullptr)
                continue;
            edges[i]->left = FieldAt<int32_t>(edge, layout.left);
            edges[i]->right = FieldAt<int32_t>(edge, layout.right);
            edges[i]->top = FieldAt<int32_t>(edge, layout.top);
            edges[i]->bottom = FieldAt<int32_t>(edge, layout.bottom);
        }
        style->font = PPtr<Font>::FromInstanceID(InstanceIDOf(FieldAt<MonoObject*>(self, layout.font)));
        style->imagePosition = FieldAt<int32_t>(self, layout.imagePosition);
        style->alignment = FieldAt<int32_t>(self, layout.alignment);
        style->wordWrap = FieldAt<MonoBoolean>(self, layout.wordWrap) != 0;
        style->clipping = FieldAt<int32_t>(self, layout.clipping);
        style->contentOffset = FieldAt<Vector2f>(self, layout.contentOffset);
        style->clipOffset = FieldAt<Vector2f>(self, layout.clipOffset);
        style->fixedWidth = FieldAt<float>(self, layout.fixedWidth);
        style->fixedHeight = FieldAt<float>(self, layout.fixedHeight);
        style->fontSize = FieldAt<int32_t>(self, layout.fontSize);
        style->fontStyle = FieldAt<int32_t>(self, layout.fontStyle);
    }

    // Unlike a style's own font, which is kept by ID, the default font is resolved to a native
    // object right away.
    void GUIStyle_SetDefaultFont(MonoObject* font) { SetGUIDefaultFont(static_cast<Font*>(ScriptingWrapperToObject(font, kClassIDFont))); }

    float GUIStyle_Internal_GetLineHeight(NativeGUIStyle* style) { return style != nullptr ? style->GetLineHeight() : 0.0F; }

    // The size goes back through the pointer and is written on both paths; a null style measures
    // as (0, 0).
    void GUIStyle_Internal_CalcSize(NativeGUIStyle* style, MonoString* text, MonoObject* image, Vector2f* size)
    {
        *size = style != nullptr ? style->CalcSize(BorrowText(text), TextureOf(image)) : Vector2f(0.0F, 0.0F);
    }

    // A null style draws nothing. The flags arrive as one-byte Mono booleans, and comparing them
    // with zero turns any nonzero value into true.
    void GUIStyle_Internal_Draw(const DrawArguments* arguments, MonoString* text, MonoBoolean isHover, MonoBoolean isActive, MonoBoolean on, MonoBoolean hasKeyboardFocus)
    {
        if (arguments->style != nullptr)
            arguments->style->Draw(arguments->position, BorrowText(text), TextureOf(arguments->image), isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0);
    }

    void GUIStyle_Internal_DrawWithTextSelection(const SelectionArguments* arguments, MonoString* text, MonoBoolean isHover, MonoBoolean isActive, MonoBoolean on,
        MonoBoolean hasKeyboardFocus, MonoBoolean drawSelectionAsComposition)
    {
        if (arguments->style != nullptr)
            arguments->style->DrawWithTextSelection(arguments->position, BorrowText(text), TextureOf(arguments->image), isHover != 0, isActive != 0, on != 0,
                hasKeyboardFocus != 0, drawSelectionAsComposition != 0, arguments->firstSelected, arguments->lastSelected, arguments->cursorColor,
                arguments->selectionColor);
    }

    // Rectangle and colour come by address because the script passes these structs by reference.
    void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(NativeGUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image, int index, const ColorRGBAf* cursorColor)
    {
        if (style != nullptr)
            style->DrawCursor(*position, BorrowText(text), TextureOf(image), index, *cursorColor);
    }

    void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(NativeGUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image, int index, Vector2f* point)
    {
        *point = style != nullptr ? style->GetCursorPixelPosition(*position, BorrowText(text), TextureOf(image), index) : Vector2f(0.0F, 0.0F);
    }

    // A null style answers 0, which a caller cannot tell from a hit on the first index.
    int GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(NativeGUIStyle* style, const Rectf* position, MonoString* text, MonoObject* image, const Vector2f* point)
    {
        return style != nullptr ? style->GetCursorStringIndex(*position, BorrowText(text), TextureOf(image), *point) : 0;
    }

    MonoObject* GUI_get_blendMaterial() { return ObjectToScriptingObject(GetGUIBlendMaterial()); }
    MonoObject* GUI_get_blitMaterial() { return ObjectToScriptingObject(GetGUIBlitMaterial()); }

    float GUISettings_Internal_GetCursorFlashSpeed() { return kPlatformCursorFlashSpeed; }
}

void RegisterGUIMaterialBindings()
{
    RegisterInternalCall("CorvidEngine.GUI::get_blendMaterial", (const void*)&GUI_get_blendMaterial);
    RegisterInternalCall("CorvidEngine.GUI::get_blitMaterial", (const void*)&GUI_get_blitMaterial);
}

void RegisterGUISettingsBindings()
{
    RegisterInternalCall("CorvidEngine.GUISettings::Internal_GetCursorFlashSpeed", (const void*)&GUISettings_Internal_GetCursorFlashSpeed);
}

// The cast to const void* drops each function's signature, so the compiler cannot notice a
// mismatch. When a parameter changes here, the managed declaration must change with it, and the
// string must keep the exact class and method name.
void RegisterGUIStyleRecordBindings()
{
    RegisterInternalCall("CorvidEngine.GUIStyle::Init", (const void*)&GUIStyle_Init);
    RegisterInternalCall("CorvidEngine.GUIStyle::Cleanup", (const void*)&GUIStyle_Cleanup);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_ApplyToCache", (const void*)&GUIStyle_Internal_ApplyToCache);
    RegisterInternalCall("CorvidEngine.GUIStyle::SetDefaultFont", (const void*)&GUIStyle_SetDefaultFont);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_GetLineHeight", (const void*)&GUIStyle_Internal_GetLineHeight);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_CalcSize", (const void*)&GUIStyle_Internal_CalcSize);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_Draw", (const void*)&GUIStyle_Internal_Draw);
    RegisterInternalCall("CorvidEngine.GUIStyle::Internal_DrawWithTextSelection", (const void*)&GUIStyle_Internal_DrawWithTextSelection);
    RegisterInternalCall("CorvidEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", (const void*)&GUIStyle_INTERNAL_CALL_Internal_DrawCursor);
    RegisterInternalCall("CorvidEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition", (const void*)&GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition);
    RegisterInternalCall("CorvidEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex", (const void*)&GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex);
}

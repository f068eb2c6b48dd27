/*
 * Builds the default GUI skin as a MonoBehaviour whose managed instance holds a font and a set of
 * styles, and paints the textures those styles show. MakeBuiltinSkin finds the script, font and
 * style class, paints the texture rows, creates the skin, and then has MakeStyle build one style
 * for each entry of kSlots. Colours come from words in the texture names, so a row's name decides
 * both who uses it and how it looks. Managed fields are reached by name, so the names in the table
 * must match the script classes.
 */
#include "Tools/ContentBuilder/BuiltinSkin.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tools/ContentBuilder/NewDefaultObject.h"

const char* const kBuiltinSkinScriptName = "GUISkin";
const char* const kBuiltinSkinResourceName = "GameSkin/GameSkin.guiskin";

// A flat panel with a one-pixel darker outline, lighter when hovered, darker when
// pressed and bluer when on, so the states read apart on screen.
std::array<uint8_t, 4> BuiltinSkinTexel(const std::string& name, int x, int y)
{
    // The words are searched for anywhere in the name and their effects add up. For "button on
    // hover.png" the shade is 0.3 + 0.12 = 0.42 and blue is 0.67, which gives an inner texel of
    // 107, 107, 171.
    float shade = name.find("thumb") != std::string::npos ? 0.55F : 0.3F;
    if (name.find("hover") != std::string::npos)
        shade += 0.12F;
    if (name.find("active") != std::string::npos)
        shade -= 0.1F;
    // The leading space matters: "button.png" contains "on" as well, but only "button on.png" is
    // an on state.
    const bool on = name.find(" on") != std::string::npos;
    const float rgb[3] = {shade, shade, on ? shade + 0.25F : shade};
    const bool edge = x == 0 || y == 0 || x == kBuiltinSkinTextureSize - 1 || y == kBuiltinSkinTextureSize - 1;
    std::array<uint8_t, 4> texel;
    // The largest channel value is 0.55 + 0.12 + 0.25 = 0.92, so the result fits a byte. The
    // outline has half the brightness: a shade of 0.42 is stored as 54 there and as 107 inside.
    for (int c = 0; c < 3; ++c)
        texel[size_t(c)] = uint8_t((edge ? rgb[c] * 0.5F : rgb[c]) * 255.0F + 0.5F);
    // The outline is opaque, while the inside lets about 15 percent of what lies behind it
    // through.
    texel[3] = edge ? 255 : 217;
    return texel;
}

namespace
{
const char* const kSkinTexturePrefix = "GameSkin/";
const int kClampWrapMode = 1;

// Takes the full row name, folder included. The pixel pointer moves on by 4 bytes per texel and is
// not reset between rows, so the rows are written one straight after another.
void PaintSkinTexture(const std::string& name, Texture2D& texture)
{
    texture.InitTexture(kBuiltinSkinTextureSize, kBuiltinSkinTextureSize, kTexFormatRGBA32, 0, 1);
    texture.GetSettings().m_WrapMode = kClampWrapMode;
    uint8_t* pixel = texture.GetRawImageData();
    for (int y = 0; y < kBuiltinSkinTextureSize; ++y)
        for (int x = 0; x < kBuiltinSkinTextureSize; ++x, pixel += 4)
        {
            const std::array<uint8_t, 4> texel = BuiltinSkinTexel(name, x, y);
            std::copy(texel.begin(), texel.end(), pixel);
        }
}

// Sets fields of live managed objects by name; the builder's own classes have them all.
struct ManagedFields
{
    static MonoClassField* Field(MonoObject* owner, const char* name)
    {
        return mono_class_get_field_from_name(mono_object_get_class(owner), name);
    }
    // Only for fields of a reference type: Mono copies the field's content into the pointer, and a
    // value type would not fit that.
    static MonoObject* Get(MonoObject* owner, const char* name)
    {
        MonoObject* value = nullptr;
        mono_field_get_value(owner, Field(owner, name), &value);
        return value;
    }
    // Object references go through SetObject and plain values through SetValue. SetValue copies
    // raw memory, so the pointer must lead to data of exactly the field's type, such as an int for
    // an edge or four floats for a colour.
    static void SetObject(MonoObject* owner, const char* name, MonoObject* value) { SetObjectField(owner, Field(owner, name), value); }
    static void SetValue(MonoObject* owner, const char* name, const void* value) { mono_field_set_value(owner, Field(owner, name), const_cast<void*>(value)); }
};

struct EdgeValues
{
    // The table below fills these by position, so the order must stay: a toggle's padding of {15,
    // 0, 3, 0} means 15 on the left and 3 at the top.
    int left, right, top, bottom;
};

void SetEdges(MonoObject* style, const char* name, EdgeValues edges)
{
    // Changes the offsets object the style already holds instead of making one, so the style's
    // constructor must have run before this.
    MonoObject* offsets = ManagedFields::Get(style, name);
    ManagedFields::SetValue(offsets, "m_Left", &edges.left);
    ManagedFields::SetValue(offsets, "m_Right", &edges.right);
    ManagedFields::SetValue(offsets, "m_Top", &edges.top);
    ManagedFields::SetValue(offsets, "m_Bottom", &edges.bottom);
}

// One state look of a slot: the field and the texture row it draws.
struct SkinLook
{
    const char* field;
    const char* texture;
};

// One style of the skin: the skin field it goes to, its backgrounds by state, and its spacing.
// Looks that are not listed are zero-initialised, and the first null field ends the list in
// MakeStyle, so there can be no gaps.
struct SkinSlot
{
    const char* field;
    SkinLook looks[5];
    EdgeValues border, padding, margin;
    int alignment;
};

const int kUpperLeft = 0;
const int kMiddleLeft = 3;
const int kMiddleCenter = 4;

// Texture names are joined to the folder prefix and must match a row character for character, or
// MakeStyle fails and the skin with it. Several slots may share a texture. Text fields use the
// "on" image for focus, so it is painted bluer although the state is not an on state. An empty
// list of looks gives a style without backgrounds.
const SkinSlot kSlots[] = {
    {"m_BoxStyle", {{"m_Normal", "box.png"}}, {3, 3, 3, 3}, {4, 4, 4, 4}, {4, 4, 4, 4}, kUpperLeft},
    {"m_ButtonStyle", {{"m_Normal", "button.png"}, {"m_Hover", "button hover.png"}, {"m_Active", "button active.png"}, {"m_OnNormal", "button on.png"}, {"m_OnHover", "button on hover.png"}},
        {3, 3, 3, 3}, {6, 6, 3, 3}, {4, 4, 4, 4}, kMiddleCenter},
    {"m_ToggleStyle", {{"m_Normal", "toggle.png"}, {"m_Hover", "toggle hover.png"}, {"m_Active", "toggle active.png"}, {"m_OnNormal", "toggle on.png"}, {"m_OnHover", "toggle on hover.png"}},
        {2, 2, 2, 2}, {15, 0, 3, 0}, {4, 4, 4, 4}, kUpperLeft},
    {"m_LabelStyle", {}, {0, 0, 0, 0}, {3, 3, 3, 3}, {4, 4, 4, 4}, kUpperLeft},
    {"m_TextFieldStyle", {{"m_Normal", "textfield.png"}, {"m_Hover", "textfield hover.png"}, {"m_Focused", "textfield on.png"}}, {3, 3, 3, 3}, {3, 3, 3, 3}, {4, 4, 4, 4}, kMiddleLeft},
    {"m_TextAreaStyle", {{"m_Normal", "textfield.png"}, {"m_Hover", "textfield hover.png"}, {"m_Focused", "textfield on.png"}}, {3, 3, 3, 3}, {3, 3, 3, 3}, {4, 4, 4, 4}, kUpperLeft},
    {"m_WindowStyle", {{"m_Normal", "window.png"}, {"m_OnNormal", "window on.png"}}, {3, 3, 3, 3}, {8, 8, 18, 8}, {0, 0, 0, 0}, kUpperLeft},
    {"m_HorizontalSliderStyle", {{"m_Normal", "horizontalslider.png"}}, {3, 3, 0, 0}, {-1, -1, 0, 0}, {4, 4, 4, 4}, kUpperLeft},
    {"m_HorizontalSliderThumbStyle", {{"m_Normal", "slider thumb.png"}, {"m_Hover", "slidert humb hover.png"}, {"m_Active", "slider thumb active.png"}}, {3, 3, 3, 3}, {7, 7, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
    {"m_VerticalSliderStyle", {{"m_Normal", "verticalslider.png"}}, {0, 0, 3, 3}, {0, 0, -1, -1}, {4, 4, 4, 4}, kUpperLeft},
    {"m_VerticalSliderThumbStyle", {{"m_Normal", "slider thumb.png"}, {"m_Hover", "slidert humb hover.png"}, {"m_Active", "slider thumb active.png"}}, {3, 3, 3, 3}, {0, 0, 7, 7}, {0, 0, 0, 0}, kUpperLeft},
    {"m_HorizontalScrollbarStyle", {{"m_Normal", "horizontal scrollbar.png"}}, {3, 3, 0, 0}, {0, 0, 0, 0}, {4, 4, 1, 4}, kUpperLeft},
    {"m_HorizontalScrollbarThumbStyle", {{"m_Normal", "horizontal scrollbar thumb.png"}}, {3, 3, 3, 3}, {6, 6, 6, 0}, {0, 0, 1, 0}, kUpperLeft},
    {"m_HorizontalScrollbarLeftButtonStyle", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
    {"m_HorizontalScrollbarRightButtonStyle", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
    {"m_VerticalScrollbarStyle", {{"m_Normal", "vertical scrollbar.png"}}, {0, 0, 3, 3}, {0, 0, 0, 0}, {1, 4, 4, 4}, kUpperLeft},
    {"m_VerticalScrollbarThumbStyle", {{"m_Normal", "vertical scrollbar thumb.png"}}, {3, 3, 3, 3}, {6, 0, 6, 6}, {1, 0, 0, 0}, kUpperLeft},
    {"m_VerticalScrollbarUpButtonStyle", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
    {"m_VerticalScrollbarDownButtonStyle", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
    {"m_ScrollViewStyle", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, kUpperLeft},
};

// Every state gets the text colour, including those for which a slot lists no texture.
const char* const kLookFields[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

// The first row of exactly T's class with this name, or null. Rows of different classes may share
// a name.
template<class T>
T* FindRow(const std::vector<BuiltinResourceRow>& resources, const std::string& name)
{
    for (const BuiltinResourceRow& row : resources)
        if (row.object->GetClassID() == T::kClassID && row.name == name)
            return static_cast<T*>(row.object);
    return nullptr;
}

MonoObject* MakeStyle(const SkinSlot& slot, MonoClass* styleClass, const std::vector<BuiltinResourceRow>& resources, std::string& problem)
{
    // mono_object_new only allocates; the next call runs the default constructor. That constructor
    // has to create the state and offset objects, since the code below fetches them from the style
    // and writes into them.
    MonoObject* style = mono_object_new(mono_domain_get(), styleClass);
    mono_runtime_object_init(style);
    const float textColor[4] = {0.9F, 0.9F, 0.9F, 1.0F};
    for (const char* look : kLookFields)
        ManagedFields::SetValue(ManagedFields::Get(style, look), "m_TextColor", textColor);
    for (const SkinLook& look : slot.looks)
    {
        if (look.field == nullptr)
            break;
        Texture2D* texture = FindRow<Texture2D>(resources, std::string(kSkinTexturePrefix) + look.texture);
        if (texture == nullptr)
        {
            problem = std::string("the default skin needs the Texture2D row ") + kSkinTexturePrefix + look.texture;
            return nullptr;
        }
        // The background is set on the state object that the style already holds, so the text
        // colour given to it above is kept.
        ManagedFields::SetObject(ManagedFields::Get(style, look.field), "m_Background", ObjectToScriptingObject(texture));
    }
    SetEdges(style, "m_Border", slot.border);
    SetEdges(style, "m_Padding", slot.padding);
    SetEdges(style, "m_Margin", slot.margin);
    ManagedFields::SetValue(style, "m_Alignment", &slot.alignment);
    return style;
}
}

MonoBehaviour* MakeBuiltinSkin(const std::vector<BuiltinResourceRow>& resources, MonoManager& monoManager, std::string& problem)
{
    MonoScript* script = FindRow<MonoScript>(resources, kBuiltinSkinScriptName);
    Font* font = FindRow<Font>(resources, kBuiltinFontResourceName);
    MonoClass* styleClass = monoManager.GetEngineClass("GUIStyle", true);
    // Checked before any texture is painted or any object created, so a failure here leaves the
    // rows as they were.
    if (script == nullptr || font == nullptr || styleClass == nullptr)
    {
        problem = std::string("the default skin needs the MonoScript row ") + kBuiltinSkinScriptName + " and the built-in font";
        return nullptr;
    }
    // Paints every texture row whose name starts with the prefix, whether or not a slot uses it. A
    // name shorter than the prefix compares unequal and is passed over.
    for (const BuiltinResourceRow& row : resources)
        if (row.object->GetClassID() == Texture2D::kClassID && row.name.compare(0, strlen(kSkinTexturePrefix), kSkinTexturePrefix) == 0)
            PaintSkinTexture(row.name, *static_cast<Texture2D*>(row.object));

    MonoBehaviour* skin = NewDefaultObject<MonoBehaviour>(kClassIDMonoBehaviour);
    // The managed instance is made from the script's class, so the script has to be set before the
    // instance is asked for.
    skin->SetScript(PPtr<MonoScript>(script));
    MonoObject* instance = skin->GetInstance();
    if (instance == nullptr)
    {
        problem = "the default skin's script class cannot be instantiated";
        return nullptr;
    }
    skin->SetName(kBuiltinSkinResourceName);
    ManagedFields::SetObject(instance, "m_Font", ObjectToScriptingObject(font));
    // Each style is stored in its skin field as soon as it is built. The first one that cannot be
    // built ends the work, and problem then names the texture row it lacked.
    for (const SkinSlot& slot : kSlots)
    {
        MonoObject* style = MakeStyle(slot, styleClass, resources, problem);
        if (style == nullptr)
            return nullptr;
        ManagedFields::SetObject(instance, slot.field, style);
    }
    return skin;
}

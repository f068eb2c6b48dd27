/*
 * Native helpers that C# tests call by name once Register() has bound them. Arguments arrive as
 * script wrappers; CameraOf, RendererOf and MeshOf turn one into its native object, and the probes
 * then act on that object directly. Objects made here are configured first, then woken as created
 * by code, and go back to the test as wrappers. Two pieces of state outlast a call: the running
 * log capture, and the cooking kit that the first cooking call sets up.
 */
#pragma once
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Tests/Support/EngineObjects.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/FakeCookingKit.h"
#include "Tests/Support/HeapInUse.h"
#include "Tests/Support/LogCapture.h"

#include <memory>
#include <string>

// Internal calls of CorvidApiTests.EngineProbe: what C# tests need to see or set
// in the engine beyond the script API. StartLogCapture() records log entries until
// TakeLogSources() hands back each one's "file|message".
namespace ScriptTestProbes
{
// Null means that no capture is running. The static sits inside an inline function, so all source
// files including this header share one capture.
inline std::unique_ptr<LogCapture>& Capture()
{
    static std::unique_ptr<LogCapture> capture;
    return capture;
}

inline void StartLogCapture()
{
    // The old capture is destroyed before the new one is built. With the assignment alone, the new
    // one would be constructed while the old one still existed.
    Capture().reset();
    Capture() = std::make_unique<LogCapture>();
}

inline MonoArray* TakeLogSources()
{
    std::vector<LoggedEntry> entries;
    // Without a running capture the list stays empty, so the caller gets an array of length 0 and
    // not null.
    if (Capture() != nullptr)
        entries = Capture()->Take();
    // The entries are already held locally, so the capture can end before any script object is
    // allocated. A second take without a new start returns an empty array.
    Capture().reset();
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), entries.size());
    // An entry with file "A.cpp" and message "x|y" becomes "A.cpp|x|y", so a test should split at
    // the first bar. mono_array_setref stores the reference through the garbage collector's write
    // barrier, which a plain store would skip.
    for (size_t i = 0; i < entries.size(); ++i)
        mono_array_setref(array, i, CppStringToScripting(entries[i].file + "|" + entries[i].message));
    return array;
}

// The result is dereferenced unchecked, so the wrapper must have a live native camera behind it.
// RendererOf and MeshOf ask the same of theirs.
inline Camera& CameraOf(MonoObject* camera)
{
    return *static_cast<Camera*>(ScriptingWrapperToObject(camera, kClassIDCamera));
}

inline void SetCameraViewport(MonoObject* camera, const Rectf& rect)
{
    CameraOf(camera).SetNormalizedViewportRect(rect);
}

inline void SetCameraOrthographic(MonoObject* camera, MonoBoolean orthographic)
{
    CameraOf(camera).SetOrthographic(orthographic != 0);
}

// A material without a shader, made as code makes objects.
inline MonoObject* NewMaterial(MonoString* name)
{
    Object* made = CreateObjectOfClass(kClassIDMaterial, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    // Defaults go in first and the name after them, so both are in place when WakeUp runs.
    made->ResetToDefaults();
    made->SetName(ScriptingStringToCpp(name).c_str());
    made->WakeUp(kWakeUpCreatedByCode);
    return ObjectToScriptingObject(made);
}

// A font whose printable ASCII glyphs all advance 8 units, lines 16 apart: text
// positions in C# tests follow from the character counts.
inline MonoObject* NewFixedAdvanceFont()
{
    Font* font = NewObject<Font>("fixed advance");
    font->m_GridFont = false;
    font->m_LineSpacing = 16.0F;
    font->m_FontSize = 16;
    // Codes 32 to 126 get an entry, 95 in all; tab, newline and anything beyond ASCII get none.
    // With 8 units each, "abc" advances 24.
    for (int code = 32; code < 127; ++code)
    {
        CharacterInfo info;
        info.index = code;
        // Each glyph has the same rectangle and texture area, so only the advance and line spacing
        // matter to a layout test, not what is drawn.
        info.vert = Rectf(0.0F, -2.0F, 6.0F, -10.0F);
        info.uv = Rectf(0.0F, 0.0F, 0.1F, 0.1F);
        info.width = 8.0F;
        font->m_CharacterRects.push_back(info);
    }
    // Comes after the glyph list and metrics are filled, so the font wakes with its final
    // contents.
    font->WakeUp(kWakeUpCreatedByCode);
    return ObjectToScriptingObject(font);
}

// The user types into the front keyboard; false when none is open.
inline MonoBoolean TypeOnKeyboard(MonoString* text, MonoBoolean done)
{
    OnScreenKeyboard* keyboard = GetFrontOnScreenKeyboard();
    if (keyboard == nullptr)
        return false;
    // Replaces the whole text and does not append to it. The done flag is overwritten too, so
    // passing false clears one set earlier.
    keyboard->text = ScriptingStringToCpp(text);
    keyboard->done = done != 0;
    return true;
}

// How the front keyboard was opened: "text|multiline|secure", the flags as 0 or 1; empty
// when none is open.
inline MonoString* FrontKeyboardRequest()
{
    const OnScreenKeyboard* keyboard = GetFrontOnScreenKeyboard();
    if (keyboard == nullptr)
        return CppStringToScripting("");
    // Reads openedText, which TypeOnKeyboard leaves alone, so typing through that probe does not
    // change the answer. A multiline, non-secure keyboard opened with "hi" gives "hi|1|0"; one
    // opened with no text gives "|0|0", which still differs from the empty string for no keyboard.
    return CppStringToScripting(keyboard->openedText + "|" + (keyboard->multiline ? "1" : "0") + "|" + (keyboard->secure ? "1" : "0"));
}

inline Renderer& RendererOf(MonoObject* renderer)
{
    return *static_cast<Renderer*>(ScriptingWrapperToObject(renderer, kClassIDRenderer));
}

// The renderer's material list becomes exactly these instance IDs.
inline void SetRendererMaterials(MonoObject* renderer, MonoArray* instanceIDs)
{
    Renderer& target = RendererOf(renderer);
    const int count = int(GetScriptingArrayLengthOrZero(instanceIDs));
    // The list is sized before the loop so that every slot exists when it is set. An array of
    // length 0 leaves the renderer with no materials.
    target.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
        target.SetMaterial(i, PPtr<Corvid::Material>::FromInstanceID(GetScriptingArrayStart<int32_t>(instanceIDs)[i]));
}

inline MonoBoolean RendererInScene(MonoObject* renderer)
{
    return RendererOf(renderer).IsInScene();
}

// The ID is taken from the mesh pointer itself; the mesh is not dereferenced here.
inline int MeshFilterMeshID(MonoObject* filter)
{
    return static_cast<MeshFilter*>(ScriptingWrapperToObject(filter, kClassIDMeshFilter))->GetSharedMesh().GetInstanceID();
}

inline Mesh& MeshOf(MonoObject* mesh)
{
    return *static_cast<Mesh*>(ScriptingWrapperToObject(mesh, kClassIDMesh));
}

// Cooks the mesh's shared triangle mesh on a fake kit, installed from the first call on.
inline MonoBoolean CookSharedCollisionMesh(MonoObject* mesh)
{
    // Constructed when this line is first reached and kept until the program exits, so later calls
    // reuse the same kit.
    static FakeCookingKit kit;
    return MeshOf(mesh).GetSharedTriangleMesh() != nullptr;
}

inline MonoBoolean CollisionDataDirty(MonoObject* mesh)
{
    return MeshOf(mesh).GetCollisionMeshData().IsDirty();
}

// Has a different name from HeapBytesInUse because a function of that name in this namespace would
// hide the global one and end up calling itself. The C# side still sees HeapBytesInUse.
inline int64_t HeapBytes()
{
    return int64_t(HeapBytesInUse());
}

// The cast to const void* drops the signature, so the compiler cannot check it against the C#
// declaration: parameter types, order and return type must be kept in step by hand.
inline void Register()
{
    RegisterInternalCall("CorvidApiTests.EngineProbe::StartLogCapture", (const void*)&StartLogCapture);
    RegisterInternalCall("CorvidApiTests.EngineProbe::TakeLogSources", (const void*)&TakeLogSources);
    RegisterInternalCall("CorvidApiTests.EngineProbe::SetCameraViewport", (const void*)&SetCameraViewport);
    RegisterInternalCall("CorvidApiTests.EngineProbe::SetCameraOrthographic", (const void*)&SetCameraOrthographic);
    RegisterInternalCall("CorvidApiTests.EngineProbe::NewMaterial", (const void*)&NewMaterial);
    RegisterInternalCall("CorvidApiTests.EngineProbe::SetRendererMaterials", (const void*)&SetRendererMaterials);
    RegisterInternalCall("CorvidApiTests.EngineProbe::RendererInScene", (const void*)&RendererInScene);
    // Bound straight to the engine's function, as there is nothing to convert.
    RegisterInternalCall("CorvidApiTests.EngineProbe::UpdatePendingRenderers", (const void*)&UpdateAllPendingRenderers);
    RegisterInternalCall("CorvidApiTests.EngineProbe::MeshFilterMeshID", (const void*)&MeshFilterMeshID);
    RegisterInternalCall("CorvidApiTests.EngineProbe::CookSharedCollisionMesh", (const void*)&CookSharedCollisionMesh);
    RegisterInternalCall("CorvidApiTests.EngineProbe::CollisionDataDirty", (const void*)&CollisionDataDirty);
    RegisterInternalCall("CorvidApiTests.EngineProbe::NewFixedAdvanceFont", (const void*)&NewFixedAdvanceFont);
    RegisterInternalCall("CorvidApiTests.EngineProbe::TypeOnKeyboard", (const void*)&TypeOnKeyboard);
    RegisterInternalCall("CorvidApiTests.EngineProbe::FrontKeyboardRequest", (const void*)&FrontKeyboardRequest);
    RegisterInternalCall("CorvidApiTests.EngineProbe::HeapBytesInUse", (const void*)&HeapBytes);
}
}

// A GUI text's or GUI texture's stored form from any bytes (the first byte picks the
// class): reading, waking, measuring, hit-testing and drawing never fault, whatever the
// text, anchors, offsets, borders and references.
#include <cstdint>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Support/QuietGfxDevice.h"
#include "FuzzObjectLoad.h"

namespace
{
// Each input becomes one stored GUI element, loaded through a data file, then measured, hit-tested
// and drawn against a fixed 480 by 320 camera rectangle. Set-up runs once per process and keeps an
// order: classes are registered before the registry is initialised, message identifiers come
// before the handler tables, and the device is in place before an element draws. The registry and
// device serve all inputs, while the loader and element last for one.
void SetUpElementFuzzing()
{
    static bool done = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        for (ClassCallback* registration : {&GUITexture::RegisterClass, &GUIText::RegisterClass, &Font::RegisterClass, &Texture2D::RegisterClass,
                 &Corvid::Material::RegisterClass, &Shader::RegisterClass})
            registration();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetGfxDevice(new QuietGfxDevice());
        return true;
    }();
    (void)done;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Guards the read of data[0] and keeps size - 1 from wrapping round.
    if (size == 0)
        return 0;
    SetUpElementFuzzing();
    // Only the lowest bit counts: 3 picks the texture, 2 the text.
    const ClassID classID = (data[0] & 1) != 0 ? kClassIDGUITexture : kClassIDGUIText;
    FuzzObjectLoad loader;
    GUIElement* element = static_cast<GUIElement*>(loader.Load(classID, data + 1, size - 1));
    // A failed load leaves nothing to destroy; the loader's destructor still removes its file.
    if (element == nullptr)
        return 0;
    const Rectf camera(0.0F, 0.0F, 480.0F, 320.0F);
    element->GetScreenRect(camera);
    // The point is the exact centre of the camera rectangle.
    element->HitTest(Vector2f(240.0F, 160.0F), camera);
    element->RenderElement(camera);
    DestroyAndFreeObject(element);
    // Runs for a GUI texture too, and only after the element is gone.
    GUIText::CleanupClass();
    return 0;
}

/*
 * Checks that assigning a background to one look of a managed GUIStyle changes the native record
 * behind that style. The test builds the style through Mono, calls property accessors by name and
 * compares instance IDs in the record, so no drawing device is involved. The texture lives until
 * the last check and is then destroyed.
 */
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GUI/NativeGUIStyle.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <gtest/gtest.h>

namespace
{
    MonoObject* CallGetter(MonoObject* self, const char* name)
    {
        // The search starts at the object's runtime class, and a missing method becomes a null
        // result instead of a call through a null pointer.
        MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(self), name, 0);
        MonoObject* exception = nullptr;
        MonoObject* result = method != nullptr ? mono_runtime_invoke(method, self, nullptr, &exception) : nullptr;
        return exception == nullptr ? result : nullptr;
    }

    void CallSetter(MonoObject* self, const char* name, MonoObject* value)
    {
        MonoMethod* method = mono_class_get_method_from_name(mono_object_get_class(self), name, 1);
        ASSERT_NE(method, nullptr) << name;
        // The array holds one entry per parameter; for a reference type that entry is the object
        // pointer, not its address.
        void* arguments[] = { value };
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, self, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << name;
    }
}

// A look's background set through its setter alone reaches the style's native record,
// as does clearing it again; looks not set keep none.
TEST(GUIStyleRecord, ALooksBackgroundSetterReappliesItsStyle)
{
    MonoClass* styleClass = GetMonoManager().FindClassInLoadedModules("GUIStyle", "CorvidEngine");
    ASSERT_NE(styleClass, nullptr);
    MonoObject* style = mono_object_new(mono_domain_get(), styleClass);
    // Allocation alone runs no constructor; this call runs the parameterless one, before the
    // native pointer is read from the style.
    mono_runtime_object_init(style);
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemTexture, kCreationModeNormal));
    ASSERT_NE(texture, nullptr);
    texture->ResetToDefaults();
    texture->InitTexture(4, 4, 4, 0, 1);
    texture->WakeUp(kWakeUpCreatedByCode);

    const NativeGUIStyle& native = *FirstFieldOf<NativeGUIStyle*>(style);
    CallSetter(CallGetter(style, "get_normal"), "set_background", ObjectToScriptingObject(texture));
    CallSetter(CallGetter(style, "get_onActive"), "set_background", ObjectToScriptingObject(texture));
    EXPECT_EQ(native.normal.background.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(native.onActive.background.GetInstanceID(), texture->GetInstanceID());
    // Hover was never assigned, so an ID here would mean that a setter had written to the wrong
    // look.
    EXPECT_EQ(native.hover.background.GetInstanceID(), kInstanceIDNone);
    CallSetter(CallGetter(style, "get_normal"), "set_background", nullptr);
    EXPECT_EQ(native.normal.background.GetInstanceID(), kInstanceIDNone);
    DestroyObjectNow(texture);
}

#pragma once
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

#include <memory>
#include <string>

// Internal calls of CorvidApiTests.EngineProbe: what C# tests need to see or set
// in the engine beyond the script API. StartLogCapture() records log entries until
// TakeLogSources() hands back each one's "file|message".
namespace ScriptTestProbes
{
inline std::unique_ptr<LogCapture>& Capture()
{
    static std::unique_ptr<LogCapture> capture;
    return capture;
}

inline void StartLogCapture()
{
    Capture().reset();
    Capture() = std::make_unique<LogCapture>();
}

inline MonoArray* TakeLogSources()
{
    std::vector<LoggedEntry> entries;
    if (Capture() != nullptr)
        entries = Capture()->Take();
    Capture().reset();
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        mono_array_setref(array, i, CppStringToScripting(entries[i].file + "|" + entries[i].message));
    return array;
}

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

inline void Register()
{
    RegisterInternalCall("CorvidApiTests.EngineProbe::StartLogCapture", (const void*)&StartLogCapture);
    RegisterInternalCall("CorvidApiTests.EngineProbe::TakeLogSources", (const void*)&TakeLogSources);
    RegisterInternalCall("CorvidApiTests.EngineProbe::SetCameraViewport", (const void*)&SetCameraViewport);
    RegisterInternalCall("CorvidApiTests.EngineProbe::SetCameraOrthographic", (const void*)&SetCameraOrthographic);
}
}

#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

const char* const kGraphicsBindingsSource = "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics";

// Value types come and go through the caller's structures.
namespace
{
    Camera& CameraOrRaise(MonoObject* self)
    {
        Object* camera = ScriptingWrapperToObject(self, kClassIDCamera);
        if (camera == nullptr)
            RaiseNullException();
        return *static_cast<Camera*>(camera);
    }

    void Camera_set_orthographicSize(MonoObject* self, float value) { CameraOrRaise(self).SetOrthographicSize(value); }
    float Camera_get_pixelWidth(MonoObject* self) { return CameraOrRaise(self).GetPixelViewportRect().width; }
    float Camera_get_pixelHeight(MonoObject* self) { return CameraOrRaise(self).GetPixelViewportRect().height; }
    void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetWorldToCameraMatrix(); }
    void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).CurrentProjection(); }
    void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f& value) { CameraOrRaise(self).StoreCustomProjection(value); }

    void Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
    {
        value = CameraOrRaise(self).ScreenToWorldPoint(position);
    }

    void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f& position, Ray& value)
    {
        value = CameraOrRaise(self).ScreenPointToRay(Vector3f(position.x, position.y, 0.0F));
    }

    MonoObject* Camera_get_main()
    {
        return ObjectToScriptingObject(FindMainCamera());
    }
}

void RegisterCameraBindings()
{
    RegisterInternalCall("CorvidEngine.Camera::set_orthographicSize", (const void*)&Camera_set_orthographicSize);
    RegisterInternalCall("CorvidEngine.Camera::get_pixelWidth", (const void*)&Camera_get_pixelWidth);
    RegisterInternalCall("CorvidEngine.Camera::get_pixelHeight", (const void*)&Camera_get_pixelHeight);
    RegisterInternalCall("CorvidEngine.Camera::INTERNAL_get_worldToCameraMatrix", (const void*)&Camera_INTERNAL_get_worldToCameraMatrix);
    RegisterInternalCall("CorvidEngine.Camera::INTERNAL_get_projectionMatrix", (const void*)&Camera_INTERNAL_get_projectionMatrix);
    RegisterInternalCall("CorvidEngine.Camera::INTERNAL_set_projectionMatrix", (const void*)&Camera_INTERNAL_set_projectionMatrix);
    RegisterInternalCall("CorvidEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", (const void*)&Camera_INTERNAL_CALL_ScreenToWorldPoint);
    RegisterInternalCall("CorvidEngine.Camera::INTERNAL_CALL_ScreenPointToRay", (const void*)&Camera_INTERNAL_CALL_ScreenPointToRay);
    RegisterInternalCall("CorvidEngine.Camera::get_main", (const void*)&Camera_get_main);
}

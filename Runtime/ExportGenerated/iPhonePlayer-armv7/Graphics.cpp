/*
 * Lets scripts use cameras, renderers and mesh filters through native functions registered by
 * name. For each of the three types a helper turns the managed wrapper into the native object or
 * raises a null exception, and the bindings then forward to that object. Objects go back to
 * scripts through ObjectToScriptingObject, and structures through the caller's reference. Each
 * type has its own register function, which must run before scripts call that type's bindings.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

// A const at namespace scope is private to its source file by default. The extern declaration in
// Graphics.h gives this one external linkage, so the mesh bindings can name the same source in
// their log reports.
const char* const kGraphicsBindingsSource = "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics";

// Value types come and go through the caller's structures.
namespace
{
    // Raises unless the wrapper yields a camera, so callers never see a null reference. This holds
    // only because RaiseNullException does not return.
    Camera& CameraOrRaise(MonoObject* self)
    {
        Object* camera = ScriptingWrapperToObject(self, kClassIDCamera);
        if (camera == nullptr)
            RaiseNullException();
        return *static_cast<Camera*>(camera);
    }

    void Camera_set_orthographicSize(MonoObject* self, float value) { CameraOrRaise(self).SetOrthographicSize(value); }
    // Width and height both come from the pixel viewport rectangle, so they describe the camera's
    // own area and are fetched afresh on each call.
    float Camera_get_pixelWidth(MonoObject* self) { return CameraOrRaise(self).GetPixelViewportRect().width; }
    float Camera_get_pixelHeight(MonoObject* self) { return CameraOrRaise(self).GetPixelViewportRect().height; }
    void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetWorldToCameraMatrix(); }
    void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).CurrentProjection(); }
    void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f& value) { CameraOrRaise(self).StoreCustomProjection(value); }

    void Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
    {
        // Here z is passed on with x and y, unlike in ScreenPointToRay below.
        value = CameraOrRaise(self).ScreenToWorldPoint(position);
    }

    void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f& position, Ray& value)
    {
        // The ray depends on x and y alone: a script's (320, 240, 7) is passed on as (320, 240,
        // 0).
        value = CameraOrRaise(self).ScreenPointToRay(Vector3f(position.x, position.y, 0.0F));
    }

    // A static call without a wrapper, so there is nothing to raise on; the result of the search
    // is converted without a check.
    MonoObject* Camera_get_main()
    {
        return ObjectToScriptingObject(FindMainCamera());
    }

    // The same contract as CameraOrRaise, for renderers.
    Renderer& RendererOrRaise(MonoObject* self)
    {
        Object* renderer = ScriptingWrapperToObject(self, kClassIDRenderer);
        if (renderer == nullptr)
            RaiseNullException();
        return *static_cast<Renderer*>(renderer);
    }

    MonoBoolean Renderer_get_enabled(MonoObject* self) { return RendererOrRaise(self).GetEnabled(); }
    // MonoBoolean is an integer type, so the comparison turns any nonzero value into true.
    void Renderer_set_enabled(MonoObject* self, MonoBoolean enabled) { RendererOrRaise(self).SetEnabled(enabled != 0); }
    // Reads entry 0 only, the same entry that Renderer_set_material writes.
    MonoObject* Renderer_get_material(MonoObject* self) { return ObjectToScriptingObject(RendererOrRaise(self).GetMaterialInstance(0)); }

    // Entry 0 names the material; a renderer without materials gets that one entry.
    void Renderer_set_material(MonoObject* self, MonoObject* material)
    {
        Renderer& renderer = RendererOrRaise(self);
        // Must come before SetMaterial, which needs entry 0 to exist. A count of 0 becomes 1,
        // while a count of 3 stays 3 and entries 1 and 2 are kept.
        renderer.SetMaterialCount(std::max(1, renderer.GetMaterialCount()));
        // The ID is read from the wrapper without resolving the object, so the renderer is given
        // the reference itself even if no live material stands behind it. A null argument becomes
        // the "none" ID and clears the entry.
        const InstanceID instanceID = material != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(material)->instanceID : kInstanceIDNone;
        renderer.SetMaterial(0, PPtr<Corvid::Material>::FromInstanceID(instanceID));
    }

    MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
    {
        const Renderer::MaterialArray& materials = RendererOrRaise(self).GetMaterialArray();
        // A new array with one element per entry, in the same order. Scripts can change it freely
        // without affecting the renderer, and a renderer without materials gives length 0.
        MonoArray* array = mono_array_new(mono_domain_get(), GetScriptingClassForClassID(kClassIDMaterial), materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
            mono_array_setref(array, i, ObjectToScriptingObject(materials[i].Resolve()));
        return array;
    }

    // The same contract as CameraOrRaise, for mesh filters.
    MeshFilter& MeshFilterOrRaise(MonoObject* self)
    {
        Object* filter = ScriptingWrapperToObject(self, kClassIDMeshFilter);
        if (filter == nullptr)
            RaiseNullException();
        return *static_cast<MeshFilter*>(filter);
    }

    // A null or dead mesh leaves the filter without one.
    void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
    {
        // The filter is resolved first, so a dead filter raises before the mesh argument is looked
        // at.
        MeshFilter& filter = MeshFilterOrRaise(self);
        filter.SetSharedMesh(PPtr<Mesh>(static_cast<Mesh*>(ScriptingWrapperToObject(mesh, kClassIDMesh))));
    }

    // The filter holds a PPtr rather than a plain pointer, so the mesh is resolved on each read.
    MonoObject* MeshFilter_get_sharedMesh(MonoObject* self) { return ObjectToScriptingObject(MeshFilterOrRaise(self).GetSharedMesh().Resolve()); }
}

// The names must match the managed declarations exactly. The casts drop the signatures, so the
// compiler cannot tell when the two sides differ.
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

void RegisterMeshFilterBindings()
{
    RegisterInternalCall("CorvidEngine.MeshFilter::set_mesh", (const void*)&MeshFilter_set_mesh);
    RegisterInternalCall("CorvidEngine.MeshFilter::get_sharedMesh", (const void*)&MeshFilter_get_sharedMesh);
}

void RegisterRendererBindings()
{
    RegisterInternalCall("CorvidEngine.Renderer::get_enabled", (const void*)&Renderer_get_enabled);
    RegisterInternalCall("CorvidEngine.Renderer::set_enabled", (const void*)&Renderer_set_enabled);
    RegisterInternalCall("CorvidEngine.Renderer::get_material", (const void*)&Renderer_get_material);
    RegisterInternalCall("CorvidEngine.Renderer::set_material", (const void*)&Renderer_set_material);
    RegisterInternalCall("CorvidEngine.Renderer::get_sharedMaterials", (const void*)&Renderer_get_sharedMaterials);
}

/*
 * Lets scripts read and change transforms through native functions that the runtime finds by
 * registered name. A call arrives with the managed wrapper, Self turns it into the native
 * transform or raises, and the Transform class does the work. The result goes back through a
 * reference, a plain return value or Wrap. No state is kept here between calls; it all lives in
 * the transforms. RegisterTransformBindings ties the names to the functions, so it has to run
 * before a script uses one of them.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineTransform.h"

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// Value types come and go through the caller's structures; nothing here logs or allocates.
namespace
{
    // Turns a managed wrapper into its native transform. A wrapper that yields no transform ends
    // in a null exception, so the functions below use the reference without a check of their own.
    // The dereference relies on RaiseNullException not returning.
    Transform& Self(MonoObject* self)
    {
        // The class ID goes along with the wrapper because the static_cast below is unchecked and
        // rests on the object being a Transform.
        Object* transform = ScriptingWrapperToObject(self, kClassIDTransform);
        if (transform == nullptr)
            RaiseNullException();
        return *static_cast<Transform*>(transform);
    }

    MonoObject* Wrap(Transform* transform)
    {
        // There is no null check here: whatever a lookup returned, null included, goes to the
        // shared conversion.
        return ObjectToScriptingObject(transform);
    }

    // The getters write into the caller's structure: the runtime passes a ref or out argument as a
    // pointer, and a C++ reference has the same form. Self runs before the assignment, so a call
    // that raises leaves the caller's structure as it was.
    void Transform_INTERNAL_get_position(MonoObject* self, Vector3f& value) { value = Self(self).GetPosition(); }
    void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f& value) { Self(self).SetPosition(value); }
    // World and local forms are separate Transform calls; this layer does no conversion between
    // the two spaces.
    void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f& value) { value = Self(self).GetLocalPosition(); }
    void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f& value) { Self(self).SetLocalPosition(value); }
    // Angles pass through unconverted in both directions, so their unit is the one the Transform
    // methods use.
    void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f& value) { value = Self(self).GetLocalEulerAngles(); }
    void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f& value) { Self(self).SetLocalEulerAngles(value); }
    void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf& value) { value = Self(self).GetRotation(); }
    void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf& value) { Self(self).SetRotation(value); }
    void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf& value) { value = Self(self).GetLocalRotation(); }
    void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf& value) { Self(self).SetLocalRotation(value); }
    void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f& value) { value = Self(self).GetLocalScale(); }
    void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f& value) { Self(self).SetLocalScale(value); }

    MonoObject* Transform_get_parent(MonoObject* self)
    {
        return Wrap(Self(self).GetParent());
    }

    // A null or dead parent makes the transform a root.
    void Transform_set_parent(MonoObject* self, MonoObject* parent)
    {
        // Self comes first, so a dead transform raises before the parent is even looked at.
        Transform& transform = Self(self);
        // SetParent reports through its return value whether the move took place. DetachChildren
        // depends on that value; here it is not passed on to the script.
        transform.SetParent(static_cast<Transform*>(ScriptingWrapperToObject(parent, kClassIDTransform)), kKeepWorldPose);
    }

    // Both matrices are copied whole into the caller's structure, so a script that edits its copy
    // does not move the transform.
    void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f& value) { value = Self(self).GetWorldToLocalMatrix(); }
    void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f& value) { value = Self(self).GetLocalToWorldMatrix(); }

    // Looking at its own position leaves the rotation as it is.
    void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f& worldPosition, const Vector3f& worldUp)
    {
        // The vector runs from the transform to the target and is not normalized here: from (1, 0,
        // 0) to a target at (1, 0, 5) it is (0, 0, 5).
        const Vector3f direction = worldPosition - Self(self).GetPosition();
        Quaternionf rotation = Quaternionf::identity;
        // False means that no rotation could be derived. Returning here keeps the identity that
        // rotation started with from being written over the transform's own.
        if (!LookRotationOrFromTo(direction, worldUp, rotation))
            return;
        Self(self).SetRotation(rotation);
    }

    // Directions and points are both Vector3f, so the compiler cannot catch a mix-up among these
    // four calls; each registered name must keep its own function.
    void Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f& direction, Vector3f& value) { value = Self(self).TransformDirection(direction); }
    void Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f& direction, Vector3f& value) { value = Self(self).InverseTransformDirection(direction); }
    void Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f& position, Vector3f& value) { value = Self(self).TransformPoint(position); }
    void Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f& position, Vector3f& value) { value = Self(self).InverseTransformPoint(position); }

    MonoObject* Transform_get_root(MonoObject* self)
    {
        return Wrap(Self(self).GetRoot());
    }

    int Transform_get_childCount(MonoObject* self)
    {
        return Self(self).GetChildrenCount();
    }

    MonoObject* Transform_GetChild(MonoObject* self, int index)
    {
        Transform& transform = Self(self);
        // The index comes straight from the script, so both ends are tested. With three children,
        // 0, 1 and 2 are valid, while -1 and 3 raise. The raise must not return, or GetChild would
        // run with the bad index.
        if (index < 0 || index >= transform.GetChildrenCount())
            RaiseEngineException("Transform child out of bounds");
        return Wrap(transform.GetChild(index));
    }

    // Every child becomes a root and keeps its world pose. A child that cannot
    // move (its game object is being destroyed) stays, and the rest still go.
    void Transform_DetachChildren(MonoObject* self)
    {
        Transform& transform = Self(self);
        // Counts the children left in place. They collect at the front of the list, so this is
        // also the index of the first child not yet tried.
        int staying = 0;
        // Each pass either shortens the list or raises staying, so the loop ends. With children A,
        // B and C where B cannot move: A leaves, B fails and staying becomes 1, C at index 1
        // leaves, and one child against staying 1 stops the loop. A plain index counting up would
        // skip the child that slides into a freed place.
        while (transform.GetChildrenCount() > staying)
        {
            Transform* child = transform.GetChild(staying);
            // A null entry counts as staying too; otherwise the loop would meet it again at the
            // same index forever.
            if (child == nullptr || !child->SetParent(nullptr, kKeepWorldPose))
                ++staying;
        }
    }

    MonoObject* Transform_Find(MonoObject* self, MonoString* name)
    {
        // Resolved before the name is converted, so a dead transform raises without touching the
        // string.
        Transform& transform = Self(self);
        // The path is a C++ copy held until the function ends, so the pointer from c_str stays
        // valid for the whole search.
        const std::string path = ScriptingStringToCpp(name);
        return Wrap(transform.FindChildByPath(path.c_str()));
    }

    // Scripts can only read this scale; no setter is registered for it.
    void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f& value) { value = Self(self).GetWorldScaleLossy(); }

    MonoBoolean Transform_IsChildOf(MonoObject* self, MonoObject* parent)
    {
        Transform& transform = Self(self);
        Object* ancestor = ScriptingWrapperToObject(parent, kClassIDTransform);
        // Unlike in set_parent, a null or dead parent is an error here, not a way to say "no
        // parent".
        if (ancestor == nullptr)
            RaiseNullException();
        // The order of the arguments matters: first the transform asked about, then the possible
        // ancestor.
        return IsSelfOrChildOf(&transform, static_cast<Transform*>(ancestor));
    }

    // Axis and angle go through as given, with no normalizing and no change of unit in this layer.
    void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f& axis, float angle) { Self(self).RotateAround(axis, angle); }
    void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f& axis, float angle) { Self(self).RotateAroundLocal(axis, angle); }
}

// The name string is all that links a function to its managed declaration, and the cast to const
// void* drops the signature. The compiler therefore checks neither, and a changed parameter list
// above must be matched on the managed side.
void RegisterTransformBindings()
{
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_position", (const void*)&Transform_INTERNAL_get_position);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_position", (const void*)&Transform_INTERNAL_set_position);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_localPosition", (const void*)&Transform_INTERNAL_get_localPosition);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_localPosition", (const void*)&Transform_INTERNAL_set_localPosition);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_localEulerAngles", (const void*)&Transform_INTERNAL_get_localEulerAngles);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_localEulerAngles", (const void*)&Transform_INTERNAL_set_localEulerAngles);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_rotation", (const void*)&Transform_INTERNAL_get_rotation);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_rotation", (const void*)&Transform_INTERNAL_set_rotation);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_localRotation", (const void*)&Transform_INTERNAL_get_localRotation);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_localRotation", (const void*)&Transform_INTERNAL_set_localRotation);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_localScale", (const void*)&Transform_INTERNAL_get_localScale);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_set_localScale", (const void*)&Transform_INTERNAL_set_localScale);
    RegisterInternalCall("CorvidEngine.Transform::get_parent", (const void*)&Transform_get_parent);
    RegisterInternalCall("CorvidEngine.Transform::set_parent", (const void*)&Transform_set_parent);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_worldToLocalMatrix", (const void*)&Transform_INTERNAL_get_worldToLocalMatrix);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_localToWorldMatrix", (const void*)&Transform_INTERNAL_get_localToWorldMatrix);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_LookAt", (const void*)&Transform_INTERNAL_CALL_LookAt);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_TransformDirection", (const void*)&Transform_INTERNAL_CALL_TransformDirection);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_InverseTransformDirection", (const void*)&Transform_INTERNAL_CALL_InverseTransformDirection);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_TransformPoint", (const void*)&Transform_INTERNAL_CALL_TransformPoint);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_InverseTransformPoint", (const void*)&Transform_INTERNAL_CALL_InverseTransformPoint);
    RegisterInternalCall("CorvidEngine.Transform::get_root", (const void*)&Transform_get_root);
    RegisterInternalCall("CorvidEngine.Transform::get_childCount", (const void*)&Transform_get_childCount);
    // Two managed names share one function, so a change to Transform_get_childCount shows in both.
    RegisterInternalCall("CorvidEngine.Transform::GetChildCount", (const void*)&Transform_get_childCount);
    RegisterInternalCall("CorvidEngine.Transform::GetChild", (const void*)&Transform_GetChild);
    RegisterInternalCall("CorvidEngine.Transform::DetachChildren", (const void*)&Transform_DetachChildren);
    RegisterInternalCall("CorvidEngine.Transform::Find", (const void*)&Transform_Find);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_get_lossyScale", (const void*)&Transform_INTERNAL_get_lossyScale);
    RegisterInternalCall("CorvidEngine.Transform::IsChildOf", (const void*)&Transform_IsChildOf);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_RotateAround", (const void*)&Transform_INTERNAL_CALL_RotateAround);
    RegisterInternalCall("CorvidEngine.Transform::INTERNAL_CALL_RotateAroundLocal", (const void*)&Transform_INTERNAL_CALL_RotateAroundLocal);
}

/*
 * Gives scripts access to mesh data: vertex channels, indices, skinning records, bounds and
 * combining. Array reads copy native data into a new managed array, so editing that array changes
 * nothing until a script assigns it back. Array writes make no copy here: ArrayData hands the mesh
 * a pointer into the managed array, together with its length. Both directions need equal element
 * layouts on the two sides, and the assertions below pin the native one. MeshOrRaise resolves the
 * mesh a call is made on, except in Mesh_Internal_Create, which makes a new one.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/Graphics.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <vector>

// The managed skinning records are copied as blocks: they must be the native ones byte for byte.
static_assert(sizeof(BoneInfluence) == 8 * 4 && offsetof(BoneInfluence, boneIndex) == 4 * 4, "BoneWeight is four weights then four bone indices");
// Bind poses and combine transforms are copied as whole 64-byte blocks.
static_assert(sizeof(Matrix4x4f) == 16 * 4, "Matrix4x4 is sixteen floats");
// These sizes rule out padding: a Vector3f takes 12 bytes, so element 10 of a managed vertex array
// starts at byte 120 of its data, just where the native pointer expects it.
static_assert(sizeof(ColorRGBAf) == 4 * 4 && sizeof(Vector4f) == 4 * 4 && sizeof(Vector2f) == 2 * 4 && sizeof(Vector3f) == 3 * 4, "vertex values are plain floats");

namespace
{
    // Indices are 16 bits wide.
    const size_t kMaxScriptVertexCount = 65536;

    // Raises a null exception unless the wrapper yields a mesh. The dereference relies on that
    // raise not returning.
    Mesh& MeshOrRaise(MonoObject* self)
    {
        Object* mesh = ScriptingWrapperToObject(self, kClassIDMesh);
        if (mesh == nullptr)
            RaiseNullException();
        return *static_cast<Mesh*>(mesh);
    }

    // The element classes for new arrays come from the manager's shared table, so no binding looks
    // a class up by name.
    const CommonScriptingClasses& Common()
    {
        return GetMonoManager().GetCommonClasses();
    }

    // Creates a managed array and points elements at its first element, so callers write straight
    // into the array. T and elementClass must describe the same layout; nothing here compares
    // them, so a wrong pair would write past the end or leave elements unfilled.
    template<class T>
    MonoArray* NewArray(MonoClass* elementClass, size_t length, T*& elements)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, length);
        elements = GetScriptingArrayStart<T>(array);
        return array;
    }

    // Length 0 for an absent channel.
    template<class T>
    MonoArray* ChannelToArray(MonoObject* self, int channel, MonoClass* elementClass)
    {
        const Mesh& mesh = MeshOrRaise(self);
        // A channel's values need not lie next to each other in the vertex data, so they are read
        // one by one through a stride, not as one block.
        StrideIterator<T> values = mesh.GetVertexData().OpenVertexChannel<T>(channel);
        // Testing the iterator matters because the vertex count says nothing about this channel: a
        // mesh of 100 vertices without tangents must give 0 elements here, not 100 reads through a
        // null iterator.
        const size_t count = values.IsNull() ? 0 : mesh.GetVertexCount();
        T* out = nullptr;
        MonoArray* array = NewArray(elementClass, count, out);
        for (size_t i = 0; i < count; ++i, ++values)
            out[i] = *values;
        return array;
    }

    // Pairs with GetScriptingArrayLengthOrZero: a null array becomes a null pointer and the length
    // 0. The pointer leads into the managed array itself, and T is not checked against the array's
    // element class.
    template<class T>
    const T* ArrayData(MonoArray* array)
    {
        return array != nullptr ? GetScriptingArrayStart<T>(array) : nullptr;
    }

    // Plain records in the managed layout: one block copy.
    template<class T>
    MonoArray* BlockToArray(const T* values, size_t count, MonoClass* elementClass)
    {
        T* out = nullptr;
        MonoArray* array = NewArray(elementClass, count, out);
        // An empty vector may return a null data pointer, and memcpy must not be given one even
        // for zero bytes.
        if (count != 0)
            memcpy(out, values, count * sizeof(T));
        return array;
    }

    // Native indices are unsigned and the managed elements signed, but both are four bytes wide,
    // so the block copy keeps the bits and index values read the same on both sides.
    MonoArray* IndicesToArray(const std::vector<uint32_t>& indices)
    {
        return BlockToArray(indices.data(), indices.size(), Common().int32);
    }

    // The mesh logs bad submeshes, lengths and indices itself and then changes nothing.
    void SetIndices(MonoObject* self, MonoArray* indices, int subMesh, uint32_t flags)
    {
        Mesh& mesh = MeshOrRaise(self);
        // A negative submesh number turns into a huge one, -1 into 4294967295, which the mesh then
        // treats as a bad submesh. A null array arrives as a null pointer with length 0.
        mesh.SetSubMeshIndices(ArrayData<uint32_t>(indices), uint32_t(GetScriptingArrayLengthOrZero(indices)), uint32_t(subMesh), flags);
    }

    // The registry hands out the new instance ID.
    void Mesh_Internal_Create(MonoObject* self)
    {
        Object* created = CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        // On failure the wrapper is left unbound and nothing is raised here.
        if (created == nullptr)
            return;
        // The order matters: the fields get their defaults first, then the wrapper is tied to the
        // object, and only then is the object woken, so it is complete and reachable from script
        // when WakeUp runs.
        created->ResetToDefaults();
        BindScriptingObject(self, created);
        created->WakeUp(kWakeUpCreatedByCode);
    }

    void Mesh_INTERNAL_CALL_Clear(MonoObject* self) { MeshOrRaise(self).Clear(); }

    // Each read allocates and fills a new array, so a script that loops over the vertices should
    // fetch them once and keep the array.
    MonoArray* Mesh_get_vertices(MonoObject* self) { return ChannelToArray<Vector3f>(self, kShaderChannelVertex, Common().vector3); }

    // The size is checked before the mesh is even looked at.
    void Mesh_set_vertices(MonoObject* self, MonoArray* values)
    {
        const size_t count = GetScriptingArrayLengthOrZero(values);
        // The limit itself is refused: 65535 is the largest count that goes through. Testing here,
        // while the count is still a size_t, also comes before the narrowing to 32 bits below.
        if (count >= kMaxScriptVertexCount)
        {
            ReportLogMessage("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", 0, kGraphicsBindingsSource, __LINE__, kLogModeError, 0);
            return;
        }
        // A null array counts as zero vertices and is passed on as such.
        MeshOrRaise(self).SetVertices(ArrayData<Vector3f>(values), uint32_t(count));
    }

    MonoArray* Mesh_get_normals(MonoObject* self) { return ChannelToArray<Vector3f>(self, kShaderChannelNormal, Common().vector3); }
    // This setter and those for tangents, UVs and colors do not compare the array length with the
    // vertex count; pointer and length go to the mesh as they are.
    void Mesh_set_normals(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetNormals(ArrayData<Vector3f>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }
    MonoArray* Mesh_get_tangents(MonoObject* self) { return ChannelToArray<Vector4f>(self, kShaderChannelTangent, Common().vector4); }
    void Mesh_set_tangents(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetTangents(ArrayData<Vector4f>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }
    MonoArray* Mesh_get_uv(MonoObject* self) { return ChannelToArray<Vector2f>(self, kShaderChannelTexCoord0, Common().vector2); }
    // The getter names a shader channel and the setter a UV set. The pairs must stay together: set
    // 0 with kShaderChannelTexCoord0, set 1 with kShaderChannelTexCoord1.
    void Mesh_set_uv(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetUv(0, ArrayData<Vector2f>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }
    MonoArray* Mesh_get_uv2(MonoObject* self) { return ChannelToArray<Vector2f>(self, kShaderChannelTexCoord1, Common().vector2); }
    void Mesh_set_uv2(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetUv(1, ArrayData<Vector2f>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }

    // Bounds are one structure, so they travel through the caller's reference and need no array.
    void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB& value) { value = MeshOrRaise(self).GetBounds(); }
    void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB& value) { MeshOrRaise(self).SetBounds(value); }

    MonoArray* Mesh_get_colors(MonoObject* self)
    {
        const Mesh& mesh = MeshOrRaise(self);
        // Colors are fetched by the mesh's own GetColors instead of ChannelToArray, so the stored
        // format need not be four floats. An absent channel still gives length 0, as for the
        // others.
        const size_t count = mesh.GetVertexData().HasChannel(kShaderChannelColor) ? mesh.GetVertexCount() : 0;
        ColorRGBAf* out = nullptr;
        MonoArray* array = NewArray(Common().color, count, out);
        // The array has room for exactly one color per vertex, which is what GetColors is given to
        // fill.
        if (count != 0)
            mesh.GetColors(out);
        return array;
    }

    void Mesh_set_colors(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetColors(ArrayData<ColorRGBAf>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }
    void Mesh_INTERNAL_CALL_RecalculateBounds(MonoObject* self) { MeshOrRaise(self).RecalculateBounds(true); }
    void Mesh_INTERNAL_CALL_RecalculateNormals(MonoObject* self) { MeshOrRaise(self).RecalculateNormals(); }
    void Mesh_Optimize(MonoObject* self) { MeshOrRaise(self).Optimize(); }

    MonoArray* Mesh_get_triangles(MonoObject* self)
    {
        // The mesh fills a native vector first, because a managed array has a fixed length and the
        // number of indices is known only afterwards.
        std::vector<uint32_t> triangles;
        MeshOrRaise(self).GetTriangles(triangles);
        return IndicesToArray(triangles);
    }

    void Mesh_set_triangles(MonoObject* self, MonoArray* indices)
    {
        // Makes submesh 0 exist and be the only one: a mesh with three submeshes loses the other
        // two. This happens before the indices are looked at, so the count is 1 whatever the mesh
        // makes of them.
        MeshOrRaise(self).SetSubMeshCount(1);
        SetIndices(self, indices, 0, Mesh::kRebuildCollisionTriangles);
    }

    MonoArray* Mesh_GetTriangles(MonoObject* self, int subMesh)
    {
        std::vector<uint32_t> triangles;
        // Passing the submesh picks the overload for that one alone. As in SetIndices, a negative
        // number becomes a very large unsigned one.
        MeshOrRaise(self).GetTriangles(triangles, uint32_t(subMesh));
        return IndicesToArray(triangles);
    }

    // Unlike Mesh_set_triangles, this leaves the submesh count alone, so the submesh must already
    // exist.
    void Mesh_SetTriangles(MonoObject* self, MonoArray* indices, int subMesh) { SetIndices(self, indices, subMesh, Mesh::kRebuildCollisionTriangles); }

    // The parameter order differs from the other index setters: strip comes before subMesh, and
    // the managed declaration has to agree.
    void Mesh_SetTrianglesDontRebuildCollisionTriangles(MonoObject* self, MonoArray* indices, MonoBoolean strip, int subMesh)
    {
        // The flags never include kRebuildCollisionTriangles, which is the whole difference from
        // SetTriangles and SetTriangleStrip. Nonzero strip selects the strip flag, zero passes no
        // flags.
        SetIndices(self, indices, subMesh, strip != 0 ? uint32_t(Mesh::kTriangleStrip) : 0u);
    }

    int Mesh_get_vertexCount(MonoObject* self) { return int(MeshOrRaise(self).GetVertexCount()); }
    int Mesh_get_subMeshCount(MonoObject* self) { return int(MeshOrRaise(self).GetSubMeshCount()); }
    // A negative count would read as four billion submeshes.
    void Mesh_set_subMeshCount(MonoObject* self, int count)
    {
        // The mesh is resolved before the count is tested because the report below carries its
        // instance ID.
        Mesh& mesh = MeshOrRaise(self);
        if (count < 0)
        {
            ReportLogMessage("Mesh.subMeshCount can't be set to a negative value.", 0, kGraphicsBindingsSource, __LINE__, kLogModeError, mesh.GetInstanceID());
            return;
        }
        mesh.SetSubMeshCount(uint32_t(count));
    }
    // The flags combine as bits: one says how to read the indices, the other asks for the
    // collision triangles to be rebuilt.
    void Mesh_SetTriangleStrip(MonoObject* self, MonoArray* indices, int subMesh) { SetIndices(self, indices, subMesh, Mesh::kTriangleStrip | Mesh::kRebuildCollisionTriangles); }

    MonoArray* Mesh_GetTriangleStrip(MonoObject* self, int subMesh)
    {
        std::vector<uint32_t> strip;
        // Returns the strip's indices as a strip, not unrolled into separate triangles;
        // Mesh_GetTriangles is the call for a plain list.
        MeshOrRaise(self).GetTriangleStrip(strip, uint32_t(subMesh));
        return IndicesToArray(strip);
    }

    MonoArray* Mesh_get_boneWeights(MonoObject* self)
    {
        const Mesh::BoneInfluenceContainer& skin = MeshOrRaise(self).GetSkin();
        // Each record is 32 bytes, so the skin of 100 vertices is one copy of 3200 bytes. A mesh
        // without skin data gives an array of length 0.
        return BlockToArray(skin.data(), skin.size(), Common().boneWeight);
    }

    // The managed records are read in place as BoneInfluence, which is why the layout assertion at
    // the top also pins the offset of the bone indices.
    void Mesh_set_boneWeights(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetBoneWeights(ArrayData<BoneInfluence>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }

    MonoArray* Mesh_get_bindposes(MonoObject* self)
    {
        const Mesh::BindPoseContainer& poses = MeshOrRaise(self).GetBindposes();
        // One 64-byte matrix per pose: 20 poses are copied as 1280 bytes.
        return BlockToArray(poses.data(), poses.size(), Common().matrix4x4);
    }

    void Mesh_set_bindposes(MonoObject* self, MonoArray* values) { MeshOrRaise(self).SetBindposes(ArrayData<Matrix4x4f>(values), uint32_t(GetScriptingArrayLengthOrZero(values))); }

    // Every element is read before the target is converted, so a dead target raises
    // with nothing changed. A null or dead input mesh is left to the combiner to skip.
    void Mesh_CombineMeshes(MonoObject* self, MonoArray* combine, MonoBoolean mergeSubMeshes, MonoBoolean useMatrices)
    {
        const size_t count = GetScriptingArrayLengthOrZero(combine);
        // Sized up front, so the loop fills entries by index and their storage does not move.
        std::vector<MeshCombineEntry> entries(count);
        // A null or empty array skips the layout lookup. A null one has no class to ask for.
        if (count != 0)
        {
            // The layout is taken from the array's own element class once, before the loop, as it
            // is the same for all elements.
            const ManagedCombineEntryLayout layout = GetManagedCombineEntryLayout(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(combine))));
            for (size_t i = 0; i < count; ++i)
            {
                // The step between elements is the size the runtime reports, not the size of the
                // native MeshCombineEntry, which has its own layout.
                const char* element = mono_array_addr_with_size(combine, int(layout.elementSize), i);
                MonoObject* mesh = nullptr;
                // The field holds a managed reference, so the copy is one pointer wide: 4 bytes on
                // a 32-bit platform, 8 on a 64-bit one. Copying bytes avoids treating the element
                // as a native structure.
                memcpy(&mesh, element + layout.mesh, sizeof(mesh));
                // The managed reference is turned into a native pointer here, so the combiner
                // handles no managed objects.
                entries[i].mesh = static_cast<Mesh*>(ScriptingWrapperToObject(mesh, kClassIDMesh));
                memcpy(&entries[i].subMeshIndex, element + layout.subMeshIndex, sizeof(int32_t));
                memcpy(&entries[i].transform, element + layout.transform, sizeof(Matrix4x4f));
            }
        }
        // An empty list is not a shortcut: the combiner is still called with a count of 0, and the
        // target is still resolved and may raise.
        CombineMeshes(entries.data(), int(count), MeshOrRaise(self), mergeSubMeshes != 0, useMatrices != 0);
    }
}

// Asks the runtime for the size and offsets rather than fixing them in code, so the same source
// serves 32-bit and 64-bit layouts.
ManagedCombineEntryLayout GetManagedCombineEntryLayout(MonoClass* entryClass)
{
    // Field offsets count from the boxed object's start.
    auto offset = [entryClass](const char* name) {
        // Elements of a value type array have no object header, while the reported offset includes
        // it. On a 32-bit runtime the header is 8 bytes, so a field reported at 8 sits at 0 in the
        // element and one at 12 sits at 4. The missing-field case is split off first, as it has no
        // offset to subtract from.
        MonoClassField* field = mono_class_get_field_from_name(entryClass, name);
        return field != nullptr ? int(mono_field_get_offset(field) - sizeof(MonoObject)) : -1;
    };
    // The names are looked up as strings, so renaming one of these fields in the managed class
    // compiles on both sides but makes its offset -1.
    return { size_t(mono_class_array_element_size(entryClass)), offset("mesh"), offset("subMeshIndex"), offset("transform") };
}

// Links the managed names to the functions above and must run before scripts use meshes. The casts
// drop the signatures, so a changed parameter list has to be matched by hand on the managed side.
void RegisterMeshBindings()
{
    RegisterInternalCall("CorvidEngine.Mesh::Internal_Create", (const void*)&Mesh_Internal_Create);
    RegisterInternalCall("CorvidEngine.Mesh::INTERNAL_CALL_Clear", (const void*)&Mesh_INTERNAL_CALL_Clear);
    RegisterInternalCall("CorvidEngine.Mesh::get_vertices", (const void*)&Mesh_get_vertices);
    RegisterInternalCall("CorvidEngine.Mesh::set_vertices", (const void*)&Mesh_set_vertices);
    RegisterInternalCall("CorvidEngine.Mesh::get_normals", (const void*)&Mesh_get_normals);
    RegisterInternalCall("CorvidEngine.Mesh::set_normals", (const void*)&Mesh_set_normals);
    RegisterInternalCall("CorvidEngine.Mesh::get_tangents", (const void*)&Mesh_get_tangents);
    RegisterInternalCall("CorvidEngine.Mesh::set_tangents", (const void*)&Mesh_set_tangents);
    RegisterInternalCall("CorvidEngine.Mesh::get_uv", (const void*)&Mesh_get_uv);
    RegisterInternalCall("CorvidEngine.Mesh::set_uv", (const void*)&Mesh_set_uv);
    RegisterInternalCall("CorvidEngine.Mesh::get_uv2", (const void*)&Mesh_get_uv2);
    RegisterInternalCall("CorvidEngine.Mesh::set_uv2", (const void*)&Mesh_set_uv2);
    RegisterInternalCall("CorvidEngine.Mesh::INTERNAL_get_bounds", (const void*)&Mesh_INTERNAL_get_bounds);
    RegisterInternalCall("CorvidEngine.Mesh::INTERNAL_set_bounds", (const void*)&Mesh_INTERNAL_set_bounds);
    RegisterInternalCall("CorvidEngine.Mesh::get_colors", (const void*)&Mesh_get_colors);
    RegisterInternalCall("CorvidEngine.Mesh::set_colors", (const void*)&Mesh_set_colors);
    RegisterInternalCall("CorvidEngine.Mesh::INTERNAL_CALL_RecalculateBounds", (const void*)&Mesh_INTERNAL_CALL_RecalculateBounds);
    RegisterInternalCall("CorvidEngine.Mesh::INTERNAL_CALL_RecalculateNormals", (const void*)&Mesh_INTERNAL_CALL_RecalculateNormals);
    RegisterInternalCall("CorvidEngine.Mesh::Optimize", (const void*)&Mesh_Optimize);
    RegisterInternalCall("CorvidEngine.Mesh::get_triangles", (const void*)&Mesh_get_triangles);
    RegisterInternalCall("CorvidEngine.Mesh::set_triangles", (const void*)&Mesh_set_triangles);
    RegisterInternalCall("CorvidEngine.Mesh::GetTriangles", (const void*)&Mesh_GetTriangles);
    RegisterInternalCall("CorvidEngine.Mesh::SetTriangles", (const void*)&Mesh_SetTriangles);
    RegisterInternalCall("CorvidEngine.Mesh::SetTrianglesDontRebuildCollisionTriangles", (const void*)&Mesh_SetTrianglesDontRebuildCollisionTriangles);
    RegisterInternalCall("CorvidEngine.Mesh::get_vertexCount", (const void*)&Mesh_get_vertexCount);
    RegisterInternalCall("CorvidEngine.Mesh::get_subMeshCount", (const void*)&Mesh_get_subMeshCount);
    RegisterInternalCall("CorvidEngine.Mesh::set_subMeshCount", (const void*)&Mesh_set_subMeshCount);
    RegisterInternalCall("CorvidEngine.Mesh::SetTriangleStrip", (const void*)&Mesh_SetTriangleStrip);
    RegisterInternalCall("CorvidEngine.Mesh::GetTriangleStrip", (const void*)&Mesh_GetTriangleStrip);
    RegisterInternalCall("CorvidEngine.Mesh::get_boneWeights", (const void*)&Mesh_get_boneWeights);
    RegisterInternalCall("CorvidEngine.Mesh::set_boneWeights", (const void*)&Mesh_set_boneWeights);
    RegisterInternalCall("CorvidEngine.Mesh::get_bindposes", (const void*)&Mesh_get_bindposes);
    RegisterInternalCall("CorvidEngine.Mesh::set_bindposes", (const void*)&Mesh_set_bindposes);
    RegisterInternalCall("CorvidEngine.Mesh::CombineMeshes", (const void*)&Mesh_CombineMeshes);
}

/*
 * Joins one submesh from each entry into a single output mesh. A counting pass checks the entries
 * and totals their vertices, channels, poses and strip indices; if a submesh is not a strip, a
 * second pass expands the strips to triangle lists. Only then is the output cleared and sized, and
 * the fill passes write vertices, skin and indices in entry order. Each pass skips entries without
 * a mesh and keeps its own running offsets, so the passes must skip and advance alike: the arrays
 * are sized from the counts.
 */
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Filters/Mesh/MeshCombiner";
// Indices are 16-bit.
const uint32_t kMaxCombinedVertices = 65536;
// An index takes 2 bytes, so 2147483647 of them end at byte 4294967294, which still fits a
// uint32_t offset.
const uint32_t kMaxCombinedIndices = UINT32_MAX / 2;
// Relative to the longest column, so matrices scaled by 0.01 and by 100 are judged alike.
const float kUniformScaleTolerance = 1e-5F;

void LogCombineError(const std::string& message)
{
    ReportLogMessageString(message, 0, kSourceFile, 0, kLogModeError, 0);
}

bool IsValidSubMesh(const Mesh& mesh, int32_t index)
{
    return index >= 0 && uint32_t(index) < mesh.GetSubMeshCount();
}

// What the counting pass learns of the used entries.
struct CombineTotals
{
    // The union over the used entries; a mesh that lacks one of these channels gets default values
    // for it.
    uint32_t channels = 0;
    // 64 bits: the sums of many large meshes must not wrap back under the limits.
    uint64_t vertexTotal = 0;
    // Counts poses only of meshes that also have a skin, matching what FillSkin copies.
    uint64_t bindPoseTotal = 0;
    // Includes the extra indices that join strips. It stops growing once a list is found and is
    // read only while allStrips holds.
    uint64_t stripTotal = 0;
    // Summed by PrepareLists, so it stays 0 when the strips are kept.
    uint64_t indexTotal = 0;
    // Entries that have a mesh. Without merging this is also the number of output submeshes.
    int usedCount = 0;
    bool hasSkin = false;
    // Starts true, so a call with no used entries takes the strip path with zero indices.
    bool allStrips = true;
};

// Weights without poses, or poses without weights, do not make the combined mesh skinned.
bool HasBindPosedSkin(const Mesh& mesh)
{
    return !mesh.GetSkin().empty() && !mesh.GetBindposes().empty();
}

// Changes nothing but the totals, so a false return leaves the output's geometry alone. An entry
// adds all the vertices of its mesh, not just those its submesh uses: a mesh of 40000 vertices
// listed twice counts as 80000 and is refused.
bool CountEntries(const MeshCombineEntry* entries, int count, const Mesh& output, CombineTotals& totals)
{
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        // The output is cleared before the sources are read, so a mesh that was both would lose
        // its data.
        if (mesh == &output)
        {
            LogCombineError("Output mesh can't be the same as one of the input meshes!");
            return false;
        }
        totals.channels |= mesh->GetAvailableChannels();
        totals.vertexTotal += mesh->GetVertexCount();
        totals.usedCount += 1;
        if (HasBindPosedSkin(*mesh))
        {
            totals.hasSkin = true;
            totals.bindPoseTotal += mesh->GetBindposes().size();
        }
        // After the first list only the strip work stops; the totals above must still cover the
        // remaining entries. Their submesh indices are checked in PrepareLists instead.
        if (!totals.allStrips)
            continue;
        if (!IsValidSubMesh(*mesh, entries[i].subMeshIndex))
        {
            LogCombineError(FormatString("Submesh index out of range: %d!", entries[i].subMeshIndex));
            return false;
        }
        const SubMesh& subMesh = mesh->GetSubMesh(uint32_t(entries[i].subMeshIndex));
        if (!subMesh.isTriStrip)
            totals.allStrips = false;
        else if (subMesh.indexCount != 0)
        {
            // Must mirror the join written by FillStripIndices, or the index buffer gets the wrong
            // size. Strips of 5 and 4 indices need 5 + 3 + 4 = 12; strips of 4 and 4 need 4 + 2 +
            // 4 = 10.
            if (totals.stripTotal % 2 != 0)
                totals.stripTotal += 3;
            else if (totals.stripTotal != 0)
                totals.stripTotal += 2;
            totals.stripTotal += subMesh.indexCount;
        }
    }
    // Past 65536 vertices the 16-bit indices would wrap onto the wrong vertices.
    if (totals.vertexTotal > kMaxCombinedVertices)
    {
        LogCombineError(FormatString("Combined mesh would have %llu vertices; at most %u can be indexed.", (unsigned long long)totals.vertexTotal, kMaxCombinedVertices));
        return false;
    }
    return true;
}

// The triangles of each used entry whose submesh is a strip, in entry order.
bool PrepareLists(const MeshCombineEntry* entries, int count, CombineTotals& totals, std::vector<std::vector<uint32_t>>& lists)
{
    // One slot per used entry. An entry that is already a list leaves its slot empty but still
    // takes one, so that FillListIndices can look slots up by the same counter.
    lists.resize(size_t(totals.usedCount));
    size_t used = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        // CountEntries stopped checking submesh indices at the first list, so they are checked
        // here for all used entries.
        if (!IsValidSubMesh(*mesh, entries[i].subMeshIndex))
        {
            LogCombineError("Submesh index out of range!");
            return false;
        }
        const SubMesh& subMesh = mesh->GetSubMesh(uint32_t(entries[i].subMeshIndex));
        if (subMesh.isTriStrip)
        {
            // The expanded size is known only after the conversion, so the result is kept for the
            // fill pass rather than worked out twice.
            mesh->GetTriangles(lists[used], uint32_t(entries[i].subMeshIndex));
            totals.indexTotal += lists[used].size();
        }
        else
            totals.indexTotal += subMesh.indexCount;
        ++used;
    }
    return true;
}

// Normals and tangents move with the matrix's 3x3 with its columns normalised, which
// is right while that 3x3 is a rotation times one scale. Any other 3x3 bends them
// that way, so it takes the inverse transpose and the results are normalised.
struct DirectionTransform
{
    Matrix3x3f matrix;
    bool normalize;

    // Only the upper 3x3 is read, so translation has no effect on directions.
    explicit DirectionTransform(const Matrix4x4f& transform)
    {
        Vector3f columns[3];
        for (int c = 0; c < 3; ++c)
            columns[c] = Vector3f(transform.Get(0, c), transform.Get(1, c), transform.Get(2, c));
        const float lengths[3] = {Magnitude(columns[0]), Magnitude(columns[1]), Magnitude(columns[2])};
        const float scale = std::max(lengths[0], std::max(lengths[1], lengths[2]));
        // A dot product of two columns grows with the square of the scale, a length only with the
        // scale. For a uniform scale of 2 the dots may differ from zero by 4e-5 and the lengths
        // from each other by 2e-5.
        const float tolerance = kUniformScaleTolerance * scale * scale;
        normalize = std::abs(lengths[0] - lengths[1]) > kUniformScaleTolerance * scale || std::abs(lengths[0] - lengths[2]) > kUniformScaleTolerance * scale
            || std::abs(Dot(columns[0], columns[1])) > tolerance || std::abs(Dot(columns[0], columns[2])) > tolerance
            || std::abs(Dot(columns[1], columns[2])) > tolerance;
        // A scale of (1, 2, 1) lands here: the lengths differ by 1, far above 2e-5. The inverse
        // transpose is then diag(1, 0.5, 1), which turns the normal (0.707, 0.707, 0) into (0.707,
        // 0.354, 0), and Apply brings it back to unit length as (0.894, 0.447, 0).
        if (normalize)
        {
            Matrix3x3FromMatrix4x4(matrix, transform);
            InvertTransposeMatrix3x3(matrix);
            return;
        }
        for (int c = 0; c < 3; ++c)
        {
            // Dividing out the scale here spares Apply a normalisation per vertex; vectors keep
            // the length they had in the source.
            const Vector3f column = Normalize(columns[c]);
            matrix.Get(0, c) = column.x;
            matrix.Get(1, c) = column.y;
            matrix.Get(2, c) = column.z;
        }
    }

    Vector3f Apply(const Vector3f& v) const
    {
        const Vector3f moved = matrix.MultiplyVector3(v);
        if (!normalize)
            return moved;
        const float length = Magnitude(moved);
        // A zero vector is passed through, as dividing by its length would give NaNs.
        return length > 0.0F ? moved / length : moved;
    }
};

// Writes one channel of the output across all used entries. The callback gets a pointer to the
// source value, or null when that mesh lacks the channel. The offset advances by the vertex count
// in either case, which keeps every channel aligned with the same vertices. The output must
// already be sized and own the channel.
template<class T, class Fill>
void FillChannel(Mesh& output, int channel, const MeshCombineEntry* entries, int count, Fill fill)
{
    StrideIterator<T> out = output.GetVertexData().OpenVertexChannel<T>(channel);
    uint32_t offset = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        const uint32_t vertices = mesh->GetVertexCount();
        const VertexData& source = mesh->GetVertexData();
        if (source.HasChannel(channel))
        {
            StrideIterator<T> in = source.OpenVertexChannel<T>(channel);
            for (uint32_t v = 0; v < vertices; ++v)
                out[offset + v] = fill(entries[i], &in[v]);
        }
        else
        {
            for (uint32_t v = 0; v < vertices; ++v)
                out[offset + v] = fill(entries[i], nullptr);
        }
        offset += vertices;
    }
}

// For channels that no matrix affects: the value is copied as it is, or the fallback stands in for
// it.
template<class T>
void CopyOrDefault(Mesh& output, int channel, const MeshCombineEntry* entries, int count, const T& fallback)
{
    FillChannel<T>(output, channel, entries, count, [&](const MeshCombineEntry&, const T* value) { return value != nullptr ? *value : fallback; });
}

// Defaults for missing channels are written untransformed, even when matrices are in use.
void FillVertices(Mesh& output, const MeshCombineEntry* entries, int count, uint32_t channels, bool useMatrices)
{
    const auto has = [&](int channel) { return (channels & (1u << channel)) != 0; };
    FillChannel<Vector3f>(output, kShaderChannelVertex, entries, count, [&](const MeshCombineEntry& entry, const Vector3f* p) {
        return p == nullptr ? Vector3f(0, 0, 0) : useMatrices ? entry.transform.MultiplyPoint3(*p) : *p;
    });
    // The direction transform is worked out once per entry, not per vertex.
    const MeshCombineEntry* current = nullptr;
    // The identity is only a starting value: current is null, so the first call to directionsOf
    // replaces it.
    DirectionTransform directions(Matrix4x4f::identity);
    const auto directionsOf = [&](const MeshCombineEntry& entry) -> const DirectionTransform& {
        // Entries are told apart by address. This works because FillChannel finishes one entry
        // before it starts the next.
        if (current != &entry)
        {
            current = &entry;
            directions = DirectionTransform(entry.transform);
        }
        return directions;
    };
    if (has(kShaderChannelNormal))
    {
        FillChannel<Vector3f>(output, kShaderChannelNormal, entries, count, [&](const MeshCombineEntry& entry, const Vector3f* n) {
            return n == nullptr ? Vector3f(0, 1, 0) : useMatrices ? directionsOf(entry).Apply(*n) : *n;
        });
    }
    current = nullptr;
    if (has(kShaderChannelTangent))
    {
        FillChannel<Vector4f>(output, kShaderChannelTangent, entries, count, [&](const MeshCombineEntry& entry, const Vector4f* t) {
            if (t == nullptr)
                return Vector4f(1, 0, 0, 1);
            if (!useMatrices)
                return *t;
            const Vector3f moved = directionsOf(entry).Apply(Vector3f(t->x, t->y, t->z));
            // Only the direction is transformed; w is carried over from the source.
            return Vector4f(moved.x, moved.y, moved.z, t->w);
        });
    }
    if (has(kShaderChannelTexCoord0))
        CopyOrDefault(output, kShaderChannelTexCoord0, entries, count, Vector2f(0, 0));
    if (has(kShaderChannelTexCoord1))
        CopyOrDefault(output, kShaderChannelTexCoord1, entries, count, Vector2f(0, 0));
    if (has(kShaderChannelColor))
        CopyOrDefault(output, kShaderChannelColor, entries, count, ColorRGBA32(255, 255, 255, 255));
}

// Appends the poses of the skinned meshes one after another and shifts bone indices to match. If
// the first mesh brings 3 poses, bone 1 of the second becomes bone 4. The skin and pose arrays
// must already have their final size.
void FillSkin(Mesh& output, const MeshCombineEntry* entries, int count)
{
    Mesh::BoneInfluenceContainer& skin = output.GetSkinForWriting();
    Mesh::BindPoseContainer& poses = output.GetBindposesForWriting();
    uint32_t vertexOffset = 0;
    uint32_t poseOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        const Mesh::BoneInfluenceContainer& influences = mesh->GetSkin();
        if (!influences.empty())
        {
            // A skin longer than its mesh's vertex array would otherwise spill into the vertices
            // of the next entry.
            const size_t vertices = std::min(influences.size(), size_t(mesh->GetVertexCount()));
            for (size_t v = 0; v < vertices; ++v)
            {
                BoneInfluence influence = influences[v];
                for (int b = 0; b < 4; ++b)
                    influence.boneIndex[b] += int32_t(poseOffset);
                skin[vertexOffset + v] = influence;
            }
            const Mesh::BindPoseContainer& own = mesh->GetBindposes();
            for (size_t p = 0; p < own.size(); ++p)
                poses[poseOffset + p] = own[p];
            // Advances only for meshes with a skin, in step with bindPoseTotal.
            poseOffset += uint32_t(own.size());
        }
        // Advances for unskinned meshes too, since the skin array is parallel to all output
        // vertices.
        vertexOffset += mesh->GetVertexCount();
    }
}

SubMesh NewSubMesh(uint32_t firstByte, uint32_t indexCount, bool strip, uint32_t triangles, uint32_t firstVertex, uint32_t vertexCount)
{
    SubMesh subMesh = {};
    subMesh.firstByte = firstByte;
    subMesh.indexCount = indexCount;
    subMesh.isTriStrip = strip ? 1 : 0;
    subMesh.triangleCount = triangles;
    subMesh.firstVertex = firstVertex;
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = AABB::zero;
    return subMesh;
}

// Writes the strips into one index run, linked by repeated indices. The links are written even
// when submeshes stay separate, because the buffer size counted them. Relies on CountEntries
// having checked every submesh index, which holds while allStrips is true.
void FillStripIndices(Mesh& output, const MeshCombineEntry* entries, int count, bool merge)
{
    uint16_t* out = reinterpret_cast<uint16_t*>(output.GetIndexBufferForWriting().data());
    Mesh::SubMeshContainer& subMeshes = output.GetSubMeshesForWriting();
    uint32_t written = 0;
    uint32_t base = 0;
    size_t used = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        const uint32_t index = uint32_t(entries[i].subMeshIndex);
        const SubMesh& source = mesh->GetSubMesh(index);
        const uint16_t* indices = mesh->GetSubMeshIndices(index);
        // Tests what has been written rather than the entry number, so empty strips at the front
        // cause no join and indices[0] is read only when it exists.
        if (source.indexCount != 0 && written != 0)
        {
            const uint16_t last = out[written - 1];
            const uint16_t first = uint16_t(base + indices[0]);
            // Triangles in a strip alternate their winding, so each source strip must start at an
            // even position to keep its facing. After 5 indices the join adds 3 and the next strip
            // starts at 8; after 4 it adds 2 and the next starts at 6. The repeated indices yield
            // only triangles without area.
            const bool odd = written % 2 != 0;
            out[written++] = last;
            out[written++] = first;
            if (odd)
                out[written++] = first;
        }
        // Taken after the join, so the linking indices belong to no submesh when they are kept
        // apart.
        const uint32_t start = written;
        for (uint32_t k = 0; k < source.indexCount; ++k)
            out[written++] = uint16_t(base + indices[k]);
        // The first byte is start * 2 for 16-bit indices: a strip starting at index 8 begins at
        // byte 16. The stored indices already include base; the first vertex and count describe
        // the entry's whole vertex range.
        if (!merge)
            subMeshes[used] = NewSubMesh(start * 2, source.indexCount, true, uint32_t(CountTrianglesInStrip(indices, int(source.indexCount))), base,
                mesh->GetVertexCount());
        base += mesh->GetVertexCount();
        ++used;
    }
    // The merged strip can be counted only now that all of its indices, joins included, are in
    // place.
    if (merge)
        subMeshes[0].triangleCount = uint32_t(CountTrianglesInStrip(out, int(written)));
}

// Needs the lists from PrepareLists for the same entries. Lists need no linking indices, so
// entries simply follow one another.
void FillListIndices(Mesh& output, const MeshCombineEntry* entries, int count, bool merge, const std::vector<std::vector<uint32_t>>& lists)
{
    uint16_t* out = reinterpret_cast<uint16_t*>(output.GetIndexBufferForWriting().data());
    Mesh::SubMeshContainer& subMeshes = output.GetSubMeshesForWriting();
    uint32_t written = 0;
    uint32_t base = 0;
    size_t used = 0;
    for (int i = 0; i < count; ++i)
    {
        const Mesh* mesh = entries[i].mesh;
        if (mesh == nullptr)
            continue;
        const uint32_t index = uint32_t(entries[i].subMeshIndex);
        const SubMesh& source = mesh->GetSubMesh(index);
        const uint32_t start = written;
        if (source.isTriStrip)
        {
            // The used counter skips entries without a mesh just as PrepareLists does; otherwise a
            // strip would pick up another entry's triangles.
            for (uint32_t value : lists[used])
                out[written++] = uint16_t(base + value);
        }
        else
        {
            const uint16_t* indices = mesh->GetSubMeshIndices(index);
            for (uint32_t k = 0; k < source.indexCount; ++k)
                out[written++] = uint16_t(base + indices[k]);
        }
        if (!merge)
            subMeshes[used] = NewSubMesh(start * 2, written - start, false, (written - start) / 3, base, mesh->GetVertexCount());
        base += mesh->GetVertexCount();
        ++used;
    }
}
}

// All checks come before the output is cleared, so a refused combine logs an error and leaves its
// vertices and triangles as they were. With merging there is a single submesh; without it, submesh
// n belongs to the nth entry that has a mesh.
void CombineMeshes(const MeshCombineEntry* entries, int count, Mesh& output, bool mergeSubMeshes, bool useMatrices)
{
    output.ResetBoneCaches();
    CombineTotals totals;
    if (!CountEntries(entries, count, output, totals))
        return;
    std::vector<std::vector<uint32_t>> lists;
    if (!totals.allStrips && !PrepareLists(entries, count, totals, lists))
        return;

    const uint64_t indexTotal = totals.allStrips ? totals.stripTotal : totals.indexTotal;
    // Submeshes address their indices by a 32-bit byte offset.
    if (indexTotal > kMaxCombinedIndices)
    {
        LogCombineError(FormatString("Combined mesh would have %llu indices; at most %u can be addressed.", (unsigned long long)indexTotal, kMaxCombinedIndices));
        return;
    }
    output.Clear();
    const uint32_t indexCount = uint32_t(indexTotal);
    Mesh::SubMeshContainer& subMeshes = output.GetSubMeshesForWriting();
    // Without merging these are placeholders that the index fill replaces one by one.
    subMeshes.resize_initialized(mergeSubMeshes ? 1 : size_t(totals.usedCount), NewSubMesh(0, 0, false, 0, 0, 0));
    if (mergeSubMeshes)
    {
        // The triangle count of a merged strip is left at 0 here and set by FillStripIndices.
        subMeshes[0] = totals.allStrips ? NewSubMesh(0, indexCount, true, 0, 0, uint32_t(totals.vertexTotal))
                                        : NewSubMesh(0, indexCount, false, indexCount / 3, 0, uint32_t(totals.vertexTotal));
    }
    output.ResizeVertices(uint32_t(totals.vertexTotal), totals.channels);
    output.GetIndexBufferForWriting().resize_initialized(size_t(indexCount) * 2, 0);
    if (totals.hasSkin)
    {
        BoneInfluence none = {};
        // Vertices from meshes without a skin keep this zeroed influence.
        output.GetSkinForWriting().resize_initialized(size_t(totals.vertexTotal), none);
        output.GetBindposesForWriting().resize_initialized(size_t(totals.bindPoseTotal), Matrix4x4f::identity);
    }

    FillVertices(output, entries, count, totals.channels, useMatrices);
    if (totals.hasSkin)
        FillSkin(output, entries, count);
    if (totals.allStrips)
        FillStripIndices(output, entries, count, mergeSubMeshes);
    else
        FillListIndices(output, entries, count, mergeSubMeshes, lists);

    // The skin was just written through direct references, so forms derived from it before this
    // point must not survive.
    output.ResetBoneCaches();
    // The fill passes write straight into the arrays, so the device buffer, the collision data and
    // the users learn of the change only through this call.
    output.SetChannelsDirty(totals.channels, true);
    output.RecalculateBounds(true);
}

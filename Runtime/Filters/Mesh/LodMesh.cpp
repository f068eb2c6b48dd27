#include "Runtime/Filters/Mesh/LodMesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Mesh)
CORVID_IMPLEMENT_TRANSFER(Mesh)

namespace
{
const char* const kSourceFile = "Runtime/Filters/Mesh/LodMesh";
const int32_t kMetaHideInEditor = 1;
const int kMeshTypeTreeVersion = 6;
// Arrays of a mesh lie in the file's GPU resource image when it has one.
const int kMeshResourceImage = 0;
const uint32_t kColorFormatBytes = 7;

const uint32_t kPositionMask = 1u << kShaderChannelVertex;
const uint32_t kNormalMask = 1u << kShaderChannelNormal;
const uint32_t kColorMask = 1u << kShaderChannelColor;
const uint32_t kUV0Mask = 1u << kShaderChannelTexCoord0;
const uint32_t kUV1Mask = 1u << kShaderChannelTexCoord1;
const uint32_t kTangentMask = 1u << kShaderChannelTangent;

void LogMeshError(const std::string& message, const Object* mesh)
{
    ReportLogMessageString(message, 0, kSourceFile, 0, kLogModeError, mesh != nullptr ? mesh->GetInstanceID() : 0);
}

SubMesh EmptySubMesh(uint32_t firstByte)
{
    SubMesh subMesh = {};
    subMesh.firstByte = firstByte;
    subMesh.localAABB = AABB::zero;
    return subMesh;
}

// Eight indices a step in one vector register: loading must not cost more than the copy.
uint16_t LargestIndex(const uint16_t* indices, uint32_t count)
{
    typedef uint16_t Lanes __attribute__((vector_size(16)));
    Lanes largest = {};
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        Lanes next;
        memcpy(&next, indices + k, sizeof(next));
        largest = largest > next ? largest : next;
    }
    uint16_t result = 0;
    for (int l = 0; l < 8; ++l)
        result = std::max(result, uint16_t(largest[l]));
    for (; k < count; ++k)
        result = std::max(result, indices[k]);
    return result;
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5F ? v / length : Vector3f::zero;
}

struct MinMaxBox
{
    Vector3f min = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f max = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    bool empty = true;

    void Encapsulate(const Vector3f& p)
    {
        min = Min(min, p);
        max = Max(max, p);
        empty = false;
    }
    AABB ToAABB() const { return empty ? AABB::zero : AABB((max + min) * 0.5F, (max - min) * 0.5F); }
};
}

Mesh::Mesh(MemoryLabel label, CreationMode mode)
    : NamedObject(label, mode), m_IndexBuffer(kMemVertexData), m_SubMeshes(kMemGeometry), m_BindPose(kMemGeometry), m_Skin(kMemGeometry),
      m_CachedBonesWeights2(kMemGeometry), m_CachedBonesWeights1(kMemGeometry), m_RetiredIndexBuffer(kMemVertexData)
{
    m_SubMeshes.push_back(EmptySubMesh(0));
}

Mesh::~Mesh()
{
    SendToUsers(kOnDidModifyMeshDelete);
    for (List<MeshIntermediateUser>::Node* node = m_IntermediateUsers.First(); node != nullptr;)
    {
        List<MeshIntermediateUser>::Node* next = node->GetNext() != &m_IntermediateUsers ? node->GetNextNode() : nullptr;
        node->GetOwner()->OnMeshDeleted();
        node = next;
    }
    if (m_VBO != nullptr)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteVBO(m_VBO);
        m_VBO = nullptr;
    }
    ClearList(m_Users);
    ClearList(m_IntermediateUsers);
    m_CollisionMesh.Release();
}

void Mesh::SendToUsers(const MessageIdentifier& message)
{
    for (List<Object>::Node* node = m_Users.First(); node != nullptr;)
    {
        // A user may leave the list while it handles the message.
        List<Object>::Node* next = node->GetNext() != &m_Users ? node->GetNextNode() : nullptr;
        MessageData data;
        SendMessageToObject(*node->GetOwner(), message, data);
        node = next;
    }
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kMeshTypeTreeVersion);
    Super::Transfer(transfer);
    const bool inImage = [&] {
        if constexpr (TransferFunction::IsReading())
            return transfer.GetResourceImage(kMeshResourceImage) != nullptr;
        return false;
    }();
    auto activateImage = [&] {
        if constexpr (TransferFunction::IsReading())
        {
            if (inImage)
                transfer.SetActiveResourceImage(kMeshResourceImage);
        }
    };

    activateImage();
    transfer.Transfer(m_SubMeshes, "m_SubMeshes", kMetaHideInEditor);
    transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaHideInEditor);
    transfer.Align();

    if (m_MeshCompression == 0)
        TransferIndexArrays(transfer, m_IndexBuffer, m_Skin, m_VertexData);
    else
    {
        // The compressed record holds the mesh; the plain arrays stay empty.
        IndexContainer indices(kMemVertexData);
        BoneInfluenceContainer skin(kMemGeometry);
        VertexData vertices;
        TransferIndexArrays(transfer, indices, skin, vertices);
    }
    transfer.Align();

    CompressedMesh compressed;
    if constexpr (TransferFunction::IsWriting())
    {
        if (m_MeshCompression != 0)
            compressed.PackFromMesh(*this, m_MeshCompression);
    }
    transfer.Transfer(compressed, "m_CompressedMesh", kMetaHideInEditor);
    // Unpacking finds the largest index on its way.
    [[maybe_unused]] int32_t largestIndex = -1;
    if constexpr (TransferFunction::IsReading())
    {
        uint16_t largestUnpacked = 0;
        if (m_MeshCompression != 0 && compressed.UnpackToMesh(*this, &largestUnpacked))
            largestIndex = largestUnpacked;
        else if (m_MeshCompression != 0)
        {
            LogMeshError(FormatString("Mesh '%s': its compressed data is inconsistent; the mesh was read empty.", GetName()), this);
            KeepIndicesGivenToBuffer();
            m_IndexBuffer.clear();
            m_SubMeshes.clear();
            m_SubMeshes.push_back(EmptySubMesh(0));
            m_Skin.clear();
            VertexData empty;
            m_VertexData.Swap(empty);
        }
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaHideInEditor);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        ValidateLoadedData(largestIndex);
}

template<class TransferFunction>
void Mesh::TransferIndexArrays(TransferFunction& transfer, IndexContainer& indices, BoneInfluenceContainer& skin, VertexData& vertices)
{
    if constexpr (TransferFunction::IsReading())
    {
        if (&indices == &m_IndexBuffer)
            KeepIndicesGivenToBuffer();
        const bool inImage = transfer.GetResourceImage(kMeshResourceImage) != nullptr;
        if (inImage)
            transfer.SetActiveResourceImage(kMeshResourceImage);
        transfer.Transfer(indices, "m_IndexBuffer", kMetaHideInEditor);
        if (inImage)
            transfer.SetActiveResourceImage(kMeshResourceImage);
        transfer.Transfer(skin, "m_Skin", kMetaHideInEditor);
        ReadBindPoses(transfer);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // A compressed mesh writes empty plain arrays, whatever it holds.
        IndexContainer noIndices(kMemVertexData);
        BoneInfluenceContainer noSkin(kMemGeometry);
        VertexData noVertices;
        const bool plain = m_MeshCompression == 0;
        transfer.Transfer(plain ? indices : noIndices, "m_IndexBuffer", kMetaHideInEditor);
        transfer.Transfer(plain ? skin : noSkin, "m_Skin", kMetaHideInEditor);
        transfer.Transfer(m_BindPose, "m_BindPose", kMetaHideInEditor);
        transfer.Transfer(plain ? vertices : noVertices, "m_VertexData", kMetaHideInEditor);
        return;
    }
    else
    {
        transfer.Transfer(indices, "m_IndexBuffer", kMetaHideInEditor);
        transfer.Transfer(skin, "m_Skin", kMetaHideInEditor);
        transfer.Transfer(m_BindPose, "m_BindPose", kMetaHideInEditor);
    }
    transfer.Transfer(vertices, "m_VertexData", kMetaHideInEditor);
}

// Matrices are streamed row by row but kept column by column, so an array in
// the resource image is converted here rather than block-copied.
void Mesh::ReadBindPoses(BinaryReadTransfer& transfer)
{
    if (transfer.GetResourceImage(kMeshResourceImage) == nullptr)
    {
        transfer.Transfer(m_BindPose, "m_BindPose");
        return;
    }
    uint32_t count = 0;
    uint32_t offset = 0;
    transfer.Transfer(count, "ri_size");
    transfer.Transfer(offset, "ri_offset");
    const ResourceImage* image = transfer.GetResourceImage(kMeshResourceImage);
    const uint64_t bytes = uint64_t(count) * sizeof(Matrix4x4f);
    m_BindPose.clear();
    if (image->GetData() == nullptr || offset > image->GetSize() || bytes > image->GetSize() - offset)
    {
        transfer.GetCachedReader().ReportCorruption();
        return;
    }
    m_BindPose.resize_uninitialized(count);
    const uint8_t* stream = image->GetData() + offset;
    for (uint32_t m = 0; m < count; ++m, stream += sizeof(Matrix4x4f))
    {
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                memcpy(&m_BindPose[m].Get(row, column), stream + (row * 4 + column) * sizeof(float), sizeof(float));
        }
    }
}

namespace
{
// Skinning indexes the bone matrices with these: a negative one reads before them.
bool SkinHasOnlyValidBones(const BoneInfluence* skin, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        for (int32_t bone : skin[i].boneIndex)
            if (bone < 0)
                return false;
    return true;
}
}

void Mesh::ValidateLoadedData(int32_t largestIndex)
{
    if (!m_VertexData.WasReadComplete())
        LogMeshError(FormatString("Mesh '%s': its vertex data does not hold its vertices; the vertices were dropped.", GetName()), this);

    const uint32_t vertexCount = GetVertexCount();
    uint64_t expectedFirstByte = 0;
    for (uint32_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        SubMesh& subMesh = m_SubMeshes[i];
        const uint64_t end = uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2;
        // Drawing and batching take the submesh's vertex range on trust.
        bool valid = subMesh.firstByte == expectedFirstByte && end <= m_IndexBuffer.size()
            && uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= vertexCount;
        if (valid && subMesh.indexCount != 0 && (largestIndex < 0 || uint32_t(largestIndex) >= vertexCount))
        {
            valid = LargestIndex(GetSubMeshIndices(i), subMesh.indexCount) < vertexCount;
        }
        if (!valid)
        {
            LogMeshError(FormatString("Mesh '%s': submesh %u lies outside the index buffer or names vertices past the vertex count; it was emptied.", GetName(), i), this);
            // One whose range lies in the buffer keeps its place there, so the submeshes after it still line up.
            const bool inBuffer = subMesh.firstByte == expectedFirstByte && end <= m_IndexBuffer.size();
            subMesh = EmptySubMesh(uint32_t(expectedFirstByte));
            if (inBuffer)
                expectedFirstByte = end;
        }
        expectedFirstByte += uint64_t(subMesh.indexCount) * 2;
    }
    if (m_SubMeshes.empty())
        m_SubMeshes.push_back(EmptySubMesh(0));

    if (!m_Skin.empty() && m_Skin.size() != vertexCount)
    {
        LogMeshError(FormatString("Mesh '%s': its skin has %u entries for %u vertices; the skin was dropped.", GetName(), uint32_t(m_Skin.size()), vertexCount), this);
        m_Skin.clear();
    }
    if (!SkinHasOnlyValidBones(m_Skin.data(), uint32_t(m_Skin.size())))
    {
        LogMeshError(FormatString("Mesh '%s': its skin names negative bone indices; they were set to bone 0.", GetName()), this);
        for (BoneInfluence& influence : m_Skin)
            for (int32_t& bone : influence.boneIndex)
                bone = std::max(bone, 0);
    }
}

void Mesh::WakeUp(int mode)
{
    Super::WakeUp(mode);
    GfxDevice* device = GetGfxDevicePtr();
    if (m_VBO == nullptr && device != nullptr)
        m_VBO = device->CreateVBO();
    ResetBoneCaches();
    m_CollisionMesh.WakeUp(mode);
    uint32_t missing;
    GetSharedVBO(GetAvailableChannels(), missing);
}

void Mesh::WakeUpOnLoadingThread()
{
    Super::WakeUpOnLoadingThread();
    m_CollisionMesh.CookOnLoadingThread(*this);
}

bool Mesh::IsSubMeshDrawable(uint32_t index) const
{
    const SubMesh& subMesh = m_SubMeshes[index];
    return subMesh.indexCount == 0 || uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= GetVertexCount();
}

void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged)
{
    if ((channels & kPositionMask) != 0 || indicesChanged)
        m_CollisionMesh.MarkDirty();
    MarkBufferDirty(channels, indicesChanged);
}

void Mesh::MarkBufferDirty(uint32_t channels, bool indicesChanged)
{
    m_VerticesDirty |= channels != 0;
    m_IndicesDirty |= indicesChanged;
    SendToUsers(kOnDidModifyMesh);
}

void Mesh::NotifyBoundsChanged()
{
    SendToUsers(kOnDidModifyMeshBounds);
}

void Mesh::ResetBoneCaches()
{
    m_CachedBonesWeights1.clear();
    m_CachedBonesWeights2.clear();
    m_MaxBoneIndex = -1;
}

const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return m_Skin.data();
    if (bonesPerVertex == 2)
    {
        if (m_CachedBonesWeights2.empty())
        {
            m_CachedBonesWeights2.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                BoneInfluence2& out = m_CachedBonesWeights2[i];
                const float sum = in.weight[0] + in.weight[1];
                // Two zero weights would divide by zero: the first bone takes the vertex.
                out.weight[0] = sum != 0.0F ? in.weight[0] / sum : 1.0F;
                out.weight[1] = sum != 0.0F ? in.weight[1] / sum : 0.0F;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_CachedBonesWeights2.data();
    }
    if (bonesPerVertex == 1)
    {
        if (m_CachedBonesWeights1.empty())
        {
            m_CachedBonesWeights1.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_CachedBonesWeights1[i] = m_Skin[i].boneIndex[0];
        }
        return m_CachedBonesWeights1.data();
    }
    return nullptr;
}

int Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex == -1)
    {
        m_MaxBoneIndex = 0;
        for (const BoneInfluence& influence : m_Skin)
        {
            for (int32_t bone : influence.boneIndex)
                m_MaxBoneIndex = std::max(m_MaxBoneIndex, bone);
        }
    }
    return m_MaxBoneIndex;
}

void Mesh::EnsureDefaultChannels(uint32_t wantedChannels)
{
    const uint32_t added = wantedChannels & (kColorMask | kUV1Mask) & ~GetAvailableChannels();
    if (added == 0)
        return;
    AddChannels(GetAvailableChannels() | added);
    InitializeVertexRange(0, GetVertexCount(), added);
}

void Mesh::GetVertexBufferData(uint32_t wantedChannels, VertexBufferData& data, uint32_t& missingChannels)
{
    EnsureDefaultChannels(wantedChannels);
    memset(&data, 0, sizeof(data));
    data.layout.channelFormats[kShaderChannelColor] = kColorFormatBytes;
    data.stride = int32_t(m_VertexData.GetVertexSize());
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_VertexData.GetStream(s);
        const uint32_t values[4] = {stream.channelMask, stream.offset, stream.stride, stream.align};
        memcpy(data.layout.streams[s], values, sizeof(values));
    }
    missingChannels = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((wantedChannels & (1u << c)) == 0)
            continue;
        const VertexChannelInfo& info = m_VertexData.GetChannel(c);
        if (info.offset < 0)
        {
            missingChannels |= 1u << c;
            continue;
        }
        data.channels[c] = m_VertexData.GetDataPtr() + info.offset;
        data.layout.channelStrides[c] = info.stride;
    }
    data.vertexCount = GetVertexCount();
}

void Mesh::GetIndexBufferData(IndexBufferData& data) const
{
    data.indices = m_IndexBuffer.data();
    data.bytesPerIndex = 2;
    data.count = GetTotalIndexCount();
}

VBO* Mesh::GetSharedVBO(uint32_t wantedChannels, uint32_t& missingChannels)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty() || m_VBO == nullptr)
        return nullptr;
    const uint32_t all = wantedChannels | m_ChannelsInVBO;
    const bool lost = m_VBO->IsVertexBufferLost();
    if (!m_VerticesDirty && !m_IndicesDirty && all == m_ChannelsInVBO && !lost)
    {
        missingChannels = m_MissingChannels & wantedChannels;
        return m_VBO;
    }
    VertexBufferData vertices;
    uint32_t missing;
    GetVertexBufferData(all, vertices, missing);
    if (m_VerticesDirty || all != m_ChannelsInVBO || lost)
        m_VBO->UpdateVertexData(vertices);
    if (m_IndicesDirty)
    {
        IndexBufferData indices;
        GetIndexBufferData(indices);
        m_VBO->UpdateIndexData(indices);
        m_IndicesInVBO = m_IndexBuffer.data();
        ReleaseRetiredIndices();
    }
    m_ChannelsInVBO = all;
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    m_MissingChannels = missing;
    missingChannels = missing & wantedChannels;
    return m_VBO;
}

bool Mesh::CopyToVBO(uint32_t wantedChannels, VBO& buffer, uint32_t& missingChannels)
{
    missingChannels = 0;
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData vertices;
    GetVertexBufferData(wantedChannels, vertices, missingChannels);
    IndexBufferData indices;
    GetIndexBufferData(indices);
    buffer.UpdateVertexData(vertices);
    buffer.UpdateIndexData(indices);
    return true;
}

void Mesh::KeepIndicesGivenToBuffer()
{
    if (m_IndicesInVBO == nullptr || m_IndicesInVBO != m_IndexBuffer.data())
        return;
    // The buffer holds this storage: keep it, and go on editing a copy.
    m_RetiredIndexBuffer.swap(m_IndexBuffer);
    m_IndexBuffer = m_RetiredIndexBuffer;
    m_IndicesDirty = true;
}

void Mesh::ReleaseRetiredIndices()
{
    m_RetiredIndexBuffer = IndexContainer(kMemVertexData);
}

Mesh::IndexContainer& Mesh::GetIndexBufferForWriting()
{
    KeepIndicesGivenToBuffer();
    return m_IndexBuffer;
}

uint32_t Mesh::AddChannels(uint32_t channels)
{
    const uint32_t current = GetAvailableChannels();
    const uint32_t added = channels & ~current & kAllVertexChannelsMask;
    if (added == 0)
        return 0;
    m_VertexData.SetChannelsAndCount(GetVertexCount(), current | added, nullptr);
    SendToUsers(kOnDidModifyMesh);
    return added;
}

uint32_t Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout)
{
    const uint32_t current = GetAvailableChannels();
    if (channels == current && vertexCount == GetVertexCount())
        return 0;
    m_VertexData.SetChannelsAndCount(vertexCount, channels, layout);
    if (!m_Skin.empty())
    {
        const size_t oldSize = m_Skin.size();
        m_Skin.resize_uninitialized(vertexCount);
        if (vertexCount > oldSize)
            memset(m_Skin.data() + oldSize, 0, (vertexCount - oldSize) * sizeof(BoneInfluence));
    }
    return channels & ~current;
}

void Mesh::InitializeVertexRange(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    channels &= GetAvailableChannels();
    const uint32_t end = firstVertex + count;
    if ((channels & kPositionMask) != 0)
        std::fill(m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex) + firstVertex, m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex) + end, Vector3f::zero);
    if ((channels & kNormalMask) != 0)
        std::fill(m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelNormal) + firstVertex, m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelNormal) + end, Vector3f::zero);
    if ((channels & kColorMask) != 0)
        std::fill(m_VertexData.OpenVertexChannel<ColorRGBA32>(kShaderChannelColor) + firstVertex, m_VertexData.OpenVertexChannel<ColorRGBA32>(kShaderChannelColor) + end, ColorRGBA32(255, 255, 255, 255));
    if ((channels & kUV0Mask) != 0)
        std::fill(m_VertexData.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0) + firstVertex, m_VertexData.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0) + end, Vector2f(0.0F, 0.0F));
    if ((channels & kTangentMask) != 0)
        std::fill(m_VertexData.OpenVertexChannel<Vector4f>(kShaderChannelTangent) + firstVertex, m_VertexData.OpenVertexChannel<Vector4f>(kShaderChannelTangent) + end, Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    if ((channels & kUV1Mask) != 0)
    {
        StrideIterator<Vector2f> uv1 = m_VertexData.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord1);
        StrideIterator<Vector2f> uv0 = m_VertexData.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0);
        for (uint32_t v = firstVertex; v < end; ++v)
            uv1[v] = uv0.IsNull() ? Vector2f(0.0F, 0.0F) : uv0[v];
    }
}

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t oldCount = GetVertexCount();
    if (count != oldCount)
    {
        const uint32_t others = GetAvailableChannels() & ~kPositionMask;
        ResizeVertices(count, GetAvailableChannels() | kPositionMask);
        if (oldCount != 0 && count > oldCount && others != 0)
            InitializeVertexRange(oldCount, count - oldCount, others);
    }
    if (!m_VertexData.HasChannel(kShaderChannelVertex))
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | kPositionMask);
    const uint32_t written = std::min(count, GetVertexCount());
    std::copy(positions, positions + written, m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex));
    SetChannelsDirty(kPositionMask, false);
    if (written != oldCount)
        RecalculateBounds(true);
}

void Mesh::SetChannel(int channel, const void* values, uint32_t count, const char* name)
{
    const uint32_t bit = 1u << channel;
    if (values != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            LogMeshError(FormatString("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name), this);
            return;
        }
        if (!m_VertexData.HasChannel(channel))
            AddChannels(GetAvailableChannels() | bit);
        const uint8_t* source = static_cast<const uint8_t*>(values);
        const size_t size = size_t(GetChannelByteSize(channel));
        StrideIterator<uint8_t> dest = m_VertexData.OpenVertexChannel<uint8_t>(channel);
        for (uint32_t v = 0; v < count; ++v)
            memcpy(&dest[v], source + v * size, size);
    }
    SetChannelsDirty(bit, false);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    SetChannel(kShaderChannelNormal, normals, count, "normals");
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    SetChannel(kShaderChannelTangent, tangents, count, "tangents");
}

void Mesh::SetUv(int uvIndex, const Vector2f* uvs, uint32_t count)
{
    SetChannel(uvIndex == 0 ? kShaderChannelTexCoord0 : kShaderChannelTexCoord1, uvs, count, uvIndex == 0 ? "uv" : "uv2");
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    std::vector<ColorRGBA32> bytes;
    if (colors != nullptr)
    {
        bytes.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            bytes.push_back(ColorRGBA32(colors[i]));
    }
    SetChannel(kShaderChannelColor, colors != nullptr ? bytes.data() : nullptr, count, "colors");
}

void Mesh::GetColors(ColorRGBAf* colors) const
{
    StrideIterator<ColorRGBA32> stored = m_VertexData.OpenVertexChannel<ColorRGBA32>(kShaderChannelColor);
    if (stored.IsNull())
        return;
    for (uint32_t v = 0; v < GetVertexCount(); ++v)
        colors[v] = stored[v].ToColorRGBAf();
}

void Mesh::RecomputeFirstBytes(uint32_t from)
{
    for (uint32_t i = std::max(from, 1u); i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + 2 * m_SubMeshes[i - 1].indexCount;
}

bool Mesh::SetSubMeshIndices(const void* indices, uint32_t count, uint32_t subMesh, uint32_t flags)
{
    const bool source16 = (flags & k16BitIndices) != 0;
    const bool strip = (flags & kTriangleStrip) != 0;
    if (count != 0 && indices == nullptr)
    {
        LogMeshError("failed setting triangles. triangles is NULL", this);
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed setting triangles. Submesh index is out of bounds.", this);
        return false;
    }
    if (!strip && count % 3 != 0)
    {
        LogMeshError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", this);
        return false;
    }
    const uint32_t vertexCount = GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
        // Indices are stored in 16 bits: a wider one would become another vertex.
        if (index >= vertexCount || index > 0xffffu)
        {
            LogMeshError("Failed setting triangles. Some indices are referencing out of bounds vertices.", this);
            return false;
        }
    }

    KeepIndicesGivenToBuffer();
    SubMesh& target = m_SubMeshes[subMesh];
    const size_t start = target.firstByte;
    const size_t oldBytes = size_t(target.indexCount) * 2;
    const size_t newBytes = size_t(count) * 2;
    const size_t tail = m_IndexBuffer.size() - start - oldBytes;
    IndexContainer rebuilt(kMemVertexData);
    rebuilt.resize_uninitialized(m_IndexBuffer.size() - oldBytes + newBytes);
    if (start != 0)
        memcpy(rebuilt.data(), m_IndexBuffer.data(), start);
    if (tail != 0)
        memcpy(rebuilt.data() + start + newBytes, m_IndexBuffer.data() + start + oldBytes, tail);
    uint16_t* stored = reinterpret_cast<uint16_t*>(rebuilt.data() + start);
    for (uint32_t i = 0; i < count; ++i)
        stored[i] = uint16_t(source16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i]);
    m_IndexBuffer.swap(rebuilt);

    target.indexCount = count;
    target.isTriStrip = strip ? 2 : 0;
    RecomputeFirstBytes(subMesh + 1);
    target.triangleCount = strip ? uint32_t(CountTrianglesInStrip(stored, int(count))) : count / 3;
    UpdateSubMeshVertexRange(subMesh);
    RecalculateSubMeshBounds(subMesh);
    NotifyBoundsChanged();
    // Scripts may keep the collision data on purpose while they change the triangles.
    if ((flags & kRebuildCollisionTriangles) != 0)
        m_CollisionMesh.MarkDirty();
    MarkBufferDirty(0, true);
    return true;
}

bool Mesh::SetSubMeshIndices16(const uint16_t* indices, uint32_t count, uint32_t subMesh, bool strip)
{
    return SetSubMeshIndices(indices, count, subMesh, k16BitIndices | kRebuildCollisionTriangles | (strip ? kTriangleStrip : 0));
}

bool Mesh::SetSubMeshIndices32(const uint32_t* indices, uint32_t count, uint32_t subMesh, bool strip)
{
    return SetSubMeshIndices(indices, count, subMesh, kRebuildCollisionTriangles | (strip ? kTriangleStrip : 0));
}

void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    SubMesh& target = m_SubMeshes[subMesh];
    if (target.indexCount == 0)
    {
        target.firstVertex = 0;
        target.vertexCount = 0;
        return;
    }
    const uint16_t* indices = GetSubMeshIndices(subMesh);
    const auto range = std::minmax_element(indices, indices + target.indexCount);
    target.firstVertex = *range.first;
    target.vertexCount = uint32_t(*range.second) - *range.first + 1;
}

void Mesh::SetSubMeshCount(uint32_t count)
{
    const uint32_t current = GetSubMeshCount();
    if (count == current)
        return;
    if (count == 0)
    {
        KeepIndicesGivenToBuffer();
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < current)
    {
        KeepIndicesGivenToBuffer();
        m_IndexBuffer.resize_uninitialized(m_SubMeshes[count].firstByte);
        m_SubMeshes.resize_uninitialized(count);
        return;
    }
    while (m_SubMeshes.size() < count)
        m_SubMeshes.push_back(EmptySubMesh(uint32_t(m_IndexBuffer.size())));
    RecalculateBounds(true);
}

void Mesh::GetTriangles(std::vector<uint32_t>& triangles) const
{
    triangles.clear();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = m_SubMeshes[s];
        const uint16_t* indices = GetSubMeshIndices(s);
        if (subMesh.isTriStrip != 0)
            AppendDestripified(indices, int(subMesh.indexCount), triangles);
        else
            triangles.insert(triangles.end(), indices, indices + subMesh.indexCount);
    }
}

void Mesh::GetTriangles(std::vector<uint32_t>& triangles, uint32_t subMesh) const
{
    triangles.clear();
    if (subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed getting triangles. Submesh index is out of bounds.", this);
        return;
    }
    const uint16_t* indices = GetSubMeshIndices(subMesh);
    if (m_SubMeshes[subMesh].isTriStrip != 0)
        AppendDestripified(indices, int(m_SubMeshes[subMesh].indexCount), triangles);
    else
        triangles.assign(indices, indices + m_SubMeshes[subMesh].indexCount);
}

void Mesh::GetTriangleStrip(std::vector<uint32_t>& strip, uint32_t subMesh) const
{
    strip.clear();
    if (subMesh >= GetSubMeshCount())
    {
        LogMeshError("Failed getting triangles. Submesh index is out of bounds.", this);
        return;
    }
    if (m_SubMeshes[subMesh].isTriStrip != 0)
    {
        const uint16_t* indices = GetSubMeshIndices(subMesh);
        strip.assign(indices, indices + m_SubMeshes[subMesh].indexCount);
    }
}

uint32_t Mesh::GetTotalTriangleCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
        total += subMesh.triangleCount;
    return total;
}

bool Mesh::SetBoneWeights(const BoneInfluence* weights, uint32_t count)
{
    ResetBoneCaches();
    if (count == 0)
    {
        m_Skin.clear();
        return true;
    }
    if (count != GetVertexCount())
    {
        LogMeshError("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", this);
        return false;
    }
    if (!SkinHasOnlyValidBones(weights, count))
    {
        LogMeshError("Mesh.boneWeights has a negative bone index.", this);
        return false;
    }
    m_Skin.assign(weights, weights + count);
    SetChannelsDirty(0, false);
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, uint32_t count)
{
    m_BindPose.assign(poses, poses + count);
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::RecalculateBounds(bool notify)
{
    MinMaxBox box;
    for (StrideIterator<Vector3f> p = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex), end = m_VertexData.EndVertexChannel<Vector3f>(kShaderChannelVertex); p != end; ++p)
        box.Encapsulate(*p);
    m_LocalAABB = box.ToAABB();
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s);
    if (notify)
        NotifyBoundsChanged();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    MinMaxBox box;
    StrideIterator<Vector3f> positions = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    const uint16_t* indices = GetSubMeshIndices(subMesh);
    const uint32_t vertexCount = positions.IsNull() ? 0 : GetVertexCount();
    for (uint32_t i = 0; i < m_SubMeshes[subMesh].indexCount; ++i)
    {
        // Indices left past the vertex count by shrinking vertices name nothing.
        if (indices[i] < vertexCount)
            box.Encapsulate(positions[indices[i]]);
    }
    m_SubMeshes[subMesh].localAABB = box.ToAABB();
}

void Mesh::RecalculateNormals()
{
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0 && m_VertexData.HasChannel(kShaderChannelVertex))
    {
        AddChannels(GetAvailableChannels() | kNormalMask);
        std::vector<uint32_t> triangles;
        GetTriangles(triangles);
        StrideIterator<Vector3f> positions = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
        StrideIterator<Vector3f> normals = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelNormal);
        for (uint32_t v = 0; v < vertexCount; ++v)
            normals[v] = Vector3f::zero;
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            // Not normalised: larger faces weigh more.
            const Vector3f face = Cross(positions[i1] - positions[i0], positions[i2] - positions[i0]);
            normals[i0] = normals[i0] + face;
            normals[i1] = normals[i1] + face;
            normals[i2] = normals[i2] + face;
        }
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const float squared = Dot(normals[v], normals[v]);
            if (squared != 0.0F)
                normals[v] = normals[v] * (1.0F / std::sqrt(squared));
        }
    }
    SetChannelsDirty(kNormalMask, false);
}

void Mesh::Clear()
{
    const uint32_t channels = GetAvailableChannels();
    KeepIndicesGivenToBuffer();
    m_SubMeshes.clear();
    m_SubMeshes.push_back(EmptySubMesh(0));
    m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        VertexData empty;
        m_VertexData.Swap(empty);
    }
    m_Skin.clear();
    ResetBoneCaches();
    SetChannelsDirty(channels, true);
}

void Mesh::Optimize()
{
    RecalculateBounds(true);
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> strip;
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        if (m_SubMeshes[s].isTriStrip != 0 || m_SubMeshes[s].indexCount == 0)
            continue;
        GetTriangles(triangles, s);
        if (Stripify(triangles.data(), int(triangles.size()), strip) == 1)
            SetSubMeshIndices(strip.data(), uint32_t(strip.size()), s, kTriangleStrip | kRebuildCollisionTriangles);
    }
    SetChannelsDirty(0, true);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const VertexData& from = source.GetVertexData();
    const uint32_t count = from.GetVertexCount();
    ResizeVertices(count, from.GetChannelMask(), from.GetStreams());

    if (from.HasChannel(kShaderChannelVertex))
    {
        StrideIterator<Vector3f> in = from.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
        StrideIterator<Vector3f> out = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
        TransformPointsStrided3x4(matrix, in.GetPointer(), size_t(in.GetStride()), out.GetPointer(), size_t(out.GetStride()), count);
    }
    Matrix3x3f normalMatrix;
    Matrix3x3FromMatrix4x4(normalMatrix, matrix);
    InvertTransposeMatrix3x3(normalMatrix);
    if (from.HasChannel(kShaderChannelNormal))
    {
        StrideIterator<Vector3f> in = from.OpenVertexChannel<Vector3f>(kShaderChannelNormal);
        StrideIterator<Vector3f> out = m_VertexData.OpenVertexChannel<Vector3f>(kShaderChannelNormal);
        for (uint32_t v = 0; v < count; ++v)
            out[v] = NormalizeOrZero(normalMatrix.MultiplyVector3(in[v]));
    }
    if (from.HasChannel(kShaderChannelTangent))
    {
        StrideIterator<Vector4f> in = from.OpenVertexChannel<Vector4f>(kShaderChannelTangent);
        StrideIterator<Vector4f> out = m_VertexData.OpenVertexChannel<Vector4f>(kShaderChannelTangent);
        for (uint32_t v = 0; v < count; ++v)
        {
            const Vector3f t = NormalizeOrZero(normalMatrix.MultiplyVector3(Vector3f(in[v].x, in[v].y, in[v].z)));
            out[v] = Vector4f(t.x, t.y, t.z, in[v].w);
        }
    }
    const uint32_t copied = from.GetChannelMask() & (kUV0Mask | kUV1Mask | kColorMask);
    if (copied != 0)
        CopyVertexChannels(from.GetDataPtr(), count, from.GetChannels(), m_VertexData.GetDataPtr(), m_VertexData.GetChannels(), copied);

    KeepIndicesGivenToBuffer();
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(from.GetChannelMask(), true);
    ResetBoneCaches();
}

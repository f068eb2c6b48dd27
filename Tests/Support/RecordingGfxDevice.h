/*
 * Stands in for a real device in tests, turning calls into names in a shared trace, values in
 * public fields, or both. The trace gives the order of calls across kinds, while the fields give
 * the latest value and the two lists keep arguments call by call. Matrix, colour, material,
 * fog-enabling and normalization setters store without tracing, so a test sees them only through
 * the fields. Uploads take one common path that traces, copies the bytes, stores the record and
 * then runs the test's hook.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/StateObjectCache.h"

// A device that draws nothing and appends each call's name to a trace. It keeps
// what logic tests look at afterwards: state objects (one per descriptor, as real
// devices do), the applied states, matrices, and the texture calls with their
// arguments. Clear `valid` to have it report a lost device.
class RecordingGfxDevice : public GfxDevice
{
public:
    // Holds a reference, so the vector must outlive the device. Passing the same vector to another
    // recorder gives one order of calls across both.
    explicit RecordingGfxDevice(std::vector<std::string>& trace) : m_Trace(trace) {}

    // Recorded fields keep their values here; only the trace shows the call.
    void InvalidateState() override { m_Trace.push_back("InvalidateState"); }
    // The renderer the device reports (0 until set); 8 makes it take "!!GLES" programs.
    void SetRenderer(int renderer) { m_Renderer = renderer; }
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override { m_Trace.push_back("Clear"); }

    // Creating a state leaves no trace entry. MakeState is handed over as the factory, with its
    // template arguments spelled out so that it names one concrete function.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override { return m_BlendStates.FindOrCreate(desc, MakeState<DeviceBlendState, BlendStateDesc>); }
    DeviceDepthState* CreateDepthState(const DepthStateDesc& desc) override { return m_DepthStates.FindOrCreate(desc, MakeState<DeviceDepthState, DepthStateDesc>); }
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override { return m_StencilStates.FindOrCreate(desc, MakeState<DeviceStencilState, StencilStateDesc>); }
    DeviceRasterState* CreateRasterState(const RasterStateDesc& desc) override { return m_RasterStates.FindOrCreate(desc, MakeState<DeviceRasterState, RasterStateDesc>); }
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override
    {
        m_Trace.push_back("SetBlendState");
        blendState = state;
        alphaReference = alphaRef;
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        m_Trace.push_back("SetRasterState");
        rasterState = state;
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        m_Trace.push_back("SetDepthState");
        depthState = state;
    }
    // The stencil reference is not kept, unlike the alpha reference in SetBlendState.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        m_Trace.push_back("SetStencilState");
        stencilState = state;
    }

    void SetWorldMatrix(const float matrix[16]) override { CopyMatrix(matrix, world); }
    // Also resets the world matrix, so a caller has to set the view first. Setting world W and
    // then view V leaves GetWorldViewMatrix returning V alone.
    void SetViewMatrix(const float matrix[16]) override
    {
        CopyMatrix(matrix, view);
        world = Matrix4x4f::identity;
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { projection = matrix; }
    // Computed from the two stored matrices at each call, with the view as the first operand, so
    // there is no cached product to refresh.
    void GetWorldViewMatrix(Matrix4x4f& out) const override { MultiplyMatrices4x4(view.m_Data, world.m_Data, out.m_Data); }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void SetNormalizationBackface(int mode, bool backface) override
    {
        normalization = mode;
        backfaceMode = backface;
    }

    // One record shape serves every texture call except the uploads. The name tells which fields
    // carry arguments; the others hold 0 or false as fillers.
    struct TextureCall
    {
        std::string name;
        int unit;
        int textureID;
        int dimension;
        int filter;
        int wrap;
        int anisoLevel;
        bool hasMipMap;
        // The fields from here on have defaults, so the eight-value initializers below can leave
        // them out and the calls that need them set them by name.
        int texGen = 0;
        bool identity = false;
        float bias = 0.0F;
    };
    void SetTexture(int unit, int textureID, int dimension) override
    {
        m_Trace.push_back("SetTexture");
        // Values go in by position, so reordering the fields would silently change the records.
        // SetTexture(1, 7, 2) stores unit 1, texture 7, dimension 2, then zeros and false.
        textureCalls.push_back(TextureCall{"SetTexture", unit, textureID, dimension, 0, 0, 0, false});
    }
    void SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap) override
    {
        m_Trace.push_back("SetTextureParams");
        // This call has no unit argument, so the 0 does not mean that unit 0 was used.
        textureCalls.push_back(TextureCall{"SetTextureParams", 0, textureID, dimension, filter, wrap, anisoLevel, hasMipMap});
    }
    void SetTextureBias(int unit, float bias) override
    {
        m_Trace.push_back("SetTextureBias");
        TextureCall call{"SetTextureBias", unit, 0, 0, 0, 0, 0, false};
        call.bias = bias;
        textureCalls.push_back(call);
    }
    // The matrix contents are not recorded; a test sees only the identity flag passed with them.
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override
    {
        m_Trace.push_back("SetTextureTransform");
        TextureCall call{"SetTextureTransform", unit, 0, dimension, 0, 0, 0, false};
        call.texGen = texGen;
        call.identity = identity;
        textureCalls.push_back(call);
    }
    // One 2D, cube or 3D upload with a copy of its bytes.
    struct TextureUpload
    {
        std::string name;
        int textureID;
        int dimension;
        // The size as passed in, kept even when no bytes were copied: null data with size 64 gives
        // dataSize 64 and empty bytes.
        int dataSize;
        int width;
        int height;
        int depth;
        int format;
        int mipCount;
        uint32_t uploadFlags;
        int skipMipLevels;
        int usageMode;
        int colorSpace;
        int faceDataSize;
        std::vector<uint8_t> bytes;
    };
    void UploadTexture2D(int textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace) override
    {
        // A 2D upload is stored with depth 1 and a face size of 0, as it has neither argument.
        RecordUpload(TextureUpload{"UploadTexture2D", textureID, dimension, dataSize, width, height, 1, format, mipCount, uploadFlags, skipMipLevels, usageMode, colorSpace, 0, {}}, data);
    }
    void UploadTextureCube(int textureID, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        // The single size fills both width and height, and 4 is stored as the dimension. Just
        // dataSize bytes are copied; faceDataSize is recorded but does not lengthen the copy.
        RecordUpload(TextureUpload{"UploadTextureCube", textureID, 4, dataSize, size, size, 1, format, mipCount, uploadFlags, 0, 0, colorSpace, faceDataSize, {}}, data);
    }
    void UploadTexture3D(int textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override
    {
        RecordUpload(TextureUpload{"UploadTexture3D", textureID, 3, dataSize, width, height, depth, format, mipCount, uploadFlags, 0, 0, 0, 0, {}}, data);
    }
    void DeleteTexture(int textureID) override
    {
        m_Trace.push_back("DeleteTexture");
        textureCalls.push_back(TextureCall{"DeleteTexture", 0, textureID, 0, 0, 0, 0, false});
    }

    void SetColor(const float value[4]) override { CopyVector(value, color); }
    // The array order is ambient, diffuse, specular, emissive, at indices 0 to 3.
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shine) override
    {
        CopyVector(ambient, material[0]);
        CopyVector(diffuse, material[1]);
        CopyVector(specular, material[2]);
        CopyVector(emissive, material[3]);
        shininess = shine;
    }
    void EnableFog(const FogParams& params) override { fog = params; }
    // Leaves the fog field at the last enabled parameters, so the trace is the place to look for
    // disabling.
    void DisableFog() override { m_Trace.push_back("DisableFog"); }
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode) override
    {
        m_Trace.push_back("SetFFLighting");
        lighting = on;
        colorMaterial = colorMaterialMode;
    }
    void SetShaders(CompiledPassProgram* vertexProgram, CompiledPassProgram* fragmentProgram, const Hueform::PropertySheet* props) override
    {
        m_Trace.push_back("SetShaders");
        shaders[0] = vertexProgram;
        shaders[1] = fragmentProgram;
    }
    // Depends on the fragment slot alone: a vertex program with a null fragment program counts as
    // inactive.
    bool IsShaderActive() const override { return shaders[1] != nullptr; }

    // Refused while refuseCombiners is set, as a device that cannot draw the stages.
    TextureCombinersHandle* CreateTextureCombiners(int count, const TextureStage* stages, const Hueform::PropertySheet* props, bool hasVertexColorOrLighting, bool usesAddSpecular) override
    {
        // When not refused, the base class builds the handle, so its own logic is exercised too.
        return refuseCombiners ? nullptr : GfxDevice::CreateTextureCombiners(count, stages, props, hasVertexColorOrLighting, usesAddSpecular);
    }
    void SetTextureCombiners(TextureCombinersHandle* combiners, const Hueform::PropertySheet* props) override
    {
        m_Trace.push_back("SetTextureCombiners");
        appliedCombiners = combiners;
    }

    // Null for an empty text; the program is unsupported when the text is "unsupported".
    GpuProgram* CreateGpuProgram(CompiledPassProgram* owner, const std::string& source, ShaderErrors& errors) override
    {
        m_Trace.push_back("CreateGpuProgram");
        // The caller gets a newly allocated object and the device keeps no pointer to it. An empty
        // source is still traced before null is returned.
        return source.empty() ? nullptr : new RecordingGpuProgram(source != "unsupported");
    }
    void DestroySubProgram(CompiledPassProgram* program) override
    {
        m_Trace.push_back("DestroySubProgram");
        // The base class does the actual destruction; this override only puts the trace entry
        // ahead of it.
        GfxDevice::DestroySubProgram(program);
    }

    void BeginFrame() override { m_Trace.push_back("BeginFrame"); }
    void EndFrame() override { m_Trace.push_back("EndFrame"); }
    void PresentFrame() override { m_Trace.push_back("PresentFrame"); }
    bool IsValidState() override { return valid; }
    // Reports success without changing valid, so the device stays lost until the test sets the
    // field back.
    bool HandleInvalidState() override
    {
        m_Trace.push_back("HandleInvalidState");
        return true;
    }
    void FinishRendering() override { m_Trace.push_back("FinishRendering"); }

    bool valid = true;
    const DeviceBlendState* blendState = nullptr;
    float alphaReference = 0.0F;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    int normalization = 0;
    bool backfaceMode = false;
    // Grows in call order and is never cleared here; a test interested only in later calls clears
    // it first.
    std::vector<TextureCall> textureCalls;
    Vector4f color = Vector4f(0.0F, 0.0F, 0.0F, 0.0F);
    Vector4f material[4] = {};
    float shininess = 0.0F;
    FogParams fog;
    bool lighting = false;
    int colorMaterial = 0;
    CompiledPassProgram* shaders[2] = {};
    bool refuseCombiners = false;
    const TextureCombinersHandle* appliedCombiners = nullptr;

    // Kept apart from textureCalls, so the order between an upload and, say, a SetTexture can be
    // read only from the trace.
    std::vector<TextureUpload> uploads;
    // Called inside each upload, after it is recorded.
    std::function<void()> onUpload;

private:
    class RecordingGpuProgram : public GpuProgram
    {
    public:
        explicit RecordingGpuProgram(bool supported)
        {
            // The kind is the same for every source text; only the support flag varies.
            m_Kind = kGpuProgramKindGLSLES20;
            m_NotSupported = !supported;
        }
        void Apply(const Hueform::PropertySheet& properties) override {}
    };
    static void CopyVector(const float* from, Vector4f& to) { to = Vector4f(from[0], from[1], from[2], from[3]); }
    // Takes the record by value so that it can add the bytes and then move the whole into the
    // list.
    void RecordUpload(TextureUpload upload, const uint8_t* data)
    {
        m_Trace.push_back(upload.name);
        // Null data or a size of zero or less leaves bytes empty, but the upload is still listed.
        // Copying matters because the caller may free or reuse its buffer afterwards.
        if (data != nullptr && upload.dataSize > 0)
            upload.bytes.assign(data, data + upload.dataSize);
        // Stored before the hook runs, so the hook can read this upload as uploads.back().
        uploads.push_back(std::move(upload));
        if (onUpload)
            onUpload();
    }

    template<class State, class Desc>
    static std::unique_ptr<State> MakeState(const Desc& desc)
    {
        std::unique_ptr<State> state(new State());
        // Keeps the descriptor in the state, which lets a test read the settings back from an
        // applied state pointer.
        state->sourceState = desc;
        return state;
    }
    static void CopyMatrix(const float* from, Matrix4x4f& to)
    {
        // Copies the 16 floats in their given order, without transposing.
        for (int i = 0; i < 16; ++i)
            to.m_Data[i] = from[i];
    }

    std::vector<std::string>& m_Trace;
    StateObjectCache<BlendStateDesc, DeviceBlendState> m_BlendStates;
    StateObjectCache<DepthStateDesc, DeviceDepthState> m_DepthStates;
    StateObjectCache<StencilStateDesc, DeviceStencilState> m_StencilStates;
    StateObjectCache<RasterStateDesc, DeviceRasterState> m_RasterStates;
};

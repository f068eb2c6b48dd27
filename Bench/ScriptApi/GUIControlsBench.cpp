/*
 * Times the GUI manager's repaint of one C# behaviour against a native loop that draws the same
 * labels and buttons from prepared text meshes. Both sides draw through a device whose vertex
 * buffers and chunks go nowhere, so the ratio reflects the work that leads up to the draw calls.
 * The device goes in first, then the font, the background texture and the managed behaviour are
 * made, and one untimed repaint runs before the direct draws are prepared. After the timed rounds,
 * one more repaint is measured by itself for the allocation, triangle and mesh counters.
 */
#include "Bench/BenchTiming.h"

#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
    const int kControls = 50;
    // Both sides run this many frames in a round, and the reported times are divided by it, so one
    // value has to serve both.
    const int kFramesPerRound = 20;
    // Fixed rather than assigned by the registry, because BuiltinFontID has to answer with the ID
    // that MakeBuiltinFont gives the font.
    const InstanceID kFontID = 2000000;

    // Chunks go into one reused buffer and mesh draws nowhere: the device costs both sides alike.
    class SinkChunks : public DynamicVBO
    {
    public:
        // Each call hands out the same memory, so a new chunk overwrites the last one. The buffers
        // grow but never shrink, and room is reckoned at 32 bytes a vertex: 4 vertices get 128
        // bytes. A wider vertex format would need a larger factor.
        bool GetChunk(uint32_t, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode, void** outVertices, void** outIndices) override
        {
            if (m_Vertices.size() < size_t(maxVertices) * 32)
                m_Vertices.resize(size_t(maxVertices) * 32);
            if (m_Indices.size() < maxIndices)
                m_Indices.resize(maxIndices);
            *outVertices = m_Vertices.data();
            *outIndices = m_Indices.data();
            return true;
        }
        void ReleaseChunk(uint32_t, uint32_t) override {}
        // Adds up triangles, whereas NullBuffer counts draw calls; the two totals feed separate
        // counters.
        void DrawChunk(const ChannelAssigns&, int triangles) override { drawn += triangles; }
        long drawn = 0;

    private:
        std::vector<uint8_t> m_Vertices;
        std::vector<uint16_t> m_Indices;
    };

    class NullBuffer : public VBO
    {
    public:
        void UpdateVertexData(const VertexBufferData&) override {}
        void UpdateIndexData(const IndexBufferData&) override {}
        void DrawVBO(const ChannelAssigns&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { ++drawn; }
        void DrawCustomIndexed(const ChannelAssigns&, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
        // False tells the caller that there is no memory to write vertices to.
        bool MapVertexStream(VertexBufferData&) override { return false; }
        void UnmapVertexStream() override {}
        bool IsVertexBufferLost() const override { return false; }
        int32_t GetRuntimeMemorySize() const override { return 0; }
        // Static because CreateVBO makes a new buffer for each request, and the benchmark wants
        // one total over all of them.
        static long drawn;
    };
    long NullBuffer::drawn = 0;

    // Keeps the recording of the base class, which both sides therefore pay for, and replaces just
    // the buffers. Static buffers are allocated by CreateVBO and freed by DeleteVBO; the chunk
    // buffer is a member and lives as long as the device.
    class BenchDevice : public RecordingGfxDevice
    {
    public:
        explicit BenchDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) {}
        VBO* CreateVBO() override { return new NullBuffer(); }
        void DeleteVBO(VBO* vbo) override { delete vbo; }
        DynamicVBO* GetDynamicVBO() override { return &chunks; }
        SinkChunks chunks;
    };

    // Answers the resource manager's lookups: one local ID leads to the bench font, whatever the
    // path, and any other gives no object.
    InstanceID BuiltinFontID(const std::string&, int32_t localFileID)
    {
        return localFileID == 10102 ? kFontID : kInstanceIDNone;
    }

    // The built-in font the labels and buttons draw with: 8 units a glyph, lines 16 apart.
    Font* MakeBuiltinFont()
    {
        Font* font = static_cast<Font*>(CreateObjectOfClass(kClassIDFont, kFontID, kMemFont, kCreationModeNormal));
        font->ResetToDefaults();
        font->SetName("Arial.ttf");
        font->m_GridFont = false;
        font->m_LineSpacing = 16.0F;
        // Covers the 96 codes from 32 to 127, which is enough for the letters, digits and spaces
        // of the native labels and buttons.
        for (int c = 32; c < 128; ++c)
        {
            CharacterInfo glyph;
            glyph.index = c;
            // The glyph quad is 7 wide while the advance below is 8, which leaves one unit between
            // neighbours.
            glyph.vert = Rectf(0.0F, -2.0F, 7.0F, -10.0F);
            glyph.uv = Rectf(0.0F, 0.0F, 0.1F, 0.1F);
            glyph.width = 8.0F;
            font->m_CharacterRects.push_back(glyph);
        }
        font->WakeUp(kWakeUpCreatedByCode);
        // Comes after the font exists under kFontID, so that the ID the callback returns leads to
        // a live object.
        GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinFontID);
        return font;
    }

    // Runs a static method without parameters. Null stands for a missing class, a missing method,
    // a thrown exception or a null result alike, so a method whose success is tested this way has
    // to return an object.
    MonoObject* Invoke(const char* name)
    {
        MonoClass* klass = GetMonoManager().FindClassInLoadedModules("GUIControlBench", "CorvidApiTests");
        MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, name, 0) : nullptr;
        if (method == nullptr)
            return nullptr;
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, nullptr, &exception);
        return exception == nullptr ? result : nullptr;
    }

    // Rows are 12 apart but 30 high, so neighbours overlap. The last row, 49, starts at 598 and
    // ends at 628, still inside the 640 high clip rectangle set by the benchmark.
    Rectf LabelRect(int i) { return Rectf(10.0F, 10.0F + float(i) * 12.0F, 300.0F, 30.0F); }
    Rectf ButtonRect(int i) { return Rectf(480.0F, 10.0F + float(i) * 12.0F, 300.0F, 30.0F); }

    // Widens each char to one UTF-16 unit, which is right for ASCII text such as the labels used
    // here.
    std::vector<uint16_t> Units(const std::string& text) { return std::vector<uint16_t>(text.begin(), text.end()); }

    // The draws of one repaint issued straight: the cached text meshes with the text
    // material at the origins the styles give them, the buttons' nine-sliced quads.
    struct DirectDraws
    {
        // Holds label and button text in turn: entry 2i is the label of row i and entry 2i + 1 its
        // button. Draw relies on this order, and origins runs parallel to it. The pointers are
        // borrowed and must not be used after TextMeshGenerator2::Flush.
        std::vector<TextMeshGenerator2*> generators;
        std::vector<Vector3f> origins;
        Texture2D* background = nullptr;

        void Make(Font* font)
        {
            for (int i = 0; i < kControls; ++i)
            {
                const std::vector<uint16_t> label = Units("Label number " + std::to_string(i));
                const std::vector<uint16_t> button = Units("Button " + std::to_string(i));
                TextMeshGenerator2* labelText = TextMeshGenerator2::Get(UTF16String(label.data(), int32_t(label.size())), font, 0, 0.0F, 16.0F, 0, 0);
                TextMeshGenerator2* buttonText = TextMeshGenerator2::Get(UTF16String(button.data(), int32_t(button.size())), font, 4, 0.0F, 16.0F, 0, 0);
                const Rectf l = LabelRect(i), b = ButtonRect(i);
                const float bw = buttonText->GetExtents().width, bh = buttonText->GetExtents().height;
                const Vector2f lo = labelText->TextOrigin(Rectf(l.x, l.y, labelText->GetExtents().width, labelText->GetExtents().height));
                // Centres the text in the button and rounds to whole units by adding 0.5 before
                // the floor. A text 63 wide in the first button gives (300 - 63) * 0.5 + 480 =
                // 598.5, which becomes 599.
                const Vector2f bo = buttonText->TextOrigin(Rectf(std::floor((b.width - bw) * 0.5F + b.x + 0.5F), std::floor((b.height - bh) * 0.5F + b.y + 0.5F), bw, bh));
                generators.push_back(labelText);
                generators.push_back(buttonText);
                origins.push_back(Vector3f(lo.x, lo.y, 0.0F));
                origins.push_back(Vector3f(bo.x, bo.y, 0.0F));
            }
        }

        void Draw(GfxDevice& device) const
        {
            static const FastPropertyName s_Color("_Color");
            Corvid::Material* text = GetGUITextMaterial();
            Corvid::Material* blend = GetGUIBlendMaterial();
            const ColorRGBA32 white(255, 255, 255, 255);
            for (size_t i = 0; i < generators.size(); ++i)
            {
                // Odd entries are button texts, so the quad of row i / 2 is drawn first and the
                // text lands on top of it.
                if (i % 2 == 1)
                    DrawGUITexture(ButtonRect(int(i / 2)), background, 4, 4, 4, 4, white, blend);
                text->SetColor(s_Color, ColorRGBAf(0.0F, 0.0F, 0.0F, 1.0F));
                Matrix4x4f view;
                // The mesh is shared by position-independent text, so its place on screen comes
                // from the view matrix alone.
                Matrix4x4SetTranslate(view, origins[i]);
                device.SetViewMatrix(view.m_Data);
                const int passes = text->PassCountOfActiveSubShader();
                for (int pass = 0; pass < passes; ++pass)
                    if (const ChannelAssigns* channels = text->ApplyPassState(pass, 0))
                        generators[i]->DrawMesh(*channels);
                // Back to identity, or the next button quad, which is given in screen coordinates,
                // would be shifted by this text's origin.
                device.SetViewMatrix(Matrix4x4f::identity.m_Data);
            }
        }
    };

    // The managed method returns a boxed 64-bit integer; a failed call reads as 0.
    int64_t AllocatedBytes()
    {
        MonoObject* result = Invoke("AllocatedBytes");
        return result != nullptr ? *static_cast<int64_t*>(mono_object_unbox(result)) : 0;
    }
}

// One behaviour's OnGUI with 50 labels and 50 push buttons (a frame's layout and repaint
// passes) against the same 100 text meshes and 50 button quads drawn from a native loop.
static void BM_GUIControlsAgainstDirectDraws(benchmark::State& state)
{
    // Declared before the device, which records into it, so that it is destroyed after the device.
    std::vector<std::string> trace;
    BenchDevice device(trace);
    // Restored on both ways out, because the bench device is a local and must not stay installed
    // after the function returns.
    GfxDevice* previous = GetGfxDevicePtr();
    SetGfxDevice(&device);
    Font* font = MakeBuiltinFont();
    Texture2D* background = static_cast<Texture2D*>(CreateObjectOfClass(kClassIDTexture2D, kInstanceIDNone, kMemTexture, kCreationModeNormal));
    background->ResetToDefaults();
    background->InitTexture(16, 16, 4, 0, 1);
    background->WakeUp(kWakeUpCreatedByCode);
    MonoClass* bench = GetMonoManager().FindClassInLoadedModules("GUIControlBench", "CorvidApiTests");
    if (bench == nullptr || Invoke("Make") == nullptr)
    {
        state.SkipWithError("CorvidApiTests.GUIControlBench is missing");
        SetGfxDevice(previous);
        return;
    }
    // The managed side gets the same texture as the direct draws, and gets it before the first
    // repaint uses it.
    mono_field_static_set_value(mono_class_vtable(mono_domain_get(), bench), mono_class_get_field_from_name(bench, "background"), ObjectToScriptingObject(background));
    SetClipTextureRect(Rectf(0.0F, 0.0F, 960.0F, 640.0F));
    ImmediateGUIManager& manager = GetGUIManager();
    // Untimed, so that work done just on the first repaint stays out of the rounds.
    manager.RepaintGUI();
    DirectDraws direct;
    direct.background = background;
    direct.Make(font);

    // Entry 0 is the manager's time and entry 1 the direct draws', in seconds for a whole round.
    // Each iteration replaces both, so the counters show the last one.
    std::vector<double> best;
    for (auto _ : state)
    {
        // The trace is emptied per round (keeping its room), so its growth is timed on neither side.
        best = BestAlternating(5, [&] {
            trace.clear();
            for (int frame = 0; frame < kFramesPerRound; ++frame)
                manager.RepaintGUI();
        }, [&] {
            trace.clear();
            for (int frame = 0; frame < kFramesPerRound; ++frame)
                direct.Draw(device);
        });
    }
    // The totals already include the timed rounds, so they are noted here and subtracted to leave
    // the single repaint below.
    const long chunksBefore = device.chunks.drawn, meshesBefore = NullBuffer::drawn;
    const int64_t before = AllocatedBytes();
    manager.RepaintGUI();
    const int64_t after = AllocatedBytes();
    // For example, 0.002 s for a round of 20 frames gives 100 microseconds a frame.
    state.counters["engine_us_per_frame"] = best[0] * 1e6 / kFramesPerRound;
    state.counters["baseline_us_per_frame"] = best[1] * 1e6 / kFramesPerRound;
    state.counters["ratio"] = best[0] / best[1];
    state.counters["managed_bytes_per_frame"] = double(after - before);
    state.counters["triangles_per_frame"] = double(device.chunks.drawn - chunksBefore);
    state.counters["meshes_per_frame"] = double(NullBuffer::drawn - meshesBefore);
    // Runs while the bench device is still current and after the last use of the generators that
    // direct points to.
    TextMeshGenerator2::Flush();
    SetGfxDevice(previous);
}
// The count is fixed because one iteration is already a full set of alternating rounds.
BENCHMARK(BM_GUIControlsAgainstDirectDraws)->Iterations(20);

/*
 * Connects the player's start-up, frame loop and shutdown to the engine's real subsystems. Each
 * adapter overrides one interface and forwards to a manager or a free function, holding no state
 * of its own. One object of each kind goes into kDefaults, and s_Neighbours is the live table that
 * PlayerLoop reads through GetPlayerNeighbours. SetPlayerNeighbours can put other objects into
 * that table, for instance recording ones in tests, and falls back to kDefaults for whatever is
 * not given.
 */
#include "Runtime/Misc/PlayerNeighbours.h"
#include "External/hueform/GrabPass.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "PlatformDependent/CommonWebPlugin/CorvidWebStream.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GUI/GUIClipStack.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/GUI/TextMeshGenerator2.h"

namespace
{
// The audio manager lives in the engine itself; without one there is nothing to drive.
class EngineAudio : public AudioNeighbour
{
public:
    // The manager is fetched anew on each call and not kept, so it may be created or destroyed
    // between calls without leaving a stale pointer here.
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerInstance())
            manager->FixedUpdate();
    }
    void Update() override
    {
        if (AudioManager* manager = GetAudioManagerInstance())
            manager->Update();
    }
    void SetPause(bool paused) override
    {
        if (AudioManager* manager = GetAudioManagerInstance())
            manager->SetPause(paused);
    }
};

// The web-archive streams live in the engine itself: their update is no seam.
class EngineWebStreams : public WebStreamNeighbour
{
public:
    // The leading :: is essential. Without it the name would find this member function first and
    // the call would recurse without end. The same holds for the other adapters below whose method
    // shares its name with a free function.
    void UpdateAllWebStreams() override { ::UpdateAllWebStreams(); }
};

// The level's renderer registry: became-invisible calls at the start of the frame,
// the frame's intermediate renderers destroyed after rendering.
class EngineScene : public SceneNeighbour
{
public:
    void UpdateRendererRecords() override
    {
        if (Corvid::Scene* scene = GetSceneInstancePtr())
            scene->NotifyInvisible();
    }
    void ReleaseFrameRecords() override
    {
        if (Corvid::Scene* scene = GetSceneInstancePtr())
            scene->ClearIntermediateRenderers();
    }
};

// The immediate-mode GUI's manager and clip stack.
class EngineGUI : public GUINeighbour
{
public:
    // The clip stack is fetched only so that it exists from here on; its result is dropped.
    // Creation is one operation but deletion is two, so shutdown has to call both DeleteGUIManager
    // and DeleteGUIClipStack.
    void CreateGUIManager() override
    {
        ::CreateGUIManager();
        GetGUIClipStack();
    }
    void DeleteGUIManager() override { ::DeleteGUIManager(); }
    void DeleteGUIClipStack() override { ::DeleteGUIClipStack(); }
    void ProcessQueuedEvents() override
    {
        if (ImmediateGUIManager* manager = GetGUIManagerPtr())
            manager->ProcessQueuedEvents();
    }
    void Repaint() override
    {
        if (ImmediateGUIManager* manager = GetGUIManagerPtr())
            manager->RepaintGUI();
    }
    // PlayerLoop calls this every frame, before the GUI handles its events, while
    // ClearTextMeshGenerators flushes the cache as a whole.
    void EvictUnusedTextMeshGenerators() override { TextMeshGenerator2::GarbageCollect(); }
    void ClearTextMeshGenerators() override { TextMeshGenerator2::Flush(); }
};

// The temporary render texture pool lives in the engine itself.
class EngineGraphics : public GraphicsNeighbour
{
public:
    void CreateRenderBufferManager() override { InitRenderBufferManager(); }
    void DeleteRenderBufferManager() override { CleanupRenderBufferManager(); }
    // Runs early in the frame, before scripts and cameras, so buffers are collected before this
    // frame's drawing asks for any.
    void UpdateRenderBuffers() override
    {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->GarbageCollect();
    }
    void ReleaseAllTemporaryTextures() override
    {
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->DestroyAll();
    }
    void UpdateVideoTextures() override { ::UpdateVideoTextures(); }
    void StopVideoTextures() override { ::StopVideoTextures(); }
};

// Shader runtime, default shader, material property states and grab textures. These calls go
// straight through without testing for a manager, so a correct order is up to the caller.
class EngineShaders : public ShaderNeighbour
{
public:
    void CreateSharedPropertyState() override { InitShaderRuntime(); }
    void CreateDefaultShader() override
    {
        // The reload function is installed before the first shader is fetched. The graphics side
        // can then reload all shaders through a plain function pointer, without knowing the Shader
        // class.
        GetGraphicsResourceReloaders().reloadAllShaders = &Shader::ReloadAllShaders;
        // Called for its effect, the shader being there afterwards; the returned value is not
        // needed.
        Shader::GetDefaultShader();
    }
    void DeleteDefaultShader() override { Shader::DestroyErrorShader(); }
    void ReleaseMaterialSharedStates() override { Corvid::Material::ReleaseAllSharedStates(); }
    void ClearGrabTextureCache() override { ForgetGrabTextures(); }
};

// Particle systems, legacy emitters, the pending-renderer and skinning passes and the
// renderers' shared identity transform live in the engine itself.
class EngineRenderers : public RendererNeighbour
{
public:
    void UpdateParticleSystems() override { ParticleSystem::UpdateAll(); }
    void UpdateParticleEmitters() override { ParticleEmitter::UpdateAllEmitters(); }
    // The loop runs this whatever the device state, and before SkinAllForFrame, which it calls
    // only while the device is valid.
    void UpdateAllPendingRenderers() override { ::UpdateAllPendingRenderers(); }
    void SkinAllForFrame() override { SkinnedMeshRenderer::SkinAllForFrame(true); }
    void CreatePlaceholderTransform() override { Renderer::InitializeIdentityTransform(); }
    void DestroyPlaceholderTransform() override { Renderer::CleanupIdentityTransform(); }
};

// The animation components, through the animation manager.
class EngineAnimation : public AnimationNeighbour
{
public:
    // PlayerLoop calls this in every fixed step and once more per frame after the script update.
    // The call is the same in both places, so telling them apart is left to the manager.
    void UpdateAnimations() override
    {
        if (AnimationManager* manager = GetAnimationManagerPtr())
            manager->UpdateAnimations();
    }
};

// Screenshots are noted from scripts and taken at the present.
class EngineScreenshots : public ScreenshotNeighbour
{
public:
    bool IsScreenshotRequested() override { return ::IsScreenshotRequested(); }
    void CaptureScreenshotNow() override { ::CaptureScreenshotNow(); }
    void JoinScreenshotWriter() override { ::JoinScreenshotWriter(); }
};

// This one and s_Navigation are plain base objects with empty operations: social callbacks and the
// crowd update do nothing until SetPlayerNeighbours supplies others.
ScriptApiNeighbour s_ScriptApi;
EngineGraphics s_Graphics;
EngineShaders s_Shaders;
EngineScene s_Scene;
EngineRenderers s_Renderers;
EngineGUI s_GUI;
EngineAudio s_Audio;
EngineAnimation s_Animation;
NavigationNeighbour s_Navigation;
EngineWebStreams s_WebStreams;
EngineScreenshots s_Screenshots;

// Filled by position, so the order must follow the members of PlayerNeighbours. Swapped entries
// fail to compile because the pointer types differ, but a missing last entry would compile and be
// null, leaving OrDefault without a fallback.
const PlayerNeighbours kDefaults = {
    &s_ScriptApi, &s_Graphics, &s_Shaders, &s_Scene, &s_Renderers, &s_GUI,
    &s_Audio, &s_Animation, &s_Navigation, &s_WebStreams, &s_Screenshots,
};

// Starts as a full copy, so the loop finds every entry set even if SetPlayerNeighbours is never
// called.
PlayerNeighbours s_Neighbours = kDefaults;

template<class T>
T* OrDefault(T* given, T* fallback)
{
    return given != nullptr ? given : fallback;
}
}

// Refers to the live table, not a snapshot: a later SetPlayerNeighbours changes what a holder of
// the reference sees.
const PlayerNeighbours& GetPlayerNeighbours()
{
    return s_Neighbours;
}

// Replaces the whole table and does not merge with the previous one. Giving only audio and later
// only gui puts audio back to the engine's own adapter. Only pointers are stored, so the caller's
// objects must outlive their time in the table. A new interface needs a line here as well as in
// the struct and in kDefaults.
void SetPlayerNeighbours(const PlayerNeighbours* neighbours)
{
    // A null record becomes one with all entries null, so both cases take the same path below.
    const PlayerNeighbours given = neighbours != nullptr ? *neighbours : PlayerNeighbours{};
    s_Neighbours.scriptApi = OrDefault(given.scriptApi, kDefaults.scriptApi);
    s_Neighbours.graphics = OrDefault(given.graphics, kDefaults.graphics);
    s_Neighbours.shaders = OrDefault(given.shaders, kDefaults.shaders);
    s_Neighbours.scene = OrDefault(given.scene, kDefaults.scene);
    s_Neighbours.renderers = OrDefault(given.renderers, kDefaults.renderers);
    s_Neighbours.gui = OrDefault(given.gui, kDefaults.gui);
    s_Neighbours.audio = OrDefault(given.audio, kDefaults.audio);
    s_Neighbours.animation = OrDefault(given.animation, kDefaults.animation);
    s_Neighbours.navigation = OrDefault(given.navigation, kDefaults.navigation);
    s_Neighbours.webStreams = OrDefault(given.webStreams, kDefaults.webStreams);
    s_Neighbours.screenshots = OrDefault(given.screenshots, kDefaults.screenshots);
}

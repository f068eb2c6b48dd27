#pragma once

// What start-up, the player loop and shutdown ask of the subsystems around them,
// one narrow interface each. Every operation does nothing here; a subsystem fills
// its interface in when it is built, tests put recording ones in its place.

// Social platform callbacks of the script-facing layer.
class ScriptApiNeighbour
{
public:
    virtual ~ScriptApiNeighbour() = default;
    // At most one queued game-service callback reaches the scripts.
    virtual void DeliverQueuedSocialCallback() {}
};

// Textures and the temporary render textures.
class GraphicsNeighbour
{
public:
    virtual ~GraphicsNeighbour() = default;
    virtual void CreateRenderBufferManager() {}
    virtual void DeleteRenderBufferManager() {}
    // Frees pooled temporary render textures unused for more than 15 frames.
    virtual void UpdateRenderBuffers() {}
    virtual void ReleaseAllTemporaryTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void StopVideoTextures() {}
};

class ShaderNeighbour
{
public:
    virtual ~ShaderNeighbour() = default;
    virtual void CreateSharedPropertyState() {}
    virtual void CreateDefaultShader() {}
    virtual void DeleteDefaultShader() {}
    // Every material drops its shared property state.
    virtual void ReleaseMaterialSharedStates() {}
    virtual void ClearGrabTextureCache() {}
};

// The scene's renderer registry.
class SceneNeighbour
{
public:
    virtual ~SceneNeighbour() = default;
    // Before any script runs: renderer records update their visibility.
    virtual void UpdateRendererRecords() {}
    // After rendering: the frame's temporary records go.
    virtual void ReleaseFrameRecords() {}
};

// Renderers, skinning and particles.
class RendererNeighbour
{
public:
    virtual ~RendererNeighbour() = default;
    virtual void UpdateParticleSystems() {}
    virtual void UpdateParticleEmitters() {}
    virtual void UpdateAllPendingRenderers() {}
    // The renderers that do not feed cloth.
    virtual void SkinAllForFrame() {}
    // The hidden transform renderers share.
    virtual void CreatePlaceholderTransform() {}
    virtual void DestroyPlaceholderTransform() {}
};

// The immediate-mode GUI.
class GUINeighbour
{
public:
    virtual ~GUINeighbour() = default;
    // The GUI manager and its clip stack.
    virtual void CreateGUIManager() {}
    virtual void DeleteGUIManager() {}
    virtual void DeleteGUIClipStack() {}
    virtual void ProcessQueuedEvents() {}
    // Clears the input manager's text-field flag, then repaints.
    virtual void Repaint() {}
    virtual void EvictUnusedTextMeshGenerators() {}
    virtual void ClearTextMeshGenerators() {}
};

class AudioNeighbour
{
public:
    virtual ~AudioNeighbour() = default;
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void SetPause(bool paused) {}
};

class AnimationNeighbour
{
public:
    virtual ~AnimationNeighbour() = default;
    // Inside a fixed step the physics-driven animations, else the per-frame ones.
    virtual void UpdateAnimations() {}
};

class NavigationNeighbour
{
public:
    virtual ~NavigationNeighbour() = default;
    virtual void UpdateNavMeshCrowd() {}
};

class WebStreamNeighbour
{
public:
    virtual ~WebStreamNeighbour() = default;
    virtual void UpdateAllWebStreams() {}
};

class ScreenshotNeighbour
{
public:
    virtual ~ScreenshotNeighbour() = default;
    // Asked before each present: the capture reads the main framebuffer.
    virtual bool IsScreenshotRequested() { return false; }
    virtual void CaptureScreenshotNow() {}
    virtual void JoinScreenshotWriter() {}
};

struct PlayerNeighbours
{
    ScriptApiNeighbour* scriptApi;
    GraphicsNeighbour* graphics;
    ShaderNeighbour* shaders;
    SceneNeighbour* scene;
    RendererNeighbour* renderers;
    GUINeighbour* gui;
    AudioNeighbour* audio;
    AnimationNeighbour* animation;
    NavigationNeighbour* navigation;
    WebStreamNeighbour* webStreams;
    ScreenshotNeighbour* screenshots;
};

// Every entry is set: a null entry given to SetPlayerNeighbours, or a null record,
// takes the one that does nothing.
const PlayerNeighbours& GetPlayerNeighbours();
void SetPlayerNeighbours(const PlayerNeighbours* neighbours);

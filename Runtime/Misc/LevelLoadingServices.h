#pragma once
#include <cstdint>

class Object;

// What level loading needs of subsystems that come later: the on-screen
// keyboard, video and render textures, the graphics device, the culler,
// lightmaps and renderers, particles, text meshes and the global random
// generators. Every entry may stay null until its owner installs it.
struct LevelLoadingServices
{
    void (*hideKeyboard)();
    void (*pauseVideoTextures)();
    void (*uploadQueuedTextures)();
    // Drops the GPU copies of every render texture; they are made again on use.
    void (*releaseRenderTextures)();
    void (*invalidateDeviceState)();
    void (*flushCuller)();
    int (*getLightmapCount)(Object& lightmapSettings);
    void (*appendLightmaps)(Object& sceneLightmapSettings, Object& loadedLightmapSettings);
    int (*getLightmapIndex)(Object& renderer);
    void (*setLightmapIndex)(Object& renderer, int lightmapIndex);
    void (*updateParticleSystems)();
    void (*updateParticleEmitters)();
    void (*updatePendingRenderers)();
    void (*clearTextMeshGenerators)();
    void (*seedXorshiftRandom)(int generator, uint32_t seed);
};

// The record must outlive its installation; null removes it.
void SetLevelLoadingServices(const LevelLoadingServices* services);
// Entries are null when nothing is installed.
const LevelLoadingServices& GetLevelLoadingServices();

// Runs the service when it is installed.
inline void CallLevelLoadingService(void (*service)())
{
    if (service != nullptr)
        service();
}

inline void UploadQueuedTextures()
{
    CallLevelLoadingService(GetLevelLoadingServices().uploadQueuedTextures);
}

// corvid-dump: prints data files as text, one after another.
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/Dump/SerializedFileDump.h"

namespace
{
// The classes whose fields can be shown; objects of any other class show their bytes.
void RegisterDumpClasses()
{
    // The calls run in three steps: the class ID limit, then the classes, then the registry's own
    // initialisation. A class added to the tool belongs between the first and the last of them.
    RegisterMaximumClassID(kPlayerClassCount);
    // Each class registered here becomes visible to FindClassInfo and IsClassRegistered, which the
    // dump asks for every object it shows. A class left out of the list is printed as "unknown
    // class" with at most the first 64 of its bytes in hex, so a missing line changes the output
    // without causing an error.
    NamedObject::RegisterClass();
    GlobalGameManager::RegisterClass();
    LevelGameManager::RegisterClass();
    Corvid::GameObject::RegisterClass();
    Transform::RegisterClass();
    TagManager::RegisterClass();
    TimeManager::RegisterClass();
    Camera::RegisterClass();
    MeshRenderer::RegisterClass();
    MeshFilter::RegisterClass();
    Corvid::Scene::RegisterClass();
    RenderManager::RegisterClass();
    RenderSettings::RegisterClass();
    InputManager::RegisterClass();
    DelayedCallManager::RegisterClass();
    NotificationManager::RegisterClass();
    PlayerSettings::RegisterClass();
    QualitySettings::RegisterClass();
    BuildSettings::RegisterClass();
    ResourceManager::RegisterClass();
    ScriptMapper::RegisterClass();
    TextAsset::RegisterClass();
    AnimationClip::RegisterClass();
    Animation::RegisterClass();
    AnimationManager::RegisterClass();
    Shader::RegisterClass();
    AssetBundle::RegisterClass();
    Texture2D::RegisterClass();
    Cubemap::RegisterClass();
    GUILayer::RegisterClass();
    GUITexture::RegisterClass();
    GUIText::RegisterClass();
    RenderTexture::RegisterClass();
    Font::RegisterClass();
    LightmapSettings::RegisterClass();
    Mesh::RegisterClass();
    Corvid::Material::RegisterClass();
    Light::RegisterClass();
    FlareLayer::RegisterClass();
    HaloManager::RegisterClass();
    LODGroup::RegisterClass();
    EllipsoidParticleEmitter::RegisterClass();
    ParticleAnimator::RegisterClass();
    WorldParticleCollider::RegisterClass();
    Rigidbody::RegisterClass();
    PhysicsManager::RegisterClass();
    NetworkManager::RegisterClass();
    NetworkView::RegisterClass();
    ConstantForce::RegisterClass();
    BoxCollider::RegisterClass();
    SphereCollider::RegisterClass();
    MeshCollider::RegisterClass();
    Corvid::HingeJoint::RegisterClass();
    Corvid::SpringJoint::RegisterClass();
    ParticleSystem::RegisterClass();
    ParticleRenderer::RegisterClass();
    ParticleSystemRenderer::RegisterClass();
    AudioManager::RegisterClass();
    AudioListener::RegisterClass();
    AudioSource::RegisterClass();
    AudioClip::RegisterClass();
    // This comes after the last RegisterClass call, so that the registry is set up with the full
    // list of classes.
    InitializeClassRegistry();
}
}

// The exit status tells scripts how the run went: 0 when every file was shown whole, 1 when at
// least one was not, 2 when no file was named. With three paths of which the second is missing,
// the first and third are still dumped, the second yields its error text, and the status is 1.
int main(int argc, char** argv)
{
    // The program's own name is argument 0, so a count below 2 means no path was given. The test
    // comes before the registration, which would be wasted work here.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: corvid-dump <data file>...\n");
        return 2;
    }
    // Registering once is enough for all files, and it has to precede the first dump because type
    // trees are generated from the registered classes.
    RegisterDumpClasses();
    // The status only moves from 0 to 1, so a later success can't hide an earlier failure.
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        // Each file gets a fresh string, and its whole dump is held in memory before a byte of it
        // is printed.
        std::string text;
        // False covers more than a missing file: one that only gave up its header and metadata
        // also counts as not shown whole. The text is filled in either way, so it is printed
        // without looking at the result.
        if (!DumpSerializedFileAtPath(argv[i], text))
            status = 1;
        // Error texts go to stdout too, in their place among the dumps. The text isn't used as a
        // format, so a percent sign in a string field comes out unchanged, and it brings its own
        // final newline, which fputs doesn't add.
        std::fputs(text.c_str(), stdout);
    }
    return status;
}

/*
 * Hands the class registry one entry per native class: its class ID, its registration function
 * and, where the class has them, a function to initialise and one to clean up. Classes without
 * these two go through a small template that fills in null; the others are written out in full.
 * Nothing is kept here, and all effects lie in the registry. To add a class, include its header
 * and add one entry of the fitting form.
 */
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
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
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Takes both the ID and the registration function from T, so the two cannot get out of step. T
// must make kClassID and a static RegisterClass reachable; if it merely inherits them, the base is
// registered a second time and T not at all. A class that has an InitializeClass or CleanupClass
// still compiles through this template, but the function is silently left out of its entry, so
// such a class needs the written-out form.
template<class T>
void RegisterNative()
{
    RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr);
}
}

// Object and GlobalGameManager have no entry: their subclasses register them.
// The registry runs the entries in class-ID order, so this order has no effect.
void RegisterNativeClasses()
{
    // The bound on class IDs is passed ahead of the entries; keep it first when adding classes.
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterNative<Corvid::GameObject>();
    // No include above is named after Component, LevelGameManager, GUIElement or ParticleEmitter.
    // Their declarations arrive through the headers of other classes, so removing an include that
    // seems unused can break these entries.
    RegisterNative<Corvid::Component>();
    RegisterNative<LevelGameManager>();
    RegisterNative<Transform>();
    RegisterNative<TimeManager>();
    RegisterNative<InputManager>();
    // In the written-out form the third argument is the initialise function and the fourth the
    // cleanup function. Nothing ties the ID constant to the functions that follow it, so after
    // copying such a line check that each argument names the same class.
    RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterNative<GameManager>();
    RegisterNative<EditorExtension>();
    // Initialises but has nothing to clean up, hence the null in last place. The template would
    // not do here, since it passes null for both.
    RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDRenderer, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr);
    // Each class names its own initialise function, also where a related class has one. Lookup
    // through a derived class finds an inherited static function too, so naming one that the class
    // does not declare would compile and enter the base's function again.
    RegisterClassCallbacks(kClassIDMeshRenderer, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDMeshFilter, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr);
    RegisterNative<Corvid::Scene>();
    RegisterNative<RenderManager>();
    RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
    RegisterNative<QualitySettings>();
    RegisterNative<TextAsset>();
    RegisterNative<AnimationClip>();
    RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, &Animation::InitializeClass, nullptr);
    RegisterNative<AnimationManager>();
    RegisterNative<Shader>();
    RegisterNative<NotificationManager>();
    RegisterNative<TagManager>();
    RegisterNative<ScriptMapper>();
    RegisterNative<DelayedCallManager>();
    RegisterNative<MonoManager>();
    RegisterNative<MonoScript>();
    RegisterClassCallbacks(kClassIDMonoBehaviour, &MonoBehaviour::RegisterClass, &MonoBehaviour::InitializeClass, nullptr);
    RegisterNative<PlayerSettings>();
    RegisterNative<NamedObject>();
    RegisterNative<GUITexture>();
    // The one entry with a cleanup function and no initialise function. The null has to stay in
    // third place, or the cleanup function would be registered as the initialiser.
    RegisterClassCallbacks(kClassIDGUIText, &GUIText::RegisterClass, nullptr, &GUIText::CleanupClass);
    RegisterNative<GUIElement>();
    RegisterNative<BuildSettings>();
    RegisterNative<AssetBundle>();
    RegisterNative<ResourceManager>();
    RegisterNative<NetworkManager>();
    RegisterClassCallbacks(kClassIDNetworkView, &NetworkView::RegisterClass, &NetworkView::InitializeClass, nullptr);
    RegisterNative<PreloadData>();
    RegisterNative<Texture>();
    RegisterNative<Texture2D>();
    RegisterNative<Cubemap>();
    RegisterClassCallbacks(kClassIDGUILayer, &GUILayer::RegisterClass, &GUILayer::InitializeClass, &GUILayer::CleanupClass);
    RegisterNative<RenderTexture>();
    RegisterNative<Font>();
    RegisterNative<LightmapSettings>();
    RegisterNative<Mesh>();
    // The class is qualified with its namespace in each function argument, while the ID constant
    // is not.
    RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
    RegisterClassCallbacks(kClassIDLight, &Light::RegisterClass, &Light::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDFlareLayer, &FlareLayer::RegisterClass, &FlareLayer::InitializeClass, nullptr);
    RegisterNative<HaloManager>();
    RegisterClassCallbacks(kClassIDLODGroup, &LODGroup::RegisterClass, &LODGroup::InitializeClass, &LODGroup::CleanupClass);
    RegisterNative<ParticleEmitter>();
    RegisterNative<EllipsoidParticleEmitter>();
    RegisterNative<ParticleAnimator>();
    RegisterNative<WorldParticleCollider>();
    RegisterClassCallbacks(kClassIDRigidbody, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr);
    // The two functions carry names of their own here, InitializePhysics and CleanupPhysics, so a
    // search for InitializeClass or CleanupClass misses this entry.
    RegisterClassCallbacks(kClassIDPhysicsManager, &PhysicsManager::RegisterClass, &PhysicsManager::InitializePhysics, &PhysicsManager::CleanupPhysics);
    RegisterNative<ConstantForce>();
    // Collider and MeshCollider pass an initialise function, while the box and sphere colliders
    // pass none and use the template.
    RegisterClassCallbacks(kClassIDCollider, &Collider::RegisterClass, &Collider::InitializeClass, nullptr);
    RegisterNative<BoxCollider>();
    RegisterNative<SphereCollider>();
    RegisterClassCallbacks(kClassIDMeshCollider, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass, nullptr);
    RegisterNative<Corvid::HingeJoint>();
    RegisterNative<Corvid::SpringJoint>();
    RegisterNative<ParticleSystem>();
    RegisterNative<ParticleRenderer>();
    RegisterNative<ParticleSystemRenderer>();
    RegisterNative<AudioManager>();
    RegisterNative<AudioBehaviour>();
    RegisterClassCallbacks(kClassIDAudioListener, &AudioListener::RegisterClass, &AudioListener::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDAudioSource, &AudioSource::RegisterClass, &AudioSource::InitializeClass, nullptr);
    RegisterNative<AudioClip>();
}

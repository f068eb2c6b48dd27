/*
 * Looks up by name the managed classes and methods that native code needs and stores the pointers
 * in one table, so later users compare or call through a field instead of searching again. Engine
 * classes and methods come from the manager, core library classes from the Mono utilities, and the
 * Game Center records from a search over the loaded modules. Everything is assigned in one pass,
 * so the modules have to be loaded before it runs. Some results may be null, and users of those
 * fields have to test them.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"

namespace
{
    // Passed as the last argument of GetEngineClass, these names show at each call whether the
    // class may be absent.
    const bool kOptional = true;
    const bool kRequired = false;
    // Not the plain engine namespace, so it is spelled out for the module search.
    const char* const kGameCenterNamespace = "CorvidEngine.SocialPlatforms.GameCenter";
}

// Overwrites each field of the table, so a second call after a reload leaves no pointer from the
// earlier modules. The one field built from another is floatSingleArray, which needs floatSingle
// first.
void FillCommonScriptingClasses(CommonScriptingClasses& c, const MonoManager& m)
{
    c.monoBehaviour = m.GetEngineClass("MonoBehaviour", kRequired);
    c.component = m.GetEngineClass("Component", kRequired);
    c.scriptableObject = m.GetEngineClass("ScriptableObject", kRequired);
    c.vector2 = m.GetEngineClass("Vector2", kRequired);
    c.vector3 = m.GetEngineClass("Vector3", kRequired);
    c.vector4 = m.GetEngineClass("Vector4", kRequired);
    c.rect = m.GetEngineClass("Rect", kRequired);
    c.quaternion = m.GetEngineClass("Quaternion", kRequired);
    c.matrix4x4 = m.GetEngineClass("Matrix4x4", kRequired);
    c.bounds = m.GetEngineClass("Bounds", kRequired);
    c.resolution = m.GetEngineClass("Resolution", kRequired);
    c.particle = m.GetEngineClass("Particle", kRequired);
    c.color = m.GetEngineClass("Color", kRequired);
    c.color32 = m.GetEngineClass("Color32", kRequired);
    // Optional, like several physics, networking and terrain types below: the field can be null,
    // so code that compares against it must allow for that.
    c.raycastHit = m.GetEngineClass("RaycastHit", kOptional);
    c.animationState = m.GetEngineClass("AnimationState", kOptional);
    c.collider = m.GetEngineClass("Collider", kOptional);
    c.camera = m.GetEngineClass("Camera", kRequired);
    c.renderTexture = m.GetEngineClass("RenderTexture", kRequired);
    c.layerMask = m.GetEngineClass("LayerMask", kRequired);
    c.serializeField = m.GetEngineClass("SerializeField", kRequired);
    // This class and the next two decide when a coroutine resumes: ContinueAfter in Coroutine.cpp
    // compares the class of each yielded object with them.
    c.waitForSeconds = m.GetEngineClass("WaitForSeconds", kRequired);
    c.waitForFixedUpdate = m.GetEngineClass("WaitForFixedUpdate", kRequired);
    c.waitForEndOfFrame = m.GetEngineClass("WaitForEndOfFrame", kRequired);
    // With this null, a yielded object never matches as a download, because Derives returns false
    // for a null base.
    c.www = m.GetEngineClass("WWW", kOptional);
    c.mesh = m.GetEngineClass("Mesh", kOptional);
    c.coroutine = m.GetEngineClass("Coroutine", kRequired);
    c.collision = m.GetEngineClass("Collision", kOptional);
    c.contactPoint = m.GetEngineClass("ContactPoint", kOptional);
    c.controllerColliderHit = m.GetEngineClass("ControllerColliderHit", kOptional);
    c.engineObject = m.GetEngineClass("Object", kRequired);
    c.event = m.GetEngineClass("Event", kRequired);
    c.serializePrivateVariables = m.GetEngineClass("SerializePrivateVariables", kRequired);
    c.hideInInspector = m.GetEngineClass("HideInInspector", kRequired);
    c.rpc = m.GetEngineClass("RPC", kOptional);
    c.hostData = m.GetEngineClass("HostData", kOptional);
    c.bitStream = m.GetEngineClass("BitStream", kOptional);
    c.networkPlayer = m.GetEngineClass("NetworkPlayer", kOptional);
    c.networkViewID = m.GetEngineClass("NetworkViewID", kOptional);
    c.networkMessageInfo = m.GetEngineClass("NetworkMessageInfo", kOptional);
    c.guiStyle = m.GetEngineClass("GUIStyle", kRequired);
    c.animationCurve = m.GetEngineClass("AnimationCurve", kRequired);
    c.boneWeight = m.GetEngineClass("BoneWeight", kRequired);
    c.detailPrototype = m.GetEngineClass("DetailPrototype", kOptional);
    c.treePrototype = m.GetEngineClass("TreePrototype", kOptional);
    c.treeInstance = m.GetEngineClass("TreeInstance", kOptional);
    c.splatPrototype = m.GetEngineClass("SplatPrototype", kOptional);
    c.animationEvent = m.GetEngineClass("AnimationEvent", kRequired);
    c.assetBundleRequest = m.GetEngineClass("AssetBundleRequest", kRequired);
    c.asyncOperation = m.GetEngineClass("AsyncOperation", kRequired);
    c.assetBundleCreateRequest = m.GetEngineClass("AssetBundleCreateRequest", kRequired);
    c.cacheIndex = m.GetEngineClass("CacheIndex", kRequired);
    c.cachedFile = m.GetEngineClass("CachedFile", kOptional);
    c.keyframe = m.GetEngineClass("Keyframe", kRequired);
    c.guiEvent = m.GetEngineClass("Event", kRequired);
    c.imageEffectOpaque = m.GetEngineClass("ImageEffectOpaque", kRequired);
    c.imageEffectTransformsToLDR = m.GetEngineClass("ImageEffectTransformsToLDR", kRequired);
    c.idList = m.GetEngineClass("IDList", kRequired);

    // StartCoroutineIfEnumerator compares a method's declared return type with this exact class,
    // the non-generic interface.
    c.iEnumerator = GetCoreLibraryClass("System.Collections", "IEnumerator");
    c.uInt16 = GetCoreLibraryClass("System", "UInt16");
    c.uInt32 = GetCoreLibraryClass("System", "UInt32");
    c.int16 = GetCoreLibraryClass("System", "Int16");
    c.int32 = GetCoreLibraryClass("System", "Int32");
    c.byteClass = GetCoreLibraryClass("System", "Byte");
    c.stringClass = GetCoreLibraryClass("System", "String");
    // System.Single is the C# float and System.Double the C# double.
    c.floatSingle = GetCoreLibraryClass("System", "Single");
    c.floatDouble = GetCoreLibraryClass("System", "Double");

    c.invokeMember = m.GetEngineMethod("SetupCoroutine", "InvokeMember");
    c.invokeStatic = m.GetEngineMethod("SetupCoroutine", "InvokeStatic");
    c.getRequiredComponents = m.GetEngineMethod("AttributeHelperEngine", "GetRequiredComponents");
    c.checkIsEditorScript = m.GetEngineMethod("AttributeHelperEngine", "CheckIsEditorScript");
    c.extractStackTrace = m.GetEngineMethod("StackTraceUtility", "ExtractStackTrace");
    c.extractStringFromExceptionInternal = m.GetEngineMethod("StackTraceUtility", "ExtractStringFromExceptionInternal");
    c.postprocessStacktrace = m.GetEngineMethod("StackTraceUtility", "PostprocessStacktrace");
    // From here GetEngineMethod and FindEngineMethod are mixed; keep the variant of each line when
    // moving or copying one.
    c.setBeginGUIArguments = m.FindEngineMethod("GUIUtility", "SetBeginGUIArguments");
    c.beginGUI = m.FindEngineMethod("GUIUtility", "BeginGUI");
    c.endGUI = m.FindEngineMethod("GUIUtility", "EndGUI");
    c.beginWindows = m.FindEngineMethod("GUI", "BeginWindows");
    c.beginTabControlSearch = m.FindEngineMethod("GUIUtility", "BeginTabControlSearch");
    c.endTabControlSearch = m.FindEngineMethod("GUIUtility", "EndTabControlSearch");
    c.getKeyboardControl = m.GetEngineMethod("GUIUtility", "Internal_GetKeyboardControl");
    c.setKeyboardControl = m.GetEngineMethod("GUIUtility", "Internal_SetKeyboardControl");
    c.endWindows = m.FindEngineMethod("GUI", "EndWindows");
    c.cullAllTerrains = m.FindEngineMethod("Terrain", "CullAllTerrains");
    c.cullAllTerrainsShadowCaster = m.FindEngineMethod("Terrain", "CullAllTerrainsShadowCaster");

    // Taken from the runtime directly, without a lookup by name.
    c.systemEnum = mono_get_enum_class();
    c.callLogCallback = m.GetEngineMethod("Application", "CallLogCallback");
    // Rank 1 gives the class of float[]. The element class has to be resolved by now, and the test
    // keeps a failed lookup from reaching Mono as a null element class.
    c.floatSingleArray = c.floatSingle != nullptr ? mono_array_class_get(c.floatSingle, 1) : nullptr;

    // The class name comes first and the namespace second, the reverse of GetCoreLibraryClass
    // above.
    c.gameCenterPlatform = m.FindClassInLoadedModules("GameCenterPlatform", kGameCenterNamespace);
    c.gcAchievementData = m.FindClassInLoadedModules("GcAchievementData", kGameCenterNamespace);
    c.gcAchievementDescriptionData = m.FindClassInLoadedModules("GcAchievementDescriptionData", kGameCenterNamespace);
    c.gcScoreData = m.FindClassInLoadedModules("GcScoreData", kGameCenterNamespace);
    c.gcUserProfileData = m.FindClassInLoadedModules("GcUserProfileData", kGameCenterNamespace);
}

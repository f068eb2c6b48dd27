/*
 * Declares one table of Mono class and method pointers that native code reads instead of looking
 * names up on each use. Each field starts null, and a single fill call sets them from the loaded
 * modules. Since a lookup can leave a field null, test the field before using it unless its class
 * is known to be required. Coroutine.cpp shows a typical use: it matches the class of a yielded
 * object against these fields to choose when to resume.
 */
#pragma once
#include "Runtime/Mono/MonoIncludes.h"

class MonoManager;

// Managed classes and methods the engine uses by name. Cleared before every module
// load and filled once the modules are in (FillCommonScriptingClasses).
struct CommonScriptingClasses
{
    // Engine module classes (namespace CorvidEngine).
    MonoClass* monoBehaviour = nullptr;
    MonoClass* component = nullptr;
    MonoClass* scriptableObject = nullptr;
    MonoClass* vector2 = nullptr;
    MonoClass* vector3 = nullptr;
    MonoClass* vector4 = nullptr;
    MonoClass* rect = nullptr;
    MonoClass* quaternion = nullptr;
    MonoClass* matrix4x4 = nullptr;
    MonoClass* bounds = nullptr;
    MonoClass* resolution = nullptr;
    MonoClass* particle = nullptr;
    MonoClass* color = nullptr;
    MonoClass* color32 = nullptr;
    MonoClass* raycastHit = nullptr;
    MonoClass* animationState = nullptr;
    MonoClass* collider = nullptr;
    MonoClass* camera = nullptr;
    MonoClass* renderTexture = nullptr;
    MonoClass* layerMask = nullptr;
    MonoClass* serializeField = nullptr;
    // ContinueAfter reads the first field of such an object as the float delay.
    MonoClass* waitForSeconds = nullptr;
    MonoClass* waitForFixedUpdate = nullptr;
    MonoClass* waitForEndOfFrame = nullptr;
    // Looked up as optional, so it may be null. The first field of an object of this class is read
    // as the native WWW pointer.
    MonoClass* www = nullptr;
    MonoClass* mesh = nullptr;
    // Class of the objects WrapCoroutineRecord creates; their first field holds the native
    // Coroutine pointer.
    MonoClass* coroutine = nullptr;
    MonoClass* collision = nullptr;
    MonoClass* contactPoint = nullptr;
    MonoClass* controllerColliderHit = nullptr;
    MonoClass* engineObject = nullptr;
    MonoClass* event = nullptr;
    MonoClass* serializePrivateVariables = nullptr;
    MonoClass* hideInInspector = nullptr;
    MonoClass* rpc = nullptr;
    MonoClass* hostData = nullptr;
    MonoClass* bitStream = nullptr;
    MonoClass* networkPlayer = nullptr;
    MonoClass* networkViewID = nullptr;
    MonoClass* networkMessageInfo = nullptr;
    MonoClass* guiStyle = nullptr;
    MonoClass* animationCurve = nullptr;
    MonoClass* boneWeight = nullptr;
    MonoClass* detailPrototype = nullptr;
    MonoClass* treePrototype = nullptr;
    MonoClass* treeInstance = nullptr;
    MonoClass* splatPrototype = nullptr;
    MonoClass* animationEvent = nullptr;
    MonoClass* assetBundleRequest = nullptr;
    // Matched together with its subclasses; the first field is read as the native AsyncOperation
    // pointer.
    MonoClass* asyncOperation = nullptr;
    MonoClass* assetBundleCreateRequest = nullptr;
    MonoClass* cacheIndex = nullptr;
    MonoClass* cachedFile = nullptr;
    MonoClass* keyframe = nullptr;
    MonoClass* guiEvent = nullptr;  // the Event class again, for GUI calls
    MonoClass* imageEffectOpaque = nullptr;
    MonoClass* imageEffectTransformsToLDR = nullptr;
    MonoClass* idList = nullptr;

    // Core library classes.
    MonoClass* iEnumerator = nullptr;
    MonoClass* uInt16 = nullptr;
    MonoClass* uInt32 = nullptr;
    MonoClass* int16 = nullptr;
    MonoClass* int32 = nullptr;
    MonoClass* byteClass = nullptr;
    MonoClass* stringClass = nullptr;
    MonoClass* floatSingle = nullptr;
    MonoClass* floatDouble = nullptr;

    // Static methods of the engine module.
    MonoMethod* invokeMember = nullptr;
    MonoMethod* invokeStatic = nullptr;
    MonoMethod* getRequiredComponents = nullptr;
    MonoMethod* checkIsEditorScript = nullptr;
    MonoMethod* extractStackTrace = nullptr;
    MonoMethod* extractStringFromExceptionInternal = nullptr;
    MonoMethod* postprocessStacktrace = nullptr;
    MonoMethod* setBeginGUIArguments = nullptr;
    MonoMethod* beginGUI = nullptr;
    MonoMethod* endGUI = nullptr;
    MonoMethod* beginWindows = nullptr;
    MonoMethod* beginTabControlSearch = nullptr;
    MonoMethod* endTabControlSearch = nullptr;
    MonoMethod* getKeyboardControl = nullptr;
    MonoMethod* setKeyboardControl = nullptr;
    MonoMethod* endWindows = nullptr;
    MonoMethod* cullAllTerrains = nullptr;
    MonoMethod* cullAllTerrainsShadowCaster = nullptr;

    // System.Enum, the base class of managed enums.
    MonoClass* systemEnum = nullptr;
    MonoMethod* callLogCallback = nullptr;
    // The one-dimensional float array class, derived from floatSingle and null when that is null.
    MonoClass* floatSingleArray = nullptr;

    // Game-service records, found in whichever module holds them.
    MonoClass* gameCenterPlatform = nullptr;
    MonoClass* gcAchievementData = nullptr;
    MonoClass* gcAchievementDescriptionData = nullptr;
    MonoClass* gcScoreData = nullptr;
    MonoClass* gcUserProfileData = nullptr;
};

// Assigns every field, so nothing of an earlier fill survives; the manager is only read.
void FillCommonScriptingClasses(CommonScriptingClasses& common, const MonoManager& manager);

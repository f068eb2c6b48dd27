/*
 * Declares the shared message records, which are defined in one source file so that the whole
 * program refers to the same objects. Their messageID is -1 until InitializeMessageIdentifiers has
 * run, so code that runs earlier, such as a static constructor, cannot use the number. Refer to a
 * record by reference or pointer: a copy made before the numbering keeps -1.
 */
#pragma once
#include "Runtime/BaseClasses/MessageIdentifier.h"

// The engine's messages. Their message IDs follow the alphabetical order of
// the names (notifications excluded) once InitializeMessageIdentifiers ran.

extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
// The three collision messages take the address of a collision record, not of a collider as the
// trigger messages do.
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kOnTransformChanged;
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kOnDidModifyMeshValidity;
extern MessageIdentifier kOnDidModifyMeshDelete;
extern MessageIdentifier kOnDidModifyMeshBounds;
extern MessageIdentifier kOnDidModifyMesh;
extern MessageIdentifier kOnLayersChanged;
// Has no place in the alphabetical numbering, because it is flagged as a notification.
extern MessageIdentifier kOnDestroyedComponent;
extern MessageIdentifier kOnDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;
// Takes an int that scripts see as the managed type named in parameterClassName.
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kOnLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;

// Numbers the messages into the process-wide handler (engine start, after the class registry).
void InitializeMessageIdentifiers();

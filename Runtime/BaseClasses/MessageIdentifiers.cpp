/*
 * Defines the global message records and hands them to the message handler. Each definition gives
 * a name, option flags and a parameter type, and its constructor appends the record to the shared
 * list during static initialization. InitializeMessageIdentifiers passes that list on later, so it
 * must run after these constructors. A record's place here sets its place in the list, not its
 * number, which follows from the name.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"

// One unit, so construction order is declaration order.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, kClassIDCollider);
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, kClassIDCollider);
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifier::kSendToScripts, kClassIDCollider);
// A collision message carries the address of a record that is not an engine object, so it uses a
// value code where the trigger messages above use a class ID.
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifier::kSendToScripts, kCollisionMessageArgument);
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifier::kSendToScripts, kCollisionMessageArgument);
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifier::kSendToScripts, kCollisionMessageArgument);
// The float travels as raw bits in MessageData, so a receiver has to read it with GetFloat; GetInt
// would return the bit pattern, not the number.
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts, kFloatMessageArgument);
// kNativeOnly is 0, the mere absence of kSendToScripts. Or-ing it with another flag therefore
// changes nothing, and testing for it with a bitwise and cannot succeed.
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageIdentifier::kNativeOnly, kIntMessageArgument);
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifier::kSendToScripts, kClassIDGameObject);
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity", MessageIdentifier::kNativeOnly, kNoMessageArgument);
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", MessageIdentifier::kNativeOnly, kNoMessageArgument);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", MessageIdentifier::kNativeOnly, kNoMessageArgument);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNativeOnly, kNoMessageArgument);
MessageIdentifier kOnLayersChanged("OnLayersChanged", MessageIdentifier::kNativeOnly, kNoMessageArgument);
// The one record here with kUseNotificationManager. It still joins the list like the others, but
// that flag keeps it out of the dispatch tables and the numbering.
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kUseNotificationManager, kNoMessageArgument);
// A class ID as parameter type means that the value sent is the address of an object of that
// class, here even for a message that scripts don't get.
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNativeOnly, kClassIDComponent);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts, kNoMessageArgument);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts, kNoMessageArgument);
// The flags combine to 1 | 4 = 5: scripts get the message, but only while enabled. The three
// render messages below use the same pair, while the visibility messages above reach disabled
// scripts too.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", MessageIdentifier::kSendToScripts | MessageIdentifier::kOnlyWhenEnabled, kNoMessageArgument);
MessageIdentifier kOnPreCull("OnPreCull", MessageIdentifier::kSendToScripts | MessageIdentifier::kOnlyWhenEnabled, kNoMessageArgument);
MessageIdentifier kOnPostRender("OnPostRender", MessageIdentifier::kSendToScripts | MessageIdentifier::kOnlyWhenEnabled, kNoMessageArgument);
MessageIdentifier kOnPreRender("OnPreRender", MessageIdentifier::kSendToScripts | MessageIdentifier::kOnlyWhenEnabled, kNoMessageArgument);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts, kManagedObjectMessageArgument);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNativeOnly, kNoMessageArgument);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", MessageIdentifier::kSendToScripts, kIntMessageArgument);
// Native code still sends an int; the fourth argument names the managed type that this int
// represents for scripts.
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageIdentifier::kSendToScripts, kNoMessageArgument);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", MessageIdentifier::kSendToScripts, kIntMessageArgument, "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageIdentifier::kSendToScripts, kIntMessageArgument, "MasterServerEvent");
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, kIntMessageArgument);
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, kBoolMessageArgument);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, kBoolMessageArgument);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts, kNoMessageArgument);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, kIntMessageArgument, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", MessageIdentifier::kSendToScripts, kIntMessageArgument);

void InitializeMessageIdentifiers()
{
    // The list holds the addresses of the globals themselves. A copy of a record is not in it, so
    // one taken before this call keeps the messageID of -1.
    GetMessageHandler().InitializeMessageIdentifiers(GetMessageIdentifierList());
}

/*
 * Fills the class registry before any test runs, so that tests can create objects and look up
 * classes by ID. An environment registered with googletest first notes the test classes'
 * callbacks, then registers the engine's real classes, then adds plain records from a table for
 * the rest. Once the registry is initialized, message identifiers and manager class IDs are set
 * up. Last, it notes the instance IDs of three short-lived objects for tests to look at.
 */
#include "BaseClassesTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/SphereCollider.h"

CORVID_IMPLEMENT_CLASS(TestAsset)
CORVID_IMPLEMENT_CLASS(TestThing)
CORVID_IMPLEMENT_CLASS(TestLevelManager)

std::vector<InstanceID> g_FirstRuntimeInstanceIDs;

namespace
{
// One plain class record. A base of -1 marks the root, which needs nothing registered before it.
struct ClassRow { ClassID id; const char* name; ClassID base; bool isAbstract; };

// The engine's class table; rows for classes of other subsystems register plain records
// (the colliders register themselves).
const ClassRow kEngineClasses[] = {
    {0, "Object", -1, true}, {1, "GameObject", 18, false}, {2, "Component", 18, false},
    {3, "LevelGameManager", 9, true}, {4, "Transform", 2, false}, {5, "TimeManager", 6, false},
    {6, "GlobalGameManager", 9, true}, {8, "Behaviour", 2, true}, {9, "GameManager", 0, true},
    {11, "AudioManager", 6, false}, {13, "InputManager", 6, false}, {18, "EditorExtension", 0, false},
    {20, "Camera", 8, false}, {21, "Material", 130, false}, {23, "MeshRenderer", 25, false},
    {25, "Renderer", 2, true}, {27, "Texture", 130, true}, {28, "Texture2D", 27, false},
    {29, "Scene", 3, false}, {30, "RenderManager", 6, false}, {33, "MeshFilter", 2, false},
    {43, "Mesh", 130, false}, {47, "QualitySettings", 6, false}, {48, "Shader", 49, false},
    {49, "TextAsset", 130, false}, {52, "NotificationManager", 6, false}, {54, "Rigidbody", 2, false},
    {55, "PhysicsManager", 6, false}, {57, "Joint", 2, true}, {59, "HingeJoint", 57, false},
    {64, "MeshCollider", 56, false}, {71, "AnimationManager", 6, false}, {74, "AnimationClip", 130, false},
    {75, "ConstantForce", 8, false},
    {78, "TagManager", 6, false}, {81, "AudioListener", 180, false}, {82, "AudioSource", 180, false},
    {83, "AudioClip", 130, false}, {84, "RenderTexture", 27, false}, {88, "ParticleEmitter", 2, true},
    {89, "Cubemap", 28, false}, {92, "GUILayer", 8, false}, {94, "ScriptMapper", 6, false},
    {98, "DelayedCallManager", 6, false}, {104, "RenderSettings", 3, false}, {108, "Light", 8, false},
    {111, "Animation", 8, false}, {114, "MonoBehaviour", 8, false}, {115, "MonoScript", 49, false},
    {116, "MonoManager", 6, false}, {124, "FlareLayer", 8, false}, {126, "NavMeshLayers", 6, false},
    {127, "HaloManager", 3, false}, {128, "Font", 130, false}, {129, "PlayerSettings", 6, false},
    {130, "NamedObject", 18, true}, {131, "GUITexture", 133, false}, {132, "GUIText", 133, false},
    {133, "GUIElement", 8, true}, {141, "BuildSettings", 6, false}, {142, "AssetBundle", 130, false},
    {143, "CharacterController", 56, false}, {145, "SpringJoint", 57, false},
    {147, "ResourceManager", 6, false}, {148, "NetworkView", 8, false}, {149, "NetworkManager", 6, false},
    {150, "PreloadData", 130, false}, {155, "MasterServerInterface", 6, false}, {157, "LightmapSettings", 3, false},
    {180, "AudioBehaviour", 8, true}, {196, "NavMeshSettings", 3, false}, {205, "LODGroup", 2, false},
};

// Adds a record for each table row whose class is not yet registered. The rows are in ID order, so
// a base may stand below its derived class: MeshRenderer (23) comes before Renderer (25) and has
// to wait for a later pass.
void RegisterEngineClassTable()
{
    // Bases first: repeat until every row found its base.
    bool added = true;
    // Ends after a pass that adds nothing, so a row whose base never turns up is left out without
    // a message. Rows 64 and 143 name base 56, which has no row here and must be registered by
    // other means beforehand.
    while (added)
    {
        added = false;
        // Classes already registered are skipped, which is what keeps the fuller records of the
        // real classes from being replaced by plain ones.
        for (const ClassRow& row : kEngineClasses)
            if (!IsClassRegistered(row.id) && (row.base < 0 || IsClassRegistered(row.base)))
            {
                RegisterClassInfo(row.id, row.base, row.name, 0, nullptr, row.isAbstract);
                added = true;
            }
    }
}

class BaseClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        // These calls only note the callbacks; the classes themselves are registered when
        // InitializeClassRegistry runs them.
        RegisterClassCallbacks(TestAsset::kClassID, &TestAsset::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(TestThing::kClassID, &TestThing::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(TestLevelManager::kClassID, &TestLevelManager::RegisterClass, nullptr, nullptr);
        // The engine's own bases and colliders register before the plain table rows so their
        // records keep their factories; the test classes' callbacks then find their bases registered.
        GlobalGameManager::RegisterClass();
        LevelGameManager::RegisterClass();
        NamedObject::RegisterClass();
        BoxCollider::RegisterClass();
        SphereCollider::RegisterClass();
        RegisterEngineClassTable();
        // Has to follow the table, because the callbacks noted above look for their bases in the
        // registry.
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        // Comes after the registry is filled, since manager classes can only be resolved once they
        // are there.
        ResolveManagerClassIDs();

        // Done here so that no test has created an object yet. Each object is destroyed before the
        // next is made and only its ID is kept, so the list also shows how IDs follow one another
        // across destruction.
        for (int i = 0; i < 3; ++i)
        {
            Object* object = CreateTestObject<TestThing>();
            g_FirstRuntimeInstanceIDs.push_back(object->GetInstanceID());
            DestroyObjectNow(object);
        }
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new BaseClassesEnvironment);
}

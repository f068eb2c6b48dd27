/*
 * Sets up the world the transform tests run in. A global test environment registers the classes
 * and their message handlers once, and the fixture then builds game objects out of them. Listener
 * components append each transform change they hear to one shared vector, which tests compare with
 * expected strings. Make empties that vector as its last step, so a test sees just the changes it
 * causes after its setup. The game objects stay in m_Made until DestroyAll, which a test may also
 * call between its cases.
 */
#include "TransformTestSupport.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

using Corvid::GameObject;

CORVID_IMPLEMENT_CLASS(ChangeListener)

std::vector<std::string> g_TransformChanges;

namespace
{
void RecordTransformChange(Object* receiver, int, MessageData& data)
{
    // The cast relies on this handler being registered for ChangeListener::kClassID and for no
    // other class.
    const ChangeListener* listener = static_cast<ChangeListener*>(receiver);
    g_TransformChanges.push_back(std::string(listener->GetName()) + ":" + std::to_string(data.GetInt()));
}

const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};

class TransformEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(ChangeListener::kClassID, &ChangeListener::RegisterClass, &ChangeListener::PostInitialize, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        // This runs ChangeListener::PostInitialize, which adds the handler for the change message.
        // It has to come after the message identifiers exist and before the handler tables are
        // built from the added callbacks.
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetGameObjectServices(&kServices);
    }
    void TearDown() override { SetGameObjectServices(nullptr); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new TransformEnvironment);

template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    return object;
}
}

void ChangeListener::PostInitialize()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &RecordTransformChange, kIntMessageArgument);
}

// The listener is attached before SetParent, so it hears the linking as well; the clear at the end
// drops those records together with any older ones a test has not read yet.
Transform* TransformTest::Make(const char* name, Transform* parent, bool listening, bool active)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->SetName(name);
    Transform* transform = NewObject<Transform>();
    gameObject->AttachComponent(*transform);
    if (listening)
        gameObject->AttachComponent(*NewObject<ChangeListener>());
    if (active)
        gameObject->MakeActive();
    if (parent != nullptr)
        transform->SetParent(parent);
    m_Made.push_back(gameObject);
    g_TransformChanges.clear();
    return transform;
}

std::vector<Transform*> TransformTest::MakeChain(int count, const char* name, bool listening)
{
    // The root ends up at index 0 and the deepest link at the back; a count of 0 gives an empty
    // vector.
    std::vector<Transform*> chain;
    Transform* parent = nullptr;
    for (int i = 0; i < count; ++i)
    {
        parent = Make(name, parent, listening);
        chain.push_back(parent);
    }
    return chain;
}

void TransformTest::DestroyAll()
{
    // Unlink every transform while all are alive; destruction then follows no links.
    for (GameObject* gameObject : m_Made)
    {
        if (Transform* transform = gameObject->QueryComponent<Transform>())
            transform->RemoveFromParentList();
    }
    for (GameObject* gameObject : m_Made)
    {
        gameObject->WillDestroyGameObject();
        // Each component is detached before it is destroyed, so the game object holds no pointer
        // to a dead one.
        while (gameObject->CountComponents() > 0)
        {
            Corvid::Component* component = gameObject->GetComponentAtIndex(0);
            gameObject->RemoveComponentAtIndex(0);
            DestroyObjectNow(component);
        }
        DestroyObjectNow(gameObject);
    }
    // Emptying the list lets TearDown call this again after a test has already done so.
    m_Made.clear();
}

void TransformTest::TearDown()
{
    DestroyAll();
    g_TransformChanges.clear();
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // so the default tolerance of 1e-4 accepts a difference of about 1.6 degrees.
    EXPECT_NEAR(std::fabs(Dot(expected, actual)), 1.0F, tolerance) << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << ")";
}

void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Support/StoredFields.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"

// Little-endian stored fields, as the binary transfer reads them.
class StoredBytes
{
public:
    StoredBytes& Float(float value) { return Raw(&value, 4); }
    StoredBytes& Int(int32_t value) { return Raw(&value, 4); }
    StoredBytes& Byte(uint8_t value) { return Raw(&value, 1); }
    StoredBytes& Vector(const Vector3f& v) { return Float(v.x).Float(v.y).Float(v.z); }
    // An empty object reference.
    StoredBytes& NullReference() { return Int(0).Int(0); }
    StoredBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    StoredBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

// The test program's own classes, registered before the registry is built.
void RegisterDynamicsTestClasses();
void RegisterMessageProbeClass();

// The time and physics managers in their slots and game objects with transforms;
// every game object, body and static actor made is gone at the end of the test.
class DynamicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Corvid::GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f::zero, Corvid::GameObject* parent = nullptr, bool active = true);
    void DestroyObject(Corvid::GameObject& gameObject);
    Rigidbody& AddBody(Corvid::GameObject& gameObject);
    ConstantForce& AddConstantForce(Corvid::GameObject& gameObject);
    // Made by class with its defaults, set up, then attached: attaching wakes it, as adding one does.
    template<class T> T& AddComponent(Corvid::GameObject& gameObject, void (*setUp)(T&) = nullptr)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        component->ResetToDefaults();
        if (setUp != nullptr)
            setUp(*component);
        gameObject.AttachComponent(*component);
        return *component;
    }
    BoxCollider& AddBoxCollider(Corvid::GameObject& gameObject, const Vector3f& size = Vector3f::one, bool trigger = false);
    SphereCollider& AddSphereCollider(Corvid::GameObject& gameObject, float radius = 0.5F, bool trigger = false);
    // A kit box on the body's actor, the mass following it.
    Physics::Shape& AddBox(Rigidbody& body, const Vector3f& halfExtents, uint16_t group = 0, void* userData = nullptr);
    // A static box in the main scene whose shape names the component.
    Physics::Actor& MakeStaticBox(const Vector3f& position, const Vector3f& halfExtents, uint16_t group = 0, Corvid::Component* collider = nullptr);
    Physics::Actor& MakeGround() { return MakeStaticBox(Vector3f(0.0F, -0.5F, 0.0F), Vector3f(50.0F, 0.5F, 50.0F)); }
    void ReleaseStaticActors();
    void FixedSteps(int steps);
    static Transform& TransformOf(const Corvid::Component& component) { return *component.GetGameObject().QueryComponent<Transform>(); }
    static Transform& TransformOf(Corvid::GameObject& gameObject) { return *gameObject.QueryComponent<Transform>(); }

    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
    std::vector<Corvid::GameObject*> m_Objects;
    std::vector<Physics::Actor*> m_StaticActors;
};

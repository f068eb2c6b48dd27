/*
 * Gives each physics test a fresh kit and scene, driven from SetUp to TearDown by one shared
 * allocator and a per-test error log. Tests build actors through MakeActor from Box or Sphere
 * descriptions, advance them with Step, then read poses or the recorded errors. Releasing the kit
 * is the only cleanup here, so a test may release the scene itself first.
 */
#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"

// Counts the library's blocks; lives for the whole program, as the hook does.
class CountingAllocator : public Physics::Allocator
{
public:
    void* Allocate(size_t size) override
    {
        // Free leaves this count alone, so a test compares two readings to see new allocations.
        // Being atomic, it loses none if threads allocate at once.
        ++m_Allocations;
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void Free(void* memory) override { std::free(memory); }
    size_t GetAllocations() const { return m_Allocations; }

private:
    std::atomic<size_t> m_Allocations{0};
};

class RecordingOutput : public Physics::OutputStream
{
public:
    void ReportError(int code, const char* message, const char* file, int line) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    int ReportAssertViolation(const char* message, const char* file, int line) override { return 0; }
    void Print(const char* message) override {}
    // Filled in step with messages, but tests clear one list without the other, so equal indices
    // need not match afterwards.
    std::vector<int> codes;
    std::vector<std::string> messages;
};

// A kit, a scene with gravity (0, -9.81, 0) and helpers for boxes and spheres.
class PhysicsKitTest : public ::testing::Test
{
protected:
    static CountingAllocator& GetAllocator()
    {
        static CountingAllocator* allocator = new CountingAllocator;
        return *allocator;
    }

    void SetUp() override
    {
        m_Kit = Physics::Kit::Create(GetAllocator(), m_Output);
        ASSERT_NE(m_Kit, nullptr);
        m_Scene = m_Kit->CreateScene();
        m_Scene->SetGravity(Vector3f(0.0F, -9.81F, 0.0F));
    }

    void TearDown() override { m_Kit->Release(); }

    static Physics::ShapeDesc Box(const Vector3f& halfExtents, const Vector3f& offset = Vector3f::zero)
    {
        Physics::ShapeDesc desc;
        desc.type = Physics::kShapeTypeBox;
        desc.halfExtents = halfExtents;
        desc.localPose.position = offset;
        return desc;
    }

    static Physics::ShapeDesc Sphere(float radius, const Vector3f& offset = Vector3f::zero)
    {
        Physics::ShapeDesc desc;
        desc.type = Physics::kShapeTypeSphere;
        desc.radius = radius;
        desc.localPose.position = offset;
        return desc;
    }

    Physics::Actor* MakeActor(Physics::Scene& scene, const Vector3f& position, const Physics::ShapeDesc& shape, bool dynamic, float mass = 1.0F,
        uint32_t flags = 0)
    {
        // Must outlive CreateActor, because desc.body points at it.
        Physics::BodyDesc body;
        body.mass = mass;
        body.flags = flags;
        Physics::ActorDesc desc;
        desc.globalPose.position = position;
        desc.body = dynamic ? &body : nullptr;
        Physics::Actor* actor = scene.CreateActor(desc);
        actor->CreateShape(shape);
        // Runs after CreateShape because the mass properties come from the shapes; density 0
        // leaves the total mass to decide.
        if (dynamic)
            actor->UpdateMassFromShapes(0.0F, mass);
        return actor;
    }

    Physics::Actor* MakeActor(const Vector3f& position, const Physics::ShapeDesc& shape, bool dynamic, float mass = 1.0F, uint32_t flags = 0)
    {
        return MakeActor(*m_Scene, position, shape, dynamic, mass, flags);
    }

    // The ground: a static 100 x 1 x 100 box whose top is at y = 0.
    Physics::Actor* MakeGround() { return MakeActor(Vector3f(0.0F, -0.5F, 0.0F), Box(Vector3f(50.0F, 0.5F, 50.0F)), false); }

    void Step(int steps, float dt = 0.02F) { Step(*m_Scene, steps, dt); }
    // At the default dt, 50 steps make one second. Results are fetched before the next Simulate.
    static void Step(Physics::Scene& scene, int steps, float dt = 0.02F)
    {
        for (int i = 0; i < steps; ++i)
        {
            scene.Simulate(dt);
            scene.FlushStream();
            scene.FetchResults();
        }
    }

    RecordingOutput m_Output;
    Physics::Kit* m_Kit = nullptr;
    Physics::Scene* m_Scene = nullptr;
};

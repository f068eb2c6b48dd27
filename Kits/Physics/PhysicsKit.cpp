/*
 * Starts and stops the physics SDK, routes the Bullet library's memory through the caller's
 * allocator, keeps the numbered parameters and owns the scenes. Create hands out one Kit at a
 * time; Release deletes it, and the destructor releases the scenes still listed and clears s_Kit
 * so that Create can run again. The file-level pointers carry this state between calls and take no
 * lock.
 */
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsCCDSkeleton.h"
#include <algorithm>
#include "BulletDynamics/Dynamics/btRigidBody.h"
#include "LinearMath/btAlignedAllocator.h"
#include "Kits/Physics/PhysicsScene.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsKit.cpp";

Allocator* s_Allocator = nullptr;
bool s_RefuseStartUp = false;
Kit* s_Kit = nullptr;

void* AllocateAligned(size_t size, int alignment)
{
    // The library asks 16 everywhere; the allocator's blocks are aligned to 16.
    return s_Allocator->Allocate(size);
}

void* AllocateUnaligned(size_t size)
{
    return s_Allocator->Allocate(size);
}

void FreeBlock(void* memory)
{
    s_Allocator->Free(memory);
}
}

Kit* Kit::Create(Allocator& allocator, OutputStream& output)
{
    if (s_RefuseStartUp || s_Kit != nullptr)
        return nullptr;
    // The first Create sets the hooks; a later kit keeps using the first allocator, so a block is
    // freed by the allocator that gave it.
    if (s_Allocator == nullptr)
    {
        s_Allocator = &allocator;
        btAlignedAllocSetCustom(&AllocateUnaligned, &FreeBlock);
        btAlignedAllocSetCustomAligned(&AllocateAligned, &FreeBlock);
    }
    // A body falls asleep after 0.4 s below its thresholds.
    gDeactivationTime = 0.4F;
    s_Kit = new Kit(output);
    return s_Kit;
}

void Kit::SetRefuseStartUp(bool refuse)
{
    s_RefuseStartUp = refuse;
}

Kit::Kit(OutputStream& output) : m_Output(output), m_Cooking(output)
{
    std::fill(m_Parameters, m_Parameters + kParameterCount, 0.0F);
    m_Parameters[kParameterPenetrationDepth] = 0.025F;
    // Both sleep thresholds are stored squared: 0.15 becomes 0.0225 and 0.14 becomes 0.0196.
    m_Parameters[kParameterSleepLinearVelocitySquared] = 0.15F * 0.15F;
    m_Parameters[kParameterSleepAngularVelocitySquared] = 0.14F * 0.14F;
    m_Parameters[kParameterBounceThreshold] = -2.0F;
    m_Parameters[5] = 1.0F;
    m_Parameters[6] = 1.0F;
    m_Parameters[kParameterMaxAngularVelocity] = 7.0F;
}

Kit::~Kit()
{
    // ReleaseScene erases the entry from m_Scenes, so back() is read anew each round until the
    // list is empty.
    while (!m_Scenes.empty())
        ReleaseScene(*m_Scenes.back());
    s_Kit = nullptr;
}

void Kit::Release()
{
    delete this;
}

bool Kit::SetParameter(int parameter, float value)
{
    // Slot 0 is refused like a number past the end, and GetParameter answers 0 for the same
    // numbers.
    if (parameter <= 0 || parameter >= kParameterCount)
    {
        Report(kErrorInvalidParameter, "Unknown SDK parameter.", kSourceFile, __LINE__);
        return false;
    }
    m_Parameters[parameter] = value;
    return true;
}

float Kit::GetParameter(int parameter) const
{
    return parameter > 0 && parameter < kParameterCount ? m_Parameters[parameter] : 0.0F;
}

Scene* Kit::CreateScene()
{
    Scene* scene = new Scene(*this);
    m_Scenes.push_back(scene);
    return scene;
}

void Kit::ReleaseScene(Scene& scene)
{
    // A scene that this kit does not hold is left alone.
    auto found = std::find(m_Scenes.begin(), m_Scenes.end(), &scene);
    if (found == m_Scenes.end())
        return;
    m_Scenes.erase(found);
    delete &scene;
}

CCDSkeleton* Kit::CreateCCDSkeleton(const TriangleMeshDesc& mesh)
{
    return new CCDSkeleton(mesh);
}

void Kit::ReleaseCCDSkeleton(CCDSkeleton& skeleton)
{
    delete &skeleton;
}
}

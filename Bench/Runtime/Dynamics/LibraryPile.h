/*
 * Builds a pile of boxes in a private Bullet world and supplies the constants and start positions
 * for laying out the same pile elsewhere. The constructor adds the ground and then the boxes, and
 * Step advances the world by one fixed step. Two tick callbacks find the pile through the world's
 * user pointer and adjust angular velocities before and after each step. They rely on m_Bodies and
 * m_AngularDamping being filled in parallel.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/Math/Vector3f.h"
#include "btBulletDynamicsCommon.h"

// 1,000 boxes in 100 stacks of 10 on a static ground, with the solver settings,
// damping and angular cap the engine gives its bodies.
const int kColumns = 10;
const int kStackHeight = 10;
const float kStep = 0.02F;
const int kSettleSteps = 50;
const int kTimedSteps = 300;
const int kSolverIterations = 6;
const float kFriction = 0.6F;
const float kMaxAngularVelocity = 7.0F;

const int kBoxCount = kColumns * kColumns * kStackHeight;

inline Vector3f BoxPosition(int index)
{
    // Box 237 is level 7 of column 23, which puts it at (4.5, 7.57, 3). Levels are 1.01 apart for
    // boxes 1 unit high, so each starts 0.01 above the one below, and neighbouring stacks are 0.5
    // apart.
    const int column = index / kStackHeight;
    const int level = index % kStackHeight;
    return Vector3f(float(column % kColumns) * 1.5F, 0.5F + float(level) * 1.01F, float(column / kColumns) * 1.5F);
}

// The pile in a library world of its own.
class LibraryPile
{
public:
    LibraryPile()
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration), m_Ground(btVector3(50.0F, 0.5F, 50.0F))
    {
        m_World.setGravity(btVector3(0.0F, -9.81F, 0.0F));
        m_World.getSolverInfo().m_numIterations = kSolverIterations;
        // The kit's damping and angular cap, so both piles move and fall asleep alike.
        m_World.setInternalTickCallback(&LibraryPile::Damp, this, true);
        // The last argument selects the moment: true runs before the step, false after it. The cap
        // therefore sees the velocities the solver has produced.
        m_World.setInternalTickCallback(&LibraryPile::Cap, this, false);
        // The ground must go in first, because GetBox skips body 0.
        Add(m_Ground, 0.0F, btVector3(0.0F, -0.5F, 0.0F));
        for (int i = 0; i < kBoxCount; ++i)
        {
            m_Boxes.emplace_back(new btBoxShape(btVector3(0.5F, 0.5F, 0.5F)));
            const Vector3f p = BoxPosition(i);
            Add(*m_Boxes.back(), 1.0F, btVector3(p.x, p.y, p.z));
        }
    }
    ~LibraryPile()
    {
        // The world keeps raw pointers to the bodies, so they are taken out before the members are
        // destroyed.
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }

    // With zero substeps Bullet advances by exactly the given time in one step, without
    // accumulating or interpolating.
    void Step() { m_World.stepSimulation(kStep, 0); }
    btDiscreteDynamicsWorld& GetWorld() { return m_World; }
    // The pile's boxes in BoxPosition order, after the ground.
    btRigidBody& GetBox(int index) { return *m_Bodies[size_t(index) + 1]; }

private:
    void Add(btCollisionShape& shape, float mass, const btVector3& position)
    {
        // Bullet treats mass 0 as static, and such a body keeps zero inertia.
        btVector3 inertia(0.0F, 0.0F, 0.0F);
        if (mass > 0.0F)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = kFriction;
        // One value is pushed per body, so the index in Damp matches m_Bodies. Bullet's own
        // damping stays at its default of zero and is not applied on top.
        m_AngularDamping.push_back(mass > 0.0F ? 0.05F : 0.0F);
        info.m_linearSleepingThreshold = 0.15F;
        info.m_angularSleepingThreshold = 0.14F;
        m_Bodies.emplace_back(new btRigidBody(info));
        m_World.addRigidBody(m_Bodies.back().get());
    }

    static void Damp(btDynamicsWorld* world, btScalar dt)
    {
        LibraryPile& pile = *static_cast<LibraryPile*>(world->getWorldUserInfo());
        for (size_t i = 0; i < pile.m_Bodies.size(); ++i)
        {
            btRigidBody& body = *pile.m_Bodies[i];
            // At 0.05 and a step of 0.02 the spin is multiplied by 0.999. The lower bound of 0
            // keeps a long step from reversing it.
            if (body.isActive() && pile.m_AngularDamping[i] > 0.0F)
                body.setAngularVelocity(body.getAngularVelocity() * std::max(0.0F, 1.0F - pile.m_AngularDamping[i] * dt));
        }
    }

    static void Cap(btDynamicsWorld* world, btScalar)
    {
        LibraryPile& pile = *static_cast<LibraryPile*>(world->getWorldUserInfo());
        for (auto& body : pile.m_Bodies)
        {
            // Comparing squares avoids a root for slow bodies. A spin of 14 gives 196, above 49,
            // and is scaled by 7 / 14 to the limit with its axis unchanged.
            const btScalar squared = body->getAngularVelocity().length2();
            if (body->isActive() && squared > kMaxAngularVelocity * kMaxAngularVelocity)
                body->setAngularVelocity(body->getAngularVelocity() * (kMaxAngularVelocity / std::sqrt(squared)));
        }
    }

    // Declaration order matters: the world takes pointers to the four members above it, and the
    // bodies use shapes declared before them, so each is destroyed before what it refers to.
    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_Ground;
    std::vector<std::unique_ptr<btBoxShape>> m_Boxes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<float> m_AngularDamping;
};

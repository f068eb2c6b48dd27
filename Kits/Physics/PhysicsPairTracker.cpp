/*
 * Turns the contact manifolds left by a step into contact and trigger events by comparing them
 * with the pairs remembered from earlier steps. Update stamps the pairs it meets with the step
 * number, then reports triggers first and contacts second. A remembered pair with an old stamp has
 * ended, but it is dropped only once one of its actors is awake. The per-step lists hold pointers
 * into the maps, which works because inserting into an unordered_map does not move its elements.
 */
#include "Kits/Physics/PhysicsPairTracker.h"
#include "BulletCollision/CollisionDispatch/btCollisionDispatcher.h"
#include "BulletCollision/CollisionDispatch/btCollisionObject.h"
#include "BulletCollision/NarrowPhaseCollision/btPersistentManifold.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"

namespace Physics
{
namespace
{
Vector3f FromLibrary(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

Actor* ActorOf(const btCollisionObject& object)
{
    return static_cast<Actor*>(object.getUserPointer());
}
}

bool PairTracker::IsAwake(const Actor& a, const Actor& b) const
{
    // A static actor does not count as awake, so a sleeper resting on a static is a sleeping pair.
    return (a.IsDynamic() && !a.IsSleeping()) || (b.IsDynamic() && !b.IsSleeping());
}

uint32_t PairTracker::PairFlags(const Actor& a, const Actor& b) const
{
    return m_Scene.GetActorGroupPairFlags(a.GetGroup(), b.GetGroup());
}

void PairTracker::Update(btCollisionDispatcher& dispatcher, float dt)
{
    // The count is 1 in the first update, so the 0 in a newly made state never matches the current
    // step.
    ++m_Step;
    m_Touching.clear();
    m_Inside.clear();
    m_Links.clear();
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i)
    {
        btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(i);
        // The library keeps manifolds for bodies that are merely near each other; without points
        // there is no touch.
        if (manifold.getNumContacts() == 0)
            continue;
        const btCollisionObject& object0 = *manifold.getBody0();
        const btCollisionObject& object1 = *manifold.getBody1();
        Actor* actor0 = ActorOf(object0);
        Actor* actor1 = ActorOf(object1);
        if (actor0 == nullptr || actor1 == nullptr)
            continue;
        Shape* trigger0 = TriggerShapeOf(object0);
        Shape* trigger1 = TriggerShapeOf(object1);
        if (trigger0 != nullptr && trigger1 != nullptr)
            continue;
        // A manifold with a trigger on one side goes to the trigger path alone and yields no
        // contact report. Elsewhere, pairs within one actor or without a dynamic actor are
        // dropped.
        if (trigger0 != nullptr || trigger1 != nullptr)
            SeeTrigger(manifold, trigger0 != nullptr ? *trigger0 : *trigger1, trigger0 != nullptr);
        else if (actor0 != actor1 && (actor0->IsDynamic() || actor1->IsDynamic()))
            SeeContact(manifold, *actor0, *actor1);
    }
    ReportTriggers();
    ReportContacts(dt);
}

void PairTracker::SeeContact(btPersistentManifold& manifold, Actor& a, Actor& b)
{
    // Sorting by address lets both body orders find one entry. The state keeps first and second as
    // they were in the manifold that created it, also in later steps.
    auto key = &a < &b ? std::make_pair(&a, &b) : std::make_pair(&b, &a);
    auto inserted = m_Contacts.try_emplace(key, ActorPairState{&a, &b, 0, -1, -1, false});
    ActorPairState& state = inserted.first->second;
    // The first manifold of this pair in the step: the old link indexes refer to a list that has
    // since been cleared, so they are reset.
    if (state.lastSeen != m_Step)
    {
        state.lastSeen = m_Step;
        state.firstLink = -1;
        state.lastLink = -1;
        m_Touching.push_back(&state);
    }
    const int link = int(m_Links.size());
    m_Links.push_back(ManifoldLink{&manifold, -1});
    // Appending at the tail keeps the manifolds' order. If links 0 and 2 belong to this pair and
    // link 1 to another, link 0's next becomes 2.
    if (state.lastLink >= 0)
        m_Links[size_t(state.lastLink)].next = link;
    else
        state.firstLink = link;
    state.lastLink = link;
}

void PairTracker::SeeTrigger(btPersistentManifold& manifold, Shape& trigger, bool triggerIsFirst)
{
    const btCollisionObject& other = triggerIsFirst ? *manifold.getBody1() : *manifold.getBody0();
    for (int i = 0; i < manifold.getNumContacts(); ++i)
    {
        const btManifoldPoint& point = manifold.getContactPoint(i);
        // Overlapping, not only near.
        if (point.getDistance() > 0.0F)
            continue;
        Shape* shape = ShapeOfObject(other, triggerIsFirst ? point.m_index1 : point.m_index0);
        if (shape == nullptr || !shape->IsSolid())
            continue;
        auto inserted = m_Triggers.try_emplace(std::make_pair(&trigger, shape), TriggerPairState{&trigger, shape, 0, false});
        TriggerPairState& state = inserted.first->second;
        // Several points or manifolds can name the same shape; the stamp puts it into m_Inside
        // once per step.
        if (state.lastSeen == m_Step)
            continue;
        state.lastSeen = m_Step;
        m_Inside.push_back(&state);
    }
}

void PairTracker::ReportTriggers()
{
    for (TriggerPairState* state : m_Inside)
    {
        // Skipping leaves entered false for a pair first met asleep, so its enter event comes in
        // the first step that finds it awake and still overlapping.
        if (!IsAwake(state->trigger->GetActor(), state->other->GetActor()))
            continue;
        const TriggerStatus status = state->entered ? kTriggerStay : kTriggerEnter;
        state->entered = true;
        if (m_TriggerReport != nullptr)
            m_TriggerReport->OnTrigger(*state->trigger, *state->other, status);
    }
    for (auto it = m_Triggers.begin(); it != m_Triggers.end();)
    {
        TriggerPairState& state = it->second;
        // Sleepers keep their pairs until one of them wakes.
        if (state.lastSeen == m_Step || !IsAwake(state.trigger->GetActor(), state.other->GetActor()))
        {
            ++it;
            continue;
        }
        // A pair that was never seen awake has had no enter, so it gets no leave either.
        if (state.entered && m_TriggerReport != nullptr)
            m_TriggerReport->OnTrigger(*state.trigger, *state.other, kTriggerLeave);
        it = m_Triggers.erase(it);
    }
}

void PairTracker::ReportContacts(float dt)
{
    for (ActorPairState* state : m_Touching)
    {
        if (!IsAwake(*state->first, *state->second))
            continue;
        // The group flags mask the events. With flags of 2, a first touch gives (2 | 8) & 2 = 2
        // and is reported; the next step gives 8 & 2 = 0 and no call.
        const uint32_t events = (state->reported ? kContactTouch : (kContactStartTouch | kContactTouch)) & PairFlags(*state->first, *state->second);
        // Set even when nothing is sent, so that flags or a report installed later do not bring a
        // late start event.
        state->reported = true;
        if (events != 0 && m_ContactReport != nullptr)
            ReportPair(*state, events, dt);
    }
    for (auto it = m_Contacts.begin(); it != m_Contacts.end();)
    {
        ActorPairState& state = it->second;
        if (state.lastSeen == m_Step || !IsAwake(*state.first, *state.second))
        {
            ++it;
            continue;
        }
        const uint32_t events = kContactEndTouch & PairFlags(*state.first, *state.second);
        if (state.reported && events != 0 && m_ContactReport != nullptr)
        {
            // The stored link belongs to an earlier step and m_Links has been refilled since, so
            // an end is told with no points and zero forces.
            state.firstLink = -1;
            ReportPair(state, events, dt);
        }
        it = m_Contacts.erase(it);
    }
}

void PairTracker::ReportPair(ActorPairState& state, uint32_t events, float dt)
{
    m_ShapePairs.clear();
    m_Patches.clear();
    m_Points.clear();
    btVector3 normalImpulse(0.0F, 0.0F, 0.0F);
    btVector3 frictionImpulse(0.0F, 0.0F, 0.0F);
    for (int link = state.firstLink; link >= 0; link = m_Links[size_t(link)].next)
    {
        const btPersistentManifold& manifold = *m_Links[size_t(link)].manifold;
        // The pair's order is the first manifold's; another in the other order is turned round.
        const bool swapped = ActorOf(*manifold.getBody0()) != state.first;
        const float sign = swapped ? -1.0F : 1.0F;
        for (int i = 0; i < manifold.getNumContacts(); ++i)
        {
            const btManifoldPoint& point = manifold.getContactPoint(i);
            Shape* shape0 = ShapeOfObject(*manifold.getBody0(), point.m_index0);
            Shape* shape1 = ShapeOfObject(*manifold.getBody1(), point.m_index1);
            if (swapped)
                std::swap(shape0, shape1);
            const btVector3 normal = point.m_normalWorldOnB * sign;
            // The library's normal points from its second body to its first, so normal times
            // impulse is the push on the first actor once the sign has corrected a reversed
            // manifold.
            normalImpulse += normal * point.getAppliedImpulse();
            frictionImpulse += (point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 + point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) * sign;
            // Only neighbouring points are grouped: a shape pair that returns after another one
            // gets a second entry.
            if (m_ShapePairs.empty() || m_ShapePairs.back().shapes[0] != shape0 || m_ShapePairs.back().shapes[1] != shape1)
                m_ShapePairs.push_back(ContactStreamShapePair{{shape0, shape1}, 0, uint32_t(m_Patches.size()), 0});
            const Vector3f patchNormal = FromLibrary(normal);
            ContactStreamShapePair& shapePair = m_ShapePairs.back();
            // The count test opens a patch for a new shape pair even when its normal equals the
            // last one of the pair before.
            if (shapePair.patchCount == 0 || !(m_Patches.back().normal == patchNormal))
            {
                m_Patches.push_back(ContactStreamPatch{patchNormal, uint32_t(m_Points.size()), 0});
                ++shapePair.patchCount;
            }
            m_Points.push_back(FromLibrary((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5F));
            ++m_Patches.back().pointCount;
        }
    }
    ContactPair pair;
    pair.actors[0] = state.first;
    pair.actors[1] = state.second;
    // Impulse over time is the mean force: 0.5 in 0.02 s gives 25. With dt 0 the forces are zero.
    const float inverse = dt > 0.0F ? 1.0F / dt : 0.0F;
    pair.sumNormalForce = FromLibrary(normalImpulse * inverse);
    pair.sumFrictionForce = FromLibrary(frictionImpulse * inverse);
    // These pointers lead into buffers that the next reported pair overwrites, so a report must
    // copy what it wants to keep.
    pair.shapePairs = m_ShapePairs.data();
    pair.shapePairCount = uint32_t(m_ShapePairs.size());
    pair.patches = m_Patches.data();
    pair.points = m_Points.data();
    m_ContactReport->OnContactNotify(pair, events);
}

// Must run while the actor and its shapes still exist, since the trigger states are matched
// through their shapes' actors. Pointers in the per-step lists go stale here and are cleared when
// the next Update begins.
void PairTracker::ForgetActor(const Actor& actor)
{
    for (auto it = m_Contacts.begin(); it != m_Contacts.end();)
        it = (it->second.first == &actor || it->second.second == &actor) ? m_Contacts.erase(it) : std::next(it);
    for (auto it = m_Triggers.begin(); it != m_Triggers.end();)
        it = (&it->second.trigger->GetActor() == &actor || &it->second.other->GetActor() == &actor) ? m_Triggers.erase(it) : std::next(it);
}

void PairTracker::ForgetShape(const Shape& shape)
{
    // Contact states hold actors and no shapes, so the trigger pairs are all there is to search.
    for (auto it = m_Triggers.begin(); it != m_Triggers.end();)
        it = (it->second.trigger == &shape || it->second.other == &shape) ? m_Triggers.erase(it) : std::next(it);
}
}

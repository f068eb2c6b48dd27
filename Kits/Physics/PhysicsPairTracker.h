#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "Kits/Physics/PhysicsReports.h"

class btCollisionDispatcher;
class btPersistentManifold;

namespace Physics
{
class Scene;

// Diffs each step's contact manifolds against the last step's: touching actor
// pairs start, continue and end; shapes enter, stay in and leave triggers.
class PairTracker
{
public:
    explicit PairTracker(Scene& scene) : m_Scene(scene) {}

    void SetContactReport(ContactReport* report) { m_ContactReport = report; }
    ContactReport* GetContactReport() const { return m_ContactReport; }
    void SetTriggerReport(TriggerReport* report) { m_TriggerReport = report; }
    TriggerReport* GetTriggerReport() const { return m_TriggerReport; }

    // After a step of dt seconds; 0 for collision detection alone, which reports no forces.
    void Update(btCollisionDispatcher& dispatcher, float dt);
    // The pairs of a released actor or shape end without a report.
    void ForgetActor(const Actor& actor);
    void ForgetShape(const Shape& shape);

private:
    struct ActorPairState
    {
        Actor* first;
        Actor* second;
        uint64_t lastSeen;
        // This step's manifolds, a list through m_Links; -1 when none.
        int firstLink;
        int lastLink;
        bool reported;
    };
    struct TriggerPairState
    {
        Shape* trigger;
        Shape* other;
        uint64_t lastSeen;
        bool entered;
    };
    struct ManifoldLink
    {
        btPersistentManifold* manifold;
        int next;
    };
    template<class T> struct PairHash
    {
        size_t operator()(const std::pair<T*, T*>& key) const
        {
            return std::hash<uintptr_t>()(reinterpret_cast<uintptr_t>(key.first) * 31U ^ reinterpret_cast<uintptr_t>(key.second));
        }
    };

    void SeeContact(btPersistentManifold& manifold, Actor& a, Actor& b);
    void SeeTrigger(btPersistentManifold& manifold, Shape& trigger, bool triggerIsFirst);
    void ReportContacts(float dt);
    void ReportTriggers();
    void ReportPair(ActorPairState& state, uint32_t events, float dt);
    bool IsAwake(const Actor& a, const Actor& b) const;
    uint32_t PairFlags(const Actor& a, const Actor& b) const;

    Scene& m_Scene;
    ContactReport* m_ContactReport = nullptr;
    TriggerReport* m_TriggerReport = nullptr;
    uint64_t m_Step = 0;
    std::unordered_map<std::pair<Actor*, Actor*>, ActorPairState, PairHash<Actor>> m_Contacts;
    std::unordered_map<std::pair<Shape*, Shape*>, TriggerPairState, PairHash<Shape>> m_Triggers;
    // This step's touching pairs, in the order the library's manifolds met them.
    std::vector<ActorPairState*> m_Touching;
    std::vector<TriggerPairState*> m_Inside;
    std::vector<ManifoldLink> m_Links;
    std::vector<ContactStreamShapePair> m_ShapePairs;
    std::vector<ContactStreamPatch> m_Patches;
    std::vector<Vector3f> m_Points;
};
}

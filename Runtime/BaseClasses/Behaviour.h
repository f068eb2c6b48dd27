#pragma once
#include "Runtime/BaseClasses/GameObject.h"

// A component that can be switched on and off and that takes part in the
// per-frame passes while it is enabled and its game object is active.
class Behaviour : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Behaviour, Corvid::Component, kClassIDBehaviour)
    CORVID_DECLARE_TRANSFER()

    Behaviour(MemoryLabel label, CreationMode mode) : Corvid::Component(label, mode), m_Enabled(1), m_IsAddedToManager(false) {}

    // Post-initialisation: creates the four update managers; clean-up deletes them.
    static void InitializeClass();
    static void CleanupClass();

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool enabled);
    // Called with the in-manager flag already changed.
    virtual void JoinUpdateManager() = 0;
    virtual void LeaveUpdateManager() = 0;

    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_IsAddedToManager; }
    // Joins or leaves so that the behaviour takes part exactly when active and enabled.
    void UpdateManagerState(bool active);

private:
    uint8_t m_Enabled;
    bool m_IsAddedToManager;
};

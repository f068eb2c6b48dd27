#pragma once
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"

// The ear of the 3D mix: hands its game object's position, velocity and directions to
// the kit as listener 0. The most recently added enabled listener is also the point
// sources measure their distance curves against.
class AudioListener : public AudioBehaviour
{
    CORVID_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, kClassIDAudioListener)
    CORVID_DECLARE_TRANSFER()

    AudioListener(MemoryLabel label, CreationMode mode);
    ~AudioListener() override;

    // Registers the "OnDidAddComponent" handler.
    static void InitializeClass();

    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    // Called by the manager for every listener in its list.
    void Update() override;
    void FixedUpdate() override;

    void UpdateListenerAttributes();
    // Chains the filter units of the game object on the master group.
    void MoveFiltersToMasterGroup();

    const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

private:
    Vector3f CurrentPosition() const;
    void ChooseUpdateStep();

    Vector3f m_PreviousPosition;
    int m_VelocityUpdateMode;
    ListNode<AudioListener> m_Node;
};

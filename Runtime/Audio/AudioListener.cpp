/*
 * Gives the kit its ear by turning the game object's transform into a position, velocity and pair
 * of directions for the mix. Joining records a starting position and enters the manager's list,
 * whose walks then call both Update and FixedUpdate. One of the two forwards the attributes,
 * picked by m_VelocityUpdateMode: 1 for the fixed step, 2 for the frame step, 0 while undecided.
 * Each forwarded position becomes the base of the next velocity.
 */
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(AudioListener)
CORVID_IMPLEMENT_TRANSFER(AudioListener)

namespace
{
void HandleDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioListener*>(receiver)->MoveFiltersToMasterGroup();
}
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

AudioListener::AudioListener(MemoryLabel label, CreationMode mode)
    : AudioBehaviour(label, mode), m_PreviousPosition(Vector3f::zero), m_VelocityUpdateMode(0), m_Node(this)
{
}

AudioListener::~AudioListener()
{
    // The manager's list links straight to this node, so it must be out before the memory goes.
    UnlinkListNode(m_Node);
}

void AudioListener::InitializeClass()
{
    AddMessageCallback(kClassID, kOnDidAddComponent, &HandleDidAddComponent, kClassIDComponent);
}

Vector3f AudioListener::CurrentPosition() const
{
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void AudioListener::JoinUpdateManager()
{
    // The first velocity after joining is zero.
    m_PreviousPosition = CurrentPosition();
    if (AudioManager* manager = GetAudioManagerInstance())
        manager->AddListener(m_Node);
    MoveFiltersToMasterGroup();
}

void AudioListener::LeaveUpdateManager()
{
    if (AudioManager* manager = GetAudioManagerInstance())
        manager->RemoveListener(m_Node);
    // Unlinks even when no manager is found, so the node never stays linked after leaving.
    UnlinkListNode(m_Node);
}

void AudioListener::ChooseUpdateStep()
{
    // Only 0 is replaced, so the first choice sticks through later steps.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = ChooseAudioUpdateStep(GetGameObject());
}

void AudioListener::Update()
{
    ChooseUpdateStep();
    if (m_VelocityUpdateMode == 2)
        UpdateListenerAttributes();
}

void AudioListener::FixedUpdate()
{
    ChooseUpdateStep();
    if (m_VelocityUpdateMode == 1)
        UpdateListenerAttributes();
}

void AudioListener::UpdateListenerAttributes()
{
    // Without a transform nothing is sent and the previous position stays as it was.
    const Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    // With an inverse step of 50, a move of 0.5 since the last call gives a velocity of 25.
    const Vector3f position = transform->GetPosition();
    // Always from the position change, even under a body.
    const Vector3f velocity = (position - m_PreviousPosition) * GetAudioInverseDeltaTime();
    const Quaternionf rotation = transform->GetRotation();
    const Vector3f up = NormalizeOrZero(RotateVectorByQuat(rotation, Vector3f(0.0F, 1.0F, 0.0F)));
    const Vector3f forward = NormalizeOrZero(RotateVectorByQuat(rotation, Vector3f(0.0F, 0.0F, 1.0F)));
    if (AudioManager* manager = GetAudioManagerInstance())
        manager->SetListenerAttributes(position, velocity, up, forward);
    m_PreviousPosition = position;
}

void AudioListener::MoveFiltersToMasterGroup()
{
    // No filter component gives a unit yet: nothing to chain.
}

/*
 * Serialises the probe's three animatable fields and subscribes it to transform-change messages,
 * whose integer payload is appended to the list of the probe that receives them.
 */
#include "AnimationTestSupport.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(AnimatedProbe)
CORVID_IMPLEMENT_TRANSFER(AnimatedProbe)

template<class TransferFunction>
void AnimatedProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Glow, "m_Glow");
    transfer.Transfer(m_Lit, "m_Lit");
    transfer.Align();
}

namespace
{
void RecordTransformChange(Object* receiver, int, MessageData& data)
{
    // The cast holds because PostInitialize registers this callback for the probe's own class ID.
    static_cast<AnimatedProbe*>(receiver)->transformChanges.push_back(data.GetInt());
}
}

void AnimatedProbe::PostInitialize()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &RecordTransformChange, kIntMessageArgument);
}

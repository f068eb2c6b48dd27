#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(GameManager)
CORVID_IMPLEMENT_ABSTRACT_CLASS(GlobalGameManager)
CORVID_IMPLEMENT_ABSTRACT_CLASS(LevelGameManager)

GameManager::~GameManager()
{
    ClearManagerSlotsPointingTo(this);
}

// Neither base has fields; concrete managers transfer theirs after these.
CORVID_IMPLEMENT_TRANSFER(GlobalGameManager)
// Stored files name the root of a bare level manager "GameManager".
CORVID_IMPLEMENT_TRANSFER_AS(LevelGameManager, "GameManager")

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
CORVID_INSTANTIATE_TRANSFER(GlobalGameManager)

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
CORVID_INSTANTIATE_TRANSFER(LevelGameManager)

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(GameManager)
CORVID_IMPLEMENT_ABSTRACT_CLASS(GlobalGameManager)
CORVID_IMPLEMENT_ABSTRACT_CLASS(LevelGameManager)

GameManager::~GameManager()
{
    ClearManagerSlotsPointingTo(this);
}

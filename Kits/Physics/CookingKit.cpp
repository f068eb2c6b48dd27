/*
 * Keeps one global cooking kit pointer; replacing it frees no kit.
 */
#include "Kits/Physics/CookingKit.h"

namespace Physics
{
namespace
{
CookingKit* s_CookingKit = nullptr;
}

CookingKit* GetCookingKit()
{
    return s_CookingKit;
}

void SetCookingKit(CookingKit* kit)
{
    s_CookingKit = kit;
}
}

// Arriving state as a view applies it. The first byte picks the mode (1 delta,
// 2 plain), the message (127 or 128) and the observed kind (a transform or an
// animation's states); the rest is the state after the header. A state that
// fails to read or is not finite changes nothing: the transform stays finite and
// the baseline is never longer than one state.
#include "FuzzNetSupport.h"
#include "Kits/Networking/NetBitStream.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Scene
{
    Transform* transform;
    Animation* animation;
    NetworkView* view;
};

Scene& TheScene()
{
    static Scene scene = [] {
        SetLogPreFilterCallback([](std::string& message, std::string&, std::string&, int, std::string&, int&, int, int) { message.clear(); });
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDTimeManager, &TimeManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNetworkView, &NetworkView::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetManagerByIndex(kManagerTimeManager, CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        Scene made;
        made.transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        made.animation = static_cast<Animation*>(CreateObjectOfClass(kClassIDAnimation, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        made.animation->AddState("walk", nullptr, 0.0, 0);
        made.animation->AddState("run", nullptr, 0.0, 0);
        made.view = static_cast<NetworkView*>(CreateObjectOfClass(kClassIDNetworkView, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        made.view->AssignViewID(NetworkViewID::Scene(1));
        return made;
    }();
    return scene;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Scene& scene = TheScene();
    const bool delta = (data[0] & 1) != 0;
    const uint8_t message = (data[0] & 2) != 0 ? kMsgStateInitial : kMsgStateUpdate;
    const bool animated = (data[0] & 4) != 0;
    scene.view->SetObserved(animated ? static_cast<Corvid::Component*>(scene.animation) : scene.transform);
    scene.view->SetStateSynchronization(delta ? NetworkView::kSyncReliableDelta : NetworkView::kSyncUnreliable);
    NetBitStream stream(data + 1, size - 1, false);
    NetSystemAddress sender;
    scene.view->ReceiveState(stream, 1.0, message, sender);
    // Ten floats for the transform, or per state a bool and two floats.
    Check(scene.view->GetLastReceivedState().size() <= (animated ? 2 * 9u : 40u));
    Check(Finite(scene.transform->GetLocalPosition()) && Finite(scene.transform->GetLocalScale()));
    for (AnimationState* state : scene.animation->GetStates())
        Check(std::isfinite(state->GetWeight()) && std::isfinite(state->GetTime()));
    return 0;
}

/*
 * Tracks the permission bits held and lets one request wait for an answer at a time.
 * RequestUserAuthorization returns a finished operation when nothing needs asking, and otherwise
 * records the modes and a pending operation. While modes are requested, GetUserAuthorizationDialog
 * supplies the dialog, and ReplyToUserAuthorizationRequest grants or drops them, destroys the
 * dialog and wakes the waiting coroutine. Pending operations hold no result of their own: they
 * read the manager's requested modes.
 */
#include "Runtime/Utilities/UserAuthorizationManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kSourceFile = "Runtime/Utilities/UserAuthorizationManager";
    const int kAllModes = 3;
    const int kDialogObjectFlags = 1;

    // Done at once, with nothing to report.
    class ErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() const override { return true; }
        float GetProgress() const override { return 0.0F; }
    };
}

// Done once no request is outstanding.
class UserAuthorizationManager::PendingOperation : public AsyncOperation
{
public:
    // Keeps a reference to the manager, which must outlive any operation still being polled.
    explicit PendingOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
    bool IsDone() const override { return m_Manager.GetUserAuthorizationRequestMode() == 0; }
    float GetProgress() const override { return 0.0F; }

private:
    const UserAuthorizationManager& m_Manager;
};

UserAuthorizationManager::UserAuthorizationManager()
    : m_AuthorizedModes(kAllModes)
    , m_RequestedModes(0)
    , m_PendingOperation(nullptr)
    , m_DialogObject(kInstanceIDNone)
{
}

UserAuthorizationManager::~UserAuthorizationManager()
{
    if (m_PendingOperation != nullptr)
        m_PendingOperation->Release();
}

// The pending test comes first, so even modes already held are refused while a request waits. From
// the initial value 3, asking for 1, 2 or 3 finishes at once.
AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_PendingOperation != nullptr)
    {
        ReportLogMessage("A RequestUserAuthorization is already pending.", 0, kSourceFile, 69, kLogModeError, 0);
        return new ErrorOperation();
    }
    if (HasUserAuthorization(mode))
        return new ErrorOperation();
    m_RequestedModes = mode;
    m_PendingOperation = new PendingOperation(*this);
    // This second reference is the manager's own, released on reply, reset or destruction; the
    // first goes to the caller.
    m_PendingOperation->Retain();
    return m_PendingOperation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool)
{
    if (granted)
        m_AuthorizedModes |= m_RequestedModes;
    // Cleared before the callback below, so the operation already reads as done when the coroutine
    // resumes.
    m_RequestedModes = 0;
    if (Object* dialog = LookupInstanceMap(m_DialogObject))
        DestroyObjectImmediate(dialog, false);
    m_DialogObject = kInstanceIDNone;
    if (m_PendingOperation != nullptr)
    {
        PendingOperation* operation = m_PendingOperation;
        // Detached before the callback, so a coroutine that makes a new request is not told one is
        // pending, and its new operation is not overwritten. The manager's reference keeps the old
        // one alive until Release.
        m_PendingOperation = nullptr;
        operation->InvokeCoroutineCallback();
        operation->Release();
    }
}

Object* UserAuthorizationManager::GetUserAuthorizationDialog()
{
    if (m_RequestedModes == 0)
        return nullptr;
    // Looked up by instance ID each time; if no game object is found under it, a new dialog is
    // made.
    Corvid::GameObject* dialog = DynamicCastGameObject(LookupInstanceMap(m_DialogObject));
    if (dialog == nullptr)
    {
        dialog = CreateGameObjectWithComponents("", "Transform", "UserAuthorizationDialog", nullptr);
        if (dialog == nullptr)
            return nullptr;
        dialog->SetObjectFlags(kDialogObjectFlags);
        m_DialogObject = dialog->GetInstanceID();
    }
    return reinterpret_cast<Object*>(Corvid::FindComponentOfClass(*dialog, kClassIDMonoBehaviour));
}

// Drops a pending request without invoking its coroutine callback. Its operation then reads as
// done, because no modes are requested.
void UserAuthorizationManager::ResetUserAuthorization()
{
    m_AuthorizedModes = kAllModes;
    if (m_PendingOperation != nullptr)
        m_PendingOperation->Release();
    m_PendingOperation = nullptr;
    m_RequestedModes = 0;
}

UserAuthorizationManager& GetUserAuthorizationManager()
{
    static UserAuthorizationManager manager;
    return manager;
}

#pragma once
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Misc/AsyncOperation.h"

class Object;

// Which device permissions scripts hold (mode bits 1 and 2), the one pending request
// and the game object whose dialog asks the user. Both modes start authorised on this
// platform, so requests complete at once; the request, reply and dialog paths remain.
// Main thread only.
class UserAuthorizationManager
{
public:
    UserAuthorizationManager();
    ~UserAuthorizationManager();
    UserAuthorizationManager(const UserAuthorizationManager&) = delete;
    UserAuthorizationManager& operator=(const UserAuthorizationManager&) = delete;

    // One reference for the caller. A request while one is pending is reported and
    // answered by an operation that is done at once; so is one for modes already held.
    AsyncOperation* RequestUserAuthorization(int mode);
    bool HasUserAuthorization(int mode) const { return (m_AuthorizedModes & mode) == mode; }
    int GetUserAuthorizationRequestMode() const { return m_RequestedModes; }
    // Ends the pending request either way; remember has no effect.
    void ReplyToUserAuthorizationRequest(bool granted, bool remember);
    // The dialog's script component, made on first use while a request is pending; null otherwise.
    Object* GetUserAuthorizationDialog();
    void ResetUserAuthorization();

private:
    class PendingOperation;

    int m_AuthorizedModes;
    int m_RequestedModes;
    PendingOperation* m_PendingOperation;
    InstanceID m_DialogObject;
};

UserAuthorizationManager& GetUserAuthorizationManager();

/*
 * Drives the request and reply cycle of an authorization manager that holds mode bits and allows
 * one pending request. A request for held modes finishes at once, one for an unheld mode waits for
 * the reply, and a reply ends it whether it grants or refuses. The tests release each operation
 * they are given.
 */
#include "Runtime/Utilities/UserAuthorizationManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    const int kBothModes = 3;
    // A bit no one holds, so a request for it stays pending until the reply.
    const int kUnheldMode = 4;
}

TEST(UserAuthorizationManager, BothModesAreHeldFromTheStartAndTheirRequestIsDoneAtOnce)
{
    UserAuthorizationManager manager;
    LogCapture log;
    EXPECT_TRUE(manager.HasUserAuthorization(kBothModes));
    AsyncOperation* operation = manager.RequestUserAuthorization(1);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
    EXPECT_EQ(manager.GetUserAuthorizationDialog(), nullptr) << "nothing requested, no dialog";
    EXPECT_TRUE(log.Entries().empty());
    operation->Release();
}

TEST(UserAuthorizationManager, ASecondRequestIsRefusedAndARefusalStillEndsThePendingOne)
{
    UserAuthorizationManager manager;
    AsyncOperation* pending = manager.RequestUserAuthorization(kUnheldMode);
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), kUnheldMode);
    {
        LogCapture log;
        // Mode 1 is already held, but the pending request blocks it all the same. The caller gets
        // a finished operation instead of null and releases it as usual.
        AsyncOperation* second = manager.RequestUserAuthorization(1);
        EXPECT_TRUE(second->IsDone());
        ASSERT_EQ(log.Entries().size(), 1U);
        EXPECT_EQ(log.Entries()[0].message, "A RequestUserAuthorization is already pending.");
        EXPECT_EQ(log.Entries()[0].file, "Runtime/Utilities/UserAuthorizationManager");
        second->Release();
    }
    manager.ReplyToUserAuthorizationRequest(false, true);
    EXPECT_TRUE(pending->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0);
    EXPECT_FALSE(manager.HasUserAuthorization(kUnheldMode));
    pending->Release();

    // The refusal freed the pending slot, so the same mode can be asked for again. The grant adds
    // bit 4 to the 3 held from the start, and the check asks for 7.
    AsyncOperation* granted = manager.RequestUserAuthorization(kUnheldMode);
    manager.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_TRUE(granted->IsDone());
    EXPECT_TRUE(manager.HasUserAuthorization(kUnheldMode | kBothModes));
    granted->Release();
}

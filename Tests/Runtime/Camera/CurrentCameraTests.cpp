/*
 * Checks that the camera query fails with no source set, answers from the source once one is set,
 * and fails again when it has no camera or is removed.
 */
#include <gtest/gtest.h>
#include "Runtime/Camera/CurrentCamera.h"

namespace
{
struct FakeCameraSource : CurrentCameraSource
{
    bool rendering = true;
    bool GetCurrentCamera(CurrentCameraInfo& out) const override
    {
        if (!rendering)
            return false;
        out.identity = 42;
        out.pixelRect = Rectf(1, 2, 320, 240);
        out.hdr = true;
        return true;
    }
};
}

TEST(CurrentCamera, AnswersOnlyWhileASourceHasACameraRendering)
{
    CurrentCameraInfo info;
    info.identity = 7;
    EXPECT_FALSE(GetCurrentCameraInfo(info));

    FakeCameraSource source;
    SetCurrentCameraSource(&source);
    ASSERT_TRUE(GetCurrentCameraInfo(info));
    EXPECT_EQ(42, info.identity);
    EXPECT_EQ(Rectf(1, 2, 320, 240), info.pixelRect);
    EXPECT_TRUE(info.hdr);

    // A source with no camera leaves the caller's record alone.
    source.rendering = false;
    // Overwrites the 42 left by the successful query, so a write by the failing one would show.
    info.identity = 7;
    EXPECT_FALSE(GetCurrentCameraInfo(info));
    EXPECT_EQ(7, info.identity);

    // The source is a local, so it is unset before it goes out of scope.
    SetCurrentCameraSource(nullptr);
    EXPECT_FALSE(GetCurrentCameraInfo(info));
}

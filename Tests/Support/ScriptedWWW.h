#pragma once
#include "Runtime/Misc/WWW.h"

// A download whose state the test sets; it counts the references taken on it.
class ScriptedWWW : public WWW
{
public:
    ScriptedWWW() : WWW(false, 0) {}
    // Only counts. Reaching 0 deletes nothing, so the test owns the object and can still read
    // references after the last release.
    void Retain() override { ++references; }
    void Release() override { --references; }
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    size_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    bool IsDone() override { return done; }
    // Jumps from 0 to 1 with done; there is no partial progress.
    float GetProgress() override { return done ? 1.0F : 0.0F; }
    float GetUploadProgress() override { return 0.0F; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return ""; }
    bool IsDownloadFinished() override { return done; }
    bool UpdateWebStreamNow() override { return false; }
    int GetType() override { return 1; }

    bool done = false;
    int references = 0;
};

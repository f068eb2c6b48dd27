#pragma once
#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <utility>
#include <vector>

class MonoBehaviour;

// Script instances held in place by pinned handles, so that addresses of their fields stay
// valid across collections while an animation keeps them.
class PinnedScriptInstances
{
public:
    PinnedScriptInstances() = default;
    PinnedScriptInstances(const PinnedScriptInstances&) = delete;
    PinnedScriptInstances& operator=(const PinnedScriptInstances&) = delete;
    ~PinnedScriptInstances() { ReleaseAll(); }

    // The behaviour's live instance, pinned until ReleaseAll (once per behaviour); null when
    // it has none.
    MonoObject* Pin(MonoBehaviour& behaviour);
    void ReleaseAll();
    size_t GetCount() const { return m_Handles.size(); }

private:
    std::vector<std::pair<MonoBehaviour*, uint32_t>> m_Handles;
};

#pragma once
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Mono/MonoIncludes.h"

class MonoBehaviour;

// Runs a pass method for a run of consecutive script behaviours with one call into
// managed code, which loops over bound delegates with a try/catch per behaviour.
// The order, the Start-before-first-pass rule, leaving before one's turn and the
// exception logging stay those of calling each behaviour in turn. Main thread only.
class ScriptPassDispatcher
{
public:
    // Installs or removes the runner of the behaviour pass managers.
    static void SetEnabled(bool enabled);

    // The delegate slot for the behaviour's pass method; -1 when it cannot be bound.
    static int BindPassMethod(MonoObject* instance, MonoMethod* method);
    static void ReleasePassMethod(int slot);
    // A behaviour leaves the run it was placed in: when that run is still being called,
    // the behaviour is not called any more.
    static void ForgetRunEntry(unsigned run, int position);
    // A behaviour leaves a pass or loses its instance: no kept run may be called as it was.
    static void InvalidateKeptRuns();

private:
    static void CallRun(Behaviour* const* behaviours, int count, BehaviourPassKind pass, uint32_t* keep, uint64_t changes);
    static bool CallKeptRun(uint32_t kept, BehaviourPassKind pass, uint64_t changes);
};

/*
 * Queues the plug-ins' answers and sends them at later frame starts through one hook. Each answer
 * takes the delay in force when it is held, so changing the delay leaves queued ones alone.
 */
#include "PluginAnswers.h"

#include <deque>

namespace
{
struct HeldAnswer
{
    int framesLeft;
    std::string receiver;
    std::string message;
    std::string payload;
};

struct AnswerState
{
    PluginAnswers::SendHook hook = nullptr;
    int delayFrames = 1;
    std::deque<HeldAnswer> held;
};

AnswerState& State()
{
    static AnswerState state;
    return state;
}
}

namespace PluginAnswers
{
void SetSendHook(SendHook hook)
{
    State().hook = hook;
}

void SetDelayFrames(int frames)
{
    State().delayFrames = frames < 1 ? 1 : frames;
}

void Hold(const std::string& receiver, const std::string& message, const std::string& payload)
{
    State().held.push_back({ State().delayFrames, receiver, message, payload });
}

void BeginFrame()
{
    AnswerState& state = State();
    for (HeldAnswer& answer : state.held)
        --answer.framesLeft;
    // Answers leave in request order: a due one waits behind an earlier one not yet due.
    while (!state.held.empty() && state.held.front().framesLeft <= 0)
    {
        // Taken off the queue before the hook runs, so the hook may hold a new answer. That one
        // has at least 1 frame left and ends the loop when reached.
        HeldAnswer answer = std::move(state.held.front());
        state.held.pop_front();
        // Without a hook, a due answer is dropped.
        if (state.hook != nullptr)
            state.hook(answer.receiver, answer.message, answer.payload);
    }
}

int HeldCount()
{
    return static_cast<int>(State().held.size());
}

void Reset()
{
    State() = AnswerState();
}
}

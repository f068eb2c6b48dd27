#pragma once
#include <string>

// The native plug-ins' answers to the scripts. A request never answers within its call:
// the answer is held and sent, in request order, when a later frame begins (the script
// message drain delivers what is queued during it in the same drain, so a handler that
// asked again would loop the frame). Main thread only.
namespace PluginAnswers
{
// Sends one named message with its text to the root object named receiver; the phone
// player layer points it at the script message queue, tests at a recorder.
typedef void (*SendHook)(const std::string& receiver, const std::string& message, const std::string& payload);
void SetSendHook(SendHook hook);

// Answers are sent as the frame this many frames after the request begins; values
// below 1 are taken as 1.
void SetDelayFrames(int frames);

void Hold(const std::string& receiver, const std::string& message, const std::string& payload);

// Called as each frame begins, before the frame runs.
void BeginFrame();

int HeldCount();

// Drops what is held and restores the defaults (one frame, no hook).
void Reset();
}

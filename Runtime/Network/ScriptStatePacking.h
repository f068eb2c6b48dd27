#pragma once

class MonoBehaviour;
class StatePacker;
struct NetworkMessageInfo;

// A script observed by a view packs its own state in OnSerializeNetworkView,
// through a managed stream that reaches the packer only during the call.
// Answers the packer's changed flag.
bool PackScriptState(MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info);

// The managed stream's calls into the packer.
void RegisterBitStreamBindings();

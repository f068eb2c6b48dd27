#pragma once
#include "Runtime/Mono/MonoIncludes.h"

// Native threads that call scripts attach once and detach once when they end. At most
// kMaxAttachedThreads threads are attached at a time; attaching counts, so a thread
// attached twice stays attached until its second detach. Callable from any thread.
enum { kMaxAttachedThreads = 4 };

// The runtime thread of the calling thread, or null when the table is full.
MonoThread* AttachNativeThread(MonoDomain* domain);
// False when the calling thread is not attached.
bool DetachNativeThread();
